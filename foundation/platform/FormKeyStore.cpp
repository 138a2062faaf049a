/*
 * Keeps values in a text file of [section] headers, each followed by lines of the form
 * name=kind:data. Nothing is cached between calls: a read parses the whole file again and searches
 * the result, and a write parses it, changes one value in memory and saves everything through a
 * temporary file. Names and data are escaped on the way out and unescaped on the way in, so the
 * code in between sees plain text.
 */
#include "foundation/platform/FormKeyStore.h"

#include "foundation/AsciiText.h"
#include "foundation/Format.h"
#include "foundation/platform/TextCodec.h"

#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One value: 'S' text or 'I' integer, both kept as text in the file.
struct TValue {
  std::string Name;
  char Kind = 'S';
  std::string Data;
};

struct TSection {
  std::string Name;
  std::vector<TValue> Values;
};

bool SameName(const std::string &a, const std::string &b) { return EqualsIgnoreCaseAscii(a, b); }

// Names and values may hold any byte; those that would break the line format are
// written as \xHH.
std::string Escape(const std::string &text) {
  std::string out;
  for (char c : text) {
    // The backslash is escaped too, or a text that already holds \x3D would come back as an equals
    // sign. The colon needs no escape, since Load expects it at a fixed place after the first
    // equals sign.
    if (c == '\\' || c == '=' || c == '[' || c == ']' || c == '\n' || c == '\r' || c == '\0')
      out += Format("\\x%.2X", static_cast<unsigned>(static_cast<unsigned char>(c)));
    else
      out.push_back(c);
  }
  return out;
}

std::string Unescape(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash without an x and two hex digits after it stays as it is.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
      // The loop's own step passes the fourth character of the escape.
      i += 3;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<TSection> Load(const std::string &fileName) {
  std::vector<TSection> sections;
  std::ifstream in(fileName, std::ios::binary);
  std::string line;
  // A file that cannot be opened gives no lines, so a missing store reads as an empty one.
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      sections.push_back(TSection{Unescape(line.substr(1, line.size() - 2)), {}});
      continue;
    }
    const size_t eq = line.find('=');
    // The shortest value line has empty data: in "a=S:" eq is 1 and the size 4 just equals eq + 3.
    // Lines skipped here are not kept, so the next Write saves the file without them.
    if (sections.empty() || eq == std::string::npos || line.size() < eq + 3 || line[eq + 2] != ':')
      continue; // not ours: ignore rather than fail the window that asks
    TValue value{Unescape(line.substr(0, eq)), line[eq + 1], Unescape(line.substr(eq + 3))};
    if (value.Kind != 'S' && value.Kind != 'I')
      continue;
    sections.back().Values.push_back(std::move(value));
  }
  return sections;
}

bool Save(const std::string &folder, const std::string &fileName, const std::vector<TSection> &sections) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The temporary file lies beside the real one, so the rename stays within one file system; the
  // process id keeps two processes from writing the same one.
  const std::string temp = fileName + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out)
      return false;
    for (const auto &section : sections) {
      out << '[' << Escape(section.Name) << "]\n";
      for (const auto &value : section.Values)
        out << Escape(value.Name) << '=' << value.Kind << ':' << Escape(value.Data) << '\n';
    }
    // Flushing brings a write error such as a full disk to light before the rename replaces the
    // good file.
    out.flush();
    if (!out) {
      fs::remove(temp, ec);
      return false;
    }
  }
  fs::rename(temp, fileName, ec);
  if (ec) {
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

// The pointer returned points into sections and lasts only as long as that vector is unchanged.
const TValue *Find(const std::vector<TSection> &sections, const std::string &section,
                   const std::string &name) {
  for (const auto &s : sections)
    if (SameName(s.Name, section))
      for (const auto &v : s.Values)
        if (SameName(v.Name, name))
          return &v;
  return nullptr;
}

bool Write(const std::string &folder, const std::string &fileName, const std::string &section,
           const std::string &name, char kind, const std::string &data) {
  auto sections = Load(fileName);
  TSection *target = nullptr;
  for (auto &s : sections)
    if (SameName(s.Name, section))
      target = &s;
  if (!target) {
    sections.push_back(TSection{section, {}});
    // Taken after the push_back, which may move the sections; none is added after this.
    target = &sections.back();
  }
  bool replaced = false;
  for (auto &v : target->Values)
    if (SameName(v.Name, name)) {
      // The name keeps the spelling it was first stored with; only kind and data change.
      v.Kind = kind;
      v.Data = data;
      replaced = true;
    }
  if (!replaced)
    target->Values.push_back(TValue{name, kind, data});
  return Save(folder, fileName, sections);
}

} // namespace

std::string TFormKeyStore::StoreFolder(const std::string &root) {
  std::string base;
  // A variable that is set but empty counts as unset. With only HOME=/home/u the default root
  // gives /home/u/.config/Velquist/Questro.
  if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    base = xdg;
  else if (const char *home = std::getenv("HOME"); home && *home)
    base = std::string(home) + "/.config";
  else
    base = "/tmp";
  return base + "/" + root;
}

// FFileName is built from FFolder because folder has been moved from by then; this relies on
// FFolder being declared first.
TFormKeyStore::TFormKeyStore(std::string folder)
    : FFolder(std::move(folder)), FFileName(FFolder + "/FormKeys.ini") {}

std::optional<std::string> TFormKeyStore::ReadText(const std::string &section, const std::string &name) {
  const auto sections = Load(FFileName);
  const TValue *value = Find(sections, section, name);
  if (!value)
    return std::nullopt;
  if (value->Kind != 'S')
    throw std::runtime_error(Format("Invalid data type for '%s'", name));
  return value->Data;
}

std::optional<int32_t> TFormKeyStore::ReadInteger(const std::string &section, const std::string &name) {
  const auto sections = Load(FFileName);
  const TValue *value = Find(sections, section, name);
  if (!value)
    return std::nullopt;
  if (value->Kind != 'I')
    throw std::runtime_error(Format("Invalid data type for '%s'", name));
  // The store writes a 32-bit value in decimal; anything else (text after the
  // digits, a value past 32 bits) is no value it wrote.
  int32_t number = 0;
  const char *end = value->Data.data() + value->Data.size();
  const auto [ptr, ec] = std::from_chars(value->Data.data(), end, number, 10);
  // "12x" stops before the end, "2147483648" is out of range and empty data holds no number, so
  // all three throw.
  if (ec != std::errc() || ptr != end)
    throw std::runtime_error(Format("Invalid data type for '%s'", name));
  return number;
}

bool TFormKeyStore::WriteText(const std::string &section, const std::string &name, const std::string &value) {
  return Write(FFolder, FFileName, section, name, 'S', value);
}

bool TFormKeyStore::WriteInteger(const std::string &section, const std::string &name, int32_t value) {
  return Write(FFolder, FFileName, section, name, 'I', std::to_string(value));
}
