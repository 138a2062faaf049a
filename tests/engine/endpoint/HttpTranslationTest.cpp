/*
 * Exercises the translation between Beast HTTP messages and the endpoint's own request and
 * response structs, in both directions and without opening a socket. On the way in, a hand-made
 * Beast request and a remote address go through BuildRequest, and both its bool result and the
 * struct it fills are compared with expected values. On the way out, BuildResponse combines a
 * request, a response struct, an HTTP version and a keep-alive flag into a Beast message whose
 * status line, headers and body are inspected.
 */
#include "engine/endpoint/HttpTranslation.h"

#include <boost/beast/http.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace endpoint;
namespace http = boost::beast::http;

namespace {

THttpRequest Request(http::verb verb, const std::string &target) {
  // Beast writes the HTTP version as major times ten plus minor, so 11 is HTTP/1.1.
  THttpRequest req{verb, target, 11};
  return req;
}

// Packs three bytes into 24 bits and emits them as four 6-bit digits: "u:p" is 0x753A70, giving
// indexes 29, 19, 41, 48 and so "dTpw".
std::string Base64(const std::string &text) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Adding to i avoids subtracting from the unsigned size, which would wrap for texts shorter than
  // two bytes.
  for (; i + 2 < text.size(); i += 3) {
    // The casts keep bytes from 0x80 up from being sign-extended, which would push the digit
    // indexes past the table.
    unsigned n = (unsigned char)text[i] << 16 | (unsigned char)text[i + 1] << 8 | (unsigned char)text[i + 2];
    out += {digits[n >> 18], digits[(n >> 12) & 63], digits[(n >> 6) & 63], digits[n & 63]};
  }
  // One leftover byte fills two digits and needs two pads: ":" becomes "Og==".
  if (text.size() - i == 1) {
    unsigned n = (unsigned char)text[i] << 16;
    out += {digits[n >> 18], digits[(n >> 12) & 63], '=', '='};
  } else if (text.size() - i == 2) {
    unsigned n = (unsigned char)text[i] << 16 | (unsigned char)text[i + 1] << 8;
    out += {digits[n >> 18], digits[(n >> 12) & 63], digits[(n >> 6) & 63], '='};
  }
  return out;
}

} // namespace

// RawPath keeps the escapes while Path is decoded, so %2F turns into a slash in Path only. A bare
// "?" yields no items, yet "a&&b" keeps its empty middle one. An absolute target loses scheme and
// host, and a missing path becomes "/".
TEST(HttpTranslation, TargetBecomesPathAndQuery) {
  struct {
    std::string Target, RawPath, Path;
    std::vector<std::string> Query;
  } cases[] = {
      {"/Config", "/Config", "/Config", {}},
      {"/doc/a%20b?textOnly&x=%41", "/doc/a%20b", "/doc/a b", {"textOnly", "x=A"}},
      {"/batch/a%2Fb", "/batch/a%2Fb", "/batch/a/b", {}},
      {"/x?", "/x", "/x", {}},
      {"/x?a&&b", "/x", "/x", {"a", "", "b"}},
      {"http://host:7000/Config?q=1", "/Config", "/Config", {"q=1"}},
      {"http://host:7000?q", "/", "/", {"q"}},
      {"http://host:7000", "/", "/", {}},
  };
  for (const auto &c : cases) {
    auto req = Request(http::verb::get, c.Target);
    // A new struct for each row keeps one row's results from leaking into the next.
    TEndPointRequest out;
    EXPECT_TRUE(BuildRequest(req, "127.0.0.1", out)) << c.Target;
    EXPECT_EQ(out.Verb, "GET");
    EXPECT_EQ(out.RawPath, c.RawPath) << c.Target;
    EXPECT_EQ(out.Path, c.Path) << c.Target;
    EXPECT_EQ(out.QueryItems, c.Query) << c.Target;
    EXPECT_EQ(out.RemoteAddress, "127.0.0.1");
    EXPECT_FALSE(out.HasBody);
  }
}

TEST(HttpTranslation, BodyIsAnnouncedByLengthOrChunking) {
  auto req = Request(http::verb::post, "/MessageSet");
  req.body() = "{}";
  // Sets Content-Length from the body, here 2.
  req.prepare_payload();
  TEndPointRequest out;
  ASSERT_TRUE(BuildRequest(req, "::1", out));
  EXPECT_TRUE(out.HasBody);
  EXPECT_EQ(out.Body, "{}");

  auto chunked = Request(http::verb::put, "/Batch");
  // Only the Transfer-Encoding header is set and the body stays empty, so HasBody must follow the
  // header, not the body size.
  chunked.chunked(true);
  TEndPointRequest out2;
  ASSERT_TRUE(BuildRequest(chunked, "::1", out2));
  EXPECT_TRUE(out2.HasBody);
  EXPECT_EQ(out2.Verb, "PUT");
}

// The return value judges the scheme alone: undecodable Basic data is still accepted, but leaves
// HasCredentials false. Only the first colon separates user from password, so "Admin:s3cret:x"
// gives the password "s3cret:x".
TEST(HttpTranslation, BasicCredentials) {
  struct {
    std::string Value;
    bool Accepted;       // Basic, or no credentials at all
    bool HasCredentials; // decoded
    std::string User, Password;
  } cases[] = {
      {"Basic " + Base64("Admin:s3cret:x"), true, true, "Admin", "s3cret:x"},
      {"basic  " + Base64("u:p") + " ", true, true, "u", "p"},
      {"BASIC " + Base64("nocolon"), true, true, "nocolon", ""},
      {"Basic " + Base64(":"), true, true, "", ""},
      {"Basic", true, true, "", ""},
      {"Basic not*base64", true, false, "", ""},
      {"Basic abc", true, false, "", ""},
      {"Bearer abc", false, false, "", ""},
      {"Digest username=\"u\"", false, false, "", ""},
  };
  for (const auto &c : cases) {
    auto req = Request(http::verb::get, "/x");
    req.set(http::field::authorization, c.Value);
    TEndPointRequest out;
    EXPECT_EQ(BuildRequest(req, "127.0.0.1", out), c.Accepted) << c.Value;
    EXPECT_EQ(out.HasCredentials, c.HasCredentials) << c.Value;
    EXPECT_EQ(out.UserName, c.User) << c.Value;
    EXPECT_EQ(out.Password, c.Password) << c.Value;
  }

  TEndPointResponse refused;
  RefuseScheme(refused);
  EXPECT_EQ(refused.Status, 401);
  EXPECT_EQ(refused.StatusText, "Unauthorized");
  EXPECT_EQ(refused.Body(), "<HTML><BODY><B>401 Unauthorized</B></BODY></HTML>");
}

TEST(HttpTranslation, ResponseHeadersAndBody) {
  TEndPointRequest get;
  get.Verb = "GET";

  // A text body without a type is HTML in ISO-8859-1; its characters are narrowed.
  TEndPointResponse text;
  // The bytes C3 A9 are UTF-8 for U+00E9, which ISO-8859-1 holds in the single byte E9.
  text.SetText("caf\xC3\xA9");
  auto res = BuildResponse(get, text, 11, true);
  EXPECT_EQ(res.result_int(), 200u);
  EXPECT_EQ(res.reason(), "OK");
  EXPECT_EQ(res[http::field::content_type], "text/html; charset=ISO-8859-1");
  EXPECT_EQ(res.body(), "caf\xE9");
  EXPECT_EQ(res[http::field::server], "Quendrel");
  EXPECT_TRUE(res.keep_alive());

  // utf-8 text goes out as it is, with its character set named.
  TEndPointResponse utf8;
  utf8.ContentType = "text/css";
  utf8.CharSet = "utf-8";
  utf8.SetText("caf\xC3\xA9");
  res = BuildResponse(get, utf8, 11, false);
  EXPECT_EQ(res[http::field::content_type], "text/css; charset=utf-8");
  EXPECT_EQ(res.body(), "caf\xC3\xA9");
  EXPECT_FALSE(res.keep_alive());

  // A stream goes out byte for byte; HEAD gets the headers alone.
  TEndPointResponse stream;
  stream.ContentType = "application/javascript";
  stream.ContentEncoding = "gzip";
  // The explicit length is needed because the third byte is zero and would otherwise end the
  // string after two.
  stream.SetStream(std::string("\x1F\x8B\x00\xFF", 4));
  res = BuildResponse(get, stream, 11, true);
  EXPECT_EQ(res.body(), std::string("\x1F\x8B\x00\xFF", 4));
  EXPECT_EQ(res[http::field::content_encoding], "gzip");
  TEndPointRequest head;
  head.Verb = "HEAD";
  res = BuildResponse(head, stream, 11, true);
  EXPECT_EQ(res.body(), "");
  EXPECT_EQ(res[http::field::content_length], "0");

  // A handler's status text can never split the status line.
  TEndPointResponse evil;
  evil.Status = 500;
  evil.StatusText = "bad\r\nSet-Cookie: x=1";
  res = BuildResponse(get, evil, 11, true);
  // CR and LF each become one space, hence the two spaces.
  EXPECT_EQ(res.reason(), "bad  Set-Cookie: x=1");
  EXPECT_EQ(res.find(http::field::set_cookie), res.end());
}

// Setting AuthRealm is enough to turn an otherwise default response into a 401; the handler's JSON
// type and body give way to the HTML error page.
TEST(HttpTranslation, RealmBecomesABasicChallenge) {
  TEndPointRequest get;
  get.Verb = "GET";
  TEndPointResponse r;
  r.ContentType = "application/json";
  r.AuthRealm = "Enter User name and Password";
  r.SetText("{}");
  auto res = BuildResponse(get, r, 10, false);
  EXPECT_EQ(res.result_int(), 401u);
  EXPECT_EQ(res.reason(), "Unauthorized");
  EXPECT_EQ(res[http::field::www_authenticate], "Basic realm=\"Enter User name and Password\"");
  EXPECT_EQ(res[http::field::content_type], "text/html; charset=ISO-8859-1");
  EXPECT_EQ(res.body(), "<HTML><BODY><B>401 Unauthorized</B></BODY></HTML>");
  EXPECT_EQ(res.version(), 10u);
}
