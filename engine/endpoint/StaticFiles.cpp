#include "engine/endpoint/StaticFiles.h"

#include "engine/endpoint/RequestText.h"
#include "foundation/Format.h"
#include "foundation/Log.h"

#include <zlib.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const char KFallbackPage[] = "Zantir Syslog Distribution Engine";

// The file of the api folder named AName, letters compared ignoring case as on
// the platform the pages were first served from: the exact name when it exists,
// else the first entry in name order that matches. AFile is left alone when
// there is none. Containment is checked by the caller on what is found.
void FindIgnoringCase(const std::string &AFolder, const std::string &AName, std::string &AFile) {
  if (FileExists(AFile))
    return;
  std::error_code ec;
  std::string best;
  for (fs::directory_iterator it(AFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (EqualsIgnoreCaseAscii(name, AName) && (best.empty() || name < best))
      best = name;
  }
  if (!best.empty())
    AFile = AFolder + "/" + best;
}

// A file of the api folder is served only when, links resolved, it still lies
// directly in that folder.
bool InsideFolder(const std::string &folder, const std::string &file) {
  std::error_code ec;
  fs::path realFolder = fs::canonical(folder, ec);
  if (ec)
    return false;
  fs::path realFile = fs::canonical(file, ec);
  if (ec)
    return false;
  return realFile.parent_path() == realFolder && fs::is_regular_file(realFile, ec);
}

} // namespace

namespace endpoint {

std::string GzipBytes(const std::string &ABytes) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("zlib: deflateInit2 failed");
  std::string out;
  out.resize(deflateBound(&zs, static_cast<uLong>(ABytes.size())) + 32);
  zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(ABytes.data()));
  zs.avail_in = static_cast<uInt>(ABytes.size());
  zs.next_out = reinterpret_cast<Bytef *>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END)
    throw std::runtime_error("zlib: deflate failed");
  out.resize(zs.total_out);
  return out;
}

void ServeIcon(TEndPointResponse &AResponse, const std::string &AFileName) {
  AResponse.ContentType = "image/x-icon";
  AResponse.CharSet.clear();
  AResponse.SetStream(ReadWholeFile(AFileName));
}

void ServePng(TEndPointResponse &AResponse, const std::string &AFileName) {
  AResponse.ContentType = "image/png";
  AResponse.CharSet.clear();
  AResponse.SetStream(ReadWholeFile(AFileName));
}

void ServeCss(TEndPointResponse &AResponse, const std::string &AFileName) {
  AResponse.ContentType = "text/css";
  AResponse.CharSet = "utf-8";
  AResponse.SetText(ReadTextLinesCrLf(AFileName));
}

void ServeJavaScript(TEndPointResponse &AResponse, const std::string &AFileName) {
  AResponse.ContentType = "application/javascript";
  AResponse.CharSet.clear();
  AResponse.ContentEncoding = "gzip";
  AResponse.SetStream(GzipBytes(ReadWholeFile(AFileName)));
}

std::string ApiFilePath(const std::string &AAppDir, const std::string &AName) {
  return AAppDir + "/api/" + AName;
}

void ServeStartPage(const std::string &AAppDir, TEndPointResponse &AResponse) {
  std::string index = AAppDir + "/index.html";
  AResponse.SetText(FileExists(index) ? ReadTextLinesCrLf(index) : std::string(KFallbackPage));
}

void ServeFavicon(const std::string &AAppDir, TEndPointResponse &AResponse) {
  std::string icon = AAppDir + "/favicon.ico";
  if (FileExists(icon))
    ServeIcon(AResponse, icon);
}

void ServeGuide(const std::string &AAppDir, TEndPointResponse &AResponse) {
  std::string guide = AAppDir + "/GettingStartedGuide.pdf";
  if (FileExists(guide)) {
    AResponse.ContentType = "application/pdf";
    AResponse.SetStream(ReadWholeFile(guide));
  }
}

void ServeApiIndex(const std::string &AAppDir, bool AHttps, TEndPointResponse &AResponse) {
  std::string page = ApiFilePath(AAppDir, "index.html");
  FindIgnoringCase(AAppDir + "/api", "index.html", page);
  if (!FileExists(page)) {
    AResponse.SetText(KFallbackPage);
    return;
  }
  std::string text = ReadTextLinesCrLf(page);
  // Only the quoted scheme on its own ("http://" with both marks) names the
  // scheme the page should use; addresses written out in full stay as they are.
  if (AHttps)
    text = ReplaceAll(text, "\"http://\"", "\"https://\"");
  AResponse.ContentType = "text/html";
  AResponse.CharSet = "utf-8";
  AResponse.SetText(std::move(text));
}

void ServeApiFile(const std::string &AAppDir, const std::string &AName, const std::string &ARequestPath,
                  TEndPointResponse &AResponse) {
  const std::string requested = ApiFilePath(AAppDir, AName);
  std::string file = requested;
  if (IsPlainFileName(AName))
    FindIgnoringCase(AAppDir + "/api", AName, file);
  if (!IsPlainFileName(AName) || !FileExists(file) || !InsideFolder(AAppDir + "/api", file)) {
    LogError("[EndPoint] File %s does not exist. %s", EscapeForLog(requested), EscapeForLog(ARequestPath));
    AResponse.Status = 404;
    AResponse.StatusText = Format("[EndPoint] Resource %s not found", CutForEcho(AName));
    return;
  }
  if (AName.ends_with(".css"))
    ServeCss(AResponse, file);
  else if (AName.ends_with(".js"))
    ServeJavaScript(AResponse, file);
  else if (AName.ends_with(".ico"))
    ServeIcon(AResponse, file);
  else if (AName.ends_with(".png"))
    ServePng(AResponse, file);
  else
    AResponse.SetText(ReadTextLinesCrLf(file));
}

} // namespace endpoint
