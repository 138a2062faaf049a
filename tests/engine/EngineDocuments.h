#pragma once
// The documents the engine tests post: BSD messages with a known wire
// text, message sets and batches.
#include "tests/support/EngineProcess.h"
#include "tests/support/HttpTestClient.h"

#include <memory>
#include <string>
#include <vector>

namespace enginetest {

inline std::string WithBody(const std::string &verb, const std::string &path, const std::string &body) {
  return httptest::Request(verb, path, &body);
}

inline std::string Dest(int port) { return R"({"host":"127.0.0.1","port":)" + std::to_string(port) + "}"; }

// A BSD message with a fixed local time stamp, so its wire text is known.
inline std::string BsdMessage(const std::string &text, const std::vector<int> &ports) {
  std::string sendTo;
  for (int p : ports)
    sendTo += (sendTo.empty() ? "" : ",") + Dest(p);
  return R"({"type":"BSD","facility":"LocalUseZero","severity":"Notice","timeStamp":"2024-03-05 10:11:12.000",)"
         R"("host":"web01","process":"app","processId":42,"text":")" +
         text + R"(","sendTo":[)" + sendTo + "]}";
}
inline std::string BsdWire(const std::string &text) { return "<133>Mar  5 10:11:12 web01 app[42]: " + text; }

// AJson with the value of AKey replaced by AValue (a JSON token), or AKey
// put first when AJson has none.
inline std::string WithValue(std::string AJson, const std::string &AKey, const std::string &AValue) {
  const std::string quoted = "\"" + AKey + "\":";
  const size_t at = AJson.find(quoted);
  if (at == std::string::npos)
    return AJson.insert(1, quoted + AValue + ",");
  const size_t from = at + quoted.size();
  size_t to = from;
  if (AJson[from] == '"')
    to = AJson.find('"', from + 1) + 1;
  else
    to = AJson.find_first_of(",}", from);
  return AJson.replace(from, to - from, AValue);
}

// An IETF message for the receiver on APort with a known wire text.
inline std::string IetfMessage(int APort) {
  return R"({"type":"IETF","facility":"LocalUseZero","severity":"Notice","version":1,"messageId":"ID1",)"
         R"("timeStamp":"2024-03-05 10:11:12.000","offsetHour":0,"offsetMin":0,"host":"web01",)"
         R"("process":"app","processId":42,"structuredData":"-","text":"ok","sendTo":[)" +
         Dest(APort) + "]}";
}
inline std::string IetfWire(const std::string &AText) {
  return "<133>1 2024-03-05T10:11:12.000Z web01 app 42 ID1 - " + AText;
}

inline std::string MessageSet(const std::vector<std::string> &messages) {
  std::string out = R"({"messageSet":[)";
  for (size_t i = 0; i < messages.size(); ++i)
    out += (i ? "," : "") + messages[i];
  return out + "]}";
}

inline std::string BatchJson(const std::string &name, int port, int interval) {
  return R"({"settings":{"name":")" + name + R"(","startTime":"","repeatInterval":)" +
         std::to_string(interval) +
         R"(,"repeatCount":0,"repeatUnit":2,"randomizeRepeatInterval":false,"messageInterval":0,)"
         R"("randomizeMessageInterval":false,"randomizeMessageOrder":false,"cronJob":false,"receiverSendPattern":2,)"
         R"("framing":0,"receivers":[{"name":"r","host":"127.0.0.1","port":)" +
         std::to_string(port) + R"(}]},"messages":[)" + BsdMessage("from batch", {}) + "]}";
}

} // namespace enginetest
