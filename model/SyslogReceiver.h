#pragma once
// A syslog receiver: one destination the engine sends to (host, port,
// transport, stream delimiter, persistent connection, forward header with its
// addresses) and the owning list of them. Both programs exchange receivers as
// JSON; the engine configuration file stores them as XML (SysLogSvcConfig).
#include "model/OwningList.h"
#include "model/RecordText.h"
#include "model/SyslogGlobal.h"
#include "model/SyslogParts.h"
#include "model/json/Json.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TSyslogReceiver {
public:
  TSyslogReceiver() = default;
  TSyslogReceiver(const TSyslogReceiver &) = default;
  TSyslogReceiver &operator=(const TSyslogReceiver &) = default;
  // Copy of ASource, or the defaults when it is null.
  explicit TSyslogReceiver(const TSyslogReceiver *ASource);

  int32_t SyslogReceiverID() const { return FSyslogReceiverID; }
  void SetSyslogReceiverID(int32_t AValue) { FSyslogReceiverID = AValue; }
  const std::string &Name() const { return FName; }
  void SetName(const std::string &AValue) { FName = AValue; }
  const std::string &Host() const { return FHost; }
  void SetHost(const std::string &AValue) { FHost = AValue; }
  uint16_t Port() const { return FPort; }
  void SetPort(uint16_t AValue) { FPort = AValue; }
  TSysLogTransport Transport() const { return FTransport; }
  void SetTransport(TSysLogTransport AValue) { FTransport = AValue; }
  TSyslogDelimiter TCPDelimiter() const { return FTCPDelimiter; }
  void SetTCPDelimiter(TSyslogDelimiter AValue) { FTCPDelimiter = AValue; }
  bool SaveToFile() const { return FSaveToFile; }
  void SetSaveToFile(bool AValue) { FSaveToFile = AValue; }
  bool StripNewLine() const { return FStripNewLine; }
  void SetStripNewLine(bool AValue) { FStripNewLine = AValue; }
  bool NewLineToSpace() const { return FNewLineToSpace; }
  void SetNewLineToSpace(bool AValue) { FNewLineToSpace = AValue; }
  bool StripTab() const { return FStripTab; }
  void SetStripTab(bool AValue) { FStripTab = AValue; }
  bool TabToSpace() const { return FTabToSpace; }
  void SetTabToSpace(bool AValue) { FTabToSpace = AValue; }
  int32_t SyslogVersion() const { return FSyslogVersion; }
  void SetSyslogVersion(int32_t AValue) { FSyslogVersion = AValue; }
  const std::string &ForwardHeader() const { return FForwardHeader; }
  void SetForwardHeader(const std::string &AValue) { FForwardHeader = AValue; }
  bool NoDelimOnLast() const { return FNoDelimOnLast; }
  void SetNoDelimOnLast(bool AValue) { FNoDelimOnLast = AValue; }
  bool PersistentConnection() const { return FPersistentConnection; }
  void SetPersistentConnection(bool AValue) { FPersistentConnection = AValue; }
  // The forward addresses, in order (the list itself).
  std::vector<std::string> &ForwardIPList() { return FForwardIPList; }
  const std::vector<std::string> &ForwardIPList() const { return FForwardIPList; }

  // JSON object form; "transport" is "UDP", "TCP", "TLS1.0", "TLS1.1" or "TLS1.2".
  TJSONObject ToJSONObject() const;
  // A port, identifier, version or flag that does not read exactly raises an
  // EFieldValueError naming the field and the value; a key the receiver object
  // does not define raises an ESyslogParseError naming it (JSONKeyFault),
  // before anything is read. A flag given the empty text ("") reads as False.
  void FromJSONObject(const TJSONObject &AValue);
  // Why AValue is no receiver object: the first key it holds that the receiver
  // object does not define ("\"hostname\" is not a key of a receiver"), "" when
  // every key is one of its own. Keys are compared exactly, as they are read.
  static std::string JSONKeyFault(const TJSONObject &AValue);
  // Compact ASCII JSON text; the setter raises on text that is not a JSON
  // object and leaves the receiver unchanged then.
  std::string AsJSONString() const;
  void SetAsJSONString(const std::string &AValue);
  static std::unique_ptr<TSyslogReceiver> GetFromJSONString(const std::string &AJSONString);

  // Identifier, name, host, port, delimiter, transport, the four new-line and
  // tab flags, persistent connection and save-to-file, texts compared exactly.
  static bool AreEqual(const TSyslogReceiver &AReceiver1, const TSyslogReceiver &AReceiver2);

private:
  int32_t FSyslogReceiverID = -1;
  std::string FName;
  std::string FHost;
  uint16_t FPort = 514;
  TSysLogTransport FTransport = TSysLogTransport::sltUDP;
  TSyslogDelimiter FTCPDelimiter = TSyslogDelimiter::sdlNewLine;
  bool FSaveToFile = false;
  bool FStripNewLine = false;
  bool FNewLineToSpace = false;
  bool FStripTab = false;
  bool FTabToSpace = false;
  int32_t FSyslogVersion = 0;
  std::string FForwardHeader;
  std::vector<std::string> FForwardIPList;
  bool FNoDelimOnLast = false;
  bool FPersistentConnection = false;
};

// Why the engine could not address a receiver's host text as "host:port" (the
// destination text every message names), or None when it can. Host names and
// IPv4 addresses are what the engine sends to: a text holding ":" would split
// in two, four dotted numbers with one above 255 are no address, and a text the
// system's look-up would read as a number is an address only as a plain dotted
// quad, four decimal numbers from 0 to 255 without leading zeros ("127.0.0.10").
// Any other numeric form would reach another address than the text shows (the
// look-up reads "127.0.0.010" as 127.0.0.8 and "127.1" as 127.0.0.1), and a
// text of digits and dots alone is no host name either.
enum class TReceiverHostFault { None, Empty, Colon, Ipv4Octet, Ipv4Form };
TReceiverHostFault ReceiverHostFault(std::string_view AHost);
// The numeric part of that rule alone (None, Ipv4Octet or Ipv4Form), for a field
// that may hold an IPv6 address too: None for names, IPv6 texts and plain
// dotted quads.
TReceiverHostFault NumericHostFault(std::string_view AHost);
// The reason in English, for logs and status lines ("" for None).
const char *ReceiverHostFaultText(TReceiverHostFault AFault);
// Why the engine cannot serve a receiver with this host text, as the refusal
// of a configuration and the start's log word it ("no host", "host ::1: a host
// holding ':' ..."), "" when it can.
std::string ReceiverHostProblem(std::string_view AHost);
// Why a receiver cannot run as its JSON form shows it: a forward header (not
// blank) goes in front of every message only together with its forwarding
// addresses, and the JSON form writes the header only beside at least one of
// them, so a header without any would be sent yet never shown. AField is the
// header's name in the form at hand ("forwardHeader", "ForwardHeader"); "" when
// the receiver's forwarding can run as shown.
std::string ReceiverForwardProblem(std::string_view AField, std::string_view AHeader, size_t AAddressCount);
// Why a receiver cannot be served beside an earlier one with the same host
// text and port: messages reach a receiver by that text exactly as written (a
// message for "LocalHost" does not reach "localhost"), so the two would be one.
std::string ReceiverRepeatProblem(std::string_view AHost, int APort);

// A host ReceiverHostFault refuses, met by a reader: `host "127.0.0.010" is
// not a host the engine can send to: <the reason>`.
class EReceiverHostError : public recordtext::EFieldValueError {
public:
  EReceiverHostError(std::string_view AHost, TReceiverHostFault AFault);
  TReceiverHostFault Fault() const { return FFault; }

private:
  TReceiverHostFault FFault;
};

// A receiver's destination as the manager's receiver lists carry it,
// "host:port" (the receiver's host and port as Format("%s:%d") writes them),
// read back as a destination without a name. The port follows the last colon,
// so a host holding colons stays whole and is refused by its own rule. A host
// ReceiverHostFault refuses raises EReceiverHostError; a port that is not a
// whole number from 1 to 65535, or none at all, raises
// recordtext::EFieldValueError naming "port" and the text as given.
TDestinationHost ReadReceiverLine(std::string_view ALine);

// Owning list of receivers: a receiver handed to the list belongs to it.
class TSyslogReceiverList {
public:
  TSyslogReceiverList() = default;
  // Copies of each receiver of ASource, in order.
  TSyslogReceiverList(const TSyslogReceiverList &ASource) = default;
  TSyslogReceiverList &operator=(const TSyslogReceiverList &ASource) = default;
  TSyslogReceiverList(TSyslogReceiverList &&) = default;
  TSyslogReceiverList &operator=(TSyslogReceiverList &&) = default;

  int Count() const { return FList.Count(); }
  // Raise EArgumentOutOfRangeException for an index outside 0 to Count-1.
  TSyslogReceiver &GetListItem(int AIndex);
  const TSyslogReceiver &GetListItem(int AIndex) const;
  TSyslogReceiver &operator[](int AIndex) { return GetListItem(AIndex); }
  const TSyslogReceiver &operator[](int AIndex) const { return GetListItem(AIndex); }
  // Puts AValue at the index; the receiver it replaces is freed.
  void SetListItem(int AIndex, std::unique_ptr<TSyslogReceiver> AValue);
  void Add(std::unique_ptr<TSyslogReceiver> AValue);
  void Delete(int AIndex);
  void Clear() { FList.clear(); }

  // Array form: [ receiver, ... ]. FromJSONArray empties the list first.
  TJSONArray ToJSONArray() const;
  void FromJSONArray(const TJSONArray &AValue);
  std::string AsJSONArrayString() const;
  void SetAsJSONArrayString(const std::string &AValue);
  static std::unique_ptr<TSyslogReceiverList> GetFromJSONArrayString(const std::string &AJSONString);
  // Object form: {"receivers": [ ... ]}; an absent key gives an empty list.
  TJSONObject ToJSONObject() const;
  void FromJSONObject(const TJSONObject &AValue);
  std::string AsJSONString() const;
  void SetAsJSONString(const std::string &AValue);
  static std::unique_ptr<TSyslogReceiverList> GetFromJSONString(const std::string &AJSONString);

  // Equal counts, and receivers equal pairwise in list order.
  static bool AreEqual(const TSyslogReceiverList &AList1, const TSyslogReceiverList &AList2);

private:
  TOwningList<TSyslogReceiver> FList;
};
