#pragma once
// A message whose wire text the test fixes: the transport only reads the
// text-only flag, the content, the wire text, the framing and the destination,
// so these tests do not depend on how the message model builds its wire texts.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/SysLogMessage.h"

class TTestMessage final : public TBaseSysLogMessage {
public:
  explicit TTestMessage(std::string wire, std::string framing = {}, std::string host = "127.0.0.1",
                        uint16_t port = 514)
      : FWire(std::move(wire)) {
    SetFraming(framing);
    SetDestinationHost(host);
    SetDestinationPort(port);
  }
  // A message whose wire text cannot be built.
  static std::unique_ptr<TTestMessage> Broken(std::string host = "127.0.0.1", uint16_t port = 514) {
    auto m = std::make_unique<TTestMessage>("", "", host, port);
    m->FBroken = true;
    return m;
  }

  TSysLogMessageKind Kind() const override { return TSysLogMessageKind::BSD; }
  std::string Host() const override { return {}; }
  void SetHost(const std::string &) override {}
  std::string Process() const override { return {}; }
  void SetProcess(const std::string &) override {}
  int32_t ProcessID() const override { return 0; }
  void SetProcessID(int32_t) override {}
  TDateTime TimeStamp() const override { return -2.0; }
  void SetTimeStamp(TDateTime) override {}
  std::string TimeStampString() const override { return {}; }
  std::string EncodedMessage() const override {
    if (FBroken)
      throw std::runtime_error("Invlaid Priority: x");
    return FWire;
  }
  void SetEncodedMessage(const std::string &value) override { FWire = value; }
  TWireFields ReadEncodedMessage(const std::string &value) override {
    FWire = value;
    return {{"text", 0, value.size()}};
  }
  std::string ToString() const override { return "Type=BSD|Text=" + FWire; }
  TJSONObject ToJSONObject() const override { return TJSONObject(); }
  TJSONObject ToJSONFileObject() const override { return TJSONObject(); }
  void FromJSONObject(const TJSONObject &) override {}
  void FromJSONFileObject(const TJSONObject &) override {}
  std::unique_ptr<TBaseSysLogMessage> Clone() const override {
    auto copy = std::make_unique<TTestMessage>(FWire, Framing(), DestinationHost(), DestinationPort());
    copy->FBroken = FBroken;
    return copy;
  }

private:
  std::string FWire;
  bool FBroken = false;
};

inline std::unique_ptr<TBaseSysLogMessage> Msg(std::string wire, std::string framing = {},
                                               std::string host = "127.0.0.1", uint16_t port = 514) {
  return std::make_unique<TTestMessage>(std::move(wire), std::move(framing), std::move(host), port);
}

// "message <from>" .. "message <from + count - 1>", each followed by pad dots.
inline std::vector<std::unique_ptr<TBaseSysLogMessage>> Numbered(int from, int count, size_t pad = 0) {
  std::vector<std::unique_ptr<TBaseSysLogMessage>> list;
  for (int i = from; i < from + count; ++i)
    list.push_back(Msg("message " + std::to_string(i) + std::string(pad, '.')));
  return list;
}
