#include "model/SysLogMessageCollection.h"

#include "model/MessageComparison.h"
#include "model/MessageHeaderRules.h"

#include "foundation/AsciiText.h"
#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Utilities.h"
#include "foundation/platform/FileBytes.h"
#include "foundation/platform/TextCodec.h"
#include "model/RecordText.h"
#include "model/StructuredDataReader.h"
#include "model/XmlSupport.h"
#include "model/json/Json.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>

using namespace recordtext;

namespace {

void WriteFile(const std::string &AFileName, const std::string &ABytes) {
  std::ofstream out(AFileName, std::ios::binary | std::ios::trunc);
  if (!out) {
    const int err = errno;
    throw EFileWriteError(Format("Cannot create file \"%s\". %s", AFileName, std::string(strerror(err))),
                          AFileName, err);
  }
  out.write(ABytes.data(), static_cast<std::streamsize>(ABytes.size()));
  out.close();
  if (!out) {
    const int err = errno;
    throw EFileWriteError(Format("Cannot write file \"%s\". %s", AFileName, std::string(strerror(err))),
                          AFileName, err);
  }
}

// What a message file's error says: the parser's own texts can quote a whole
// line, which may be a long run of bytes that are no text at all.
std::string ReasonText(std::string_view AWhat) {
  constexpr size_t MaxChars = 200;
  std::string reason = Utf8Left(AWhat, MaxChars);
  if (reason.size() < AWhat.size())
    reason += "...";
  return reason;
}

// The 1-based line of a byte offset into a document the parser read as it
// stands (UTF-8); 0 when unknown, as for a UTF-16 document, whose offsets
// count the parser's converted copy.
int LineAt(std::string_view ABytes, ptrdiff_t AOffset) {
  if (AOffset < 0 || static_cast<size_t>(AOffset) > ABytes.size())
    return 0;
  if (ABytes.substr(0, 4).find('\0') != std::string_view::npos || ABytes.starts_with("\xFF\xFE") ||
      ABytes.starts_with("\xFE\xFF"))
    return 0;
  const std::string_view before = ABytes.substr(0, static_cast<size_t>(AOffset));
  return 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
}

// A text file's lines: a line ends at CR LF, LF or CR; a break at the very
// end does not start another line.
std::vector<std::string> SplitLines(const std::string &AText) {
  std::vector<std::string> lines;
  size_t start = 0;
  size_t pos = 0;
  while (pos < AText.size()) {
    const char c = AText[pos];
    if (c == '\r' || c == '\n') {
      lines.push_back(AText.substr(start, pos - start));
      pos += (c == '\r' && pos + 1 < AText.size() && AText[pos + 1] == '\n') ? 2 : 1;
      start = pos;
    } else {
      ++pos;
    }
  }
  if (start < AText.size())
    lines.push_back(AText.substr(start));
  return lines;
}

std::string ExtensionOf(const std::string &AFileName) {
  const size_t slash = AFileName.find_last_of('/');
  const size_t dot = AFileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return {};
  return LowerAscii(std::string_view(AFileName).substr(dot));
}

// The forms of message file, chosen by extension (lower-cased) alone.
enum class TFileForm { JSON, XML, IETF, BSD, Text };

TFileForm FormOf(const std::string &AFileName) {
  const std::string ext = ExtensionOf(AFileName);
  if (ext == ".json")
    return TFileForm::JSON;
  if (ext == ".xml")
    return TFileForm::XML;
  if (ext == ".ietf")
    return TFileForm::IETF;
  if (ext == ".bsd")
    return TFileForm::BSD;
  return TFileForm::Text;
}

// A line of a ".bsd" or ".ietf" file begins a message when it begins with "<",
// one or more digits and ">"; whether the message then reads is the parser's
// word.
bool BeginsMessageLine(std::string_view ALine) {
  if (ALine.size() < 3 || ALine.front() != '<')
    return false;
  size_t pos = 1;
  while (pos < ALine.size() && ALine[pos] >= '0' && ALine[pos] <= '9')
    ++pos;
  return pos > 1 && pos < ALine.size() && ALine[pos] == '>';
}

// The line a line form writes for a message (the text files and ".json" one
// line each, ".bsd" and ".ietf" one line per line of the text).
std::string LineOf(TFileForm AForm, const TBaseSysLogMessage &AMessage) {
  switch (AForm) {
  case TFileForm::JSON:
    return AMessage.AsJSONFileString();
  case TFileForm::Text:
    return AMessage.MessageContent();
  case TFileForm::XML: // no line form: XML is one document
  case TFileForm::IETF:
  case TFileForm::BSD:
    break;
  }
  return AMessage.EncodedMessage();
}

// The field in which the line AMessage writes in AForm departs from ALine, the
// text it was read from (AFields: where the reader found each field of it);
// empty when the message writes ALine back as it stands. A line that ends
// where an empty text would begin holds the same message as the writer's line,
// which puts its blank before the empty text ("app: ", RFC 5424's "[SP MSG]").
std::string LineChange(std::string_view ALine, TFileForm AForm, const TBaseSysLogMessage &AMessage,
                       const TWireFields &AFields) {
  const std::string written = LineOf(AForm, AMessage);
  if (written == ALine)
    return {};
  if (AMessage.MessageContent().empty() && written.size() == ALine.size() + 1 && written.back() == ' ' &&
      written.starts_with(ALine))
    return {};
  const size_t at = static_cast<size_t>(
      std::mismatch(ALine.begin(), ALine.end(), written.begin(), written.end()).first - ALine.begin());
  // The field that holds the first byte that differs; a field the line holds
  // empty right there (a line without a host) is the one that differs.
  for (const TWireField &field : AFields)
    if (field.End > at || (field.Begin == at && field.End == at))
      return std::string(field.Key);
  return AFields.empty() ? std::string("text") : std::string(AFields.back().Key);
}

// The attributes both kinds of message element begin with, in their order.
void WriteHeadAttributes(const TBaseSysLogMessage &AMessage, TSyslogMessageType AType, pugi::xml_node ANode) {
  using xmlsupport::SetAttribute;
  SetAttribute(ANode, "MsgType", MessageTypeToString(AType));
  SetAttribute(ANode, "Category", AMessage.Category());
  SetAttribute(ANode, "Facility", std::to_string(FacilityToInt(AMessage.Facility())));
  SetAttribute(ANode, "Severity", std::to_string(SeverityToInt(AMessage.Severity())));
  SetAttribute(ANode, "Host", AMessage.Host());
  SetAttribute(ANode, "Process", AMessage.Process());
  SetAttribute(ANode, "ProcessID", std::to_string(AMessage.ProcessID()));
}

// The process id text an IETF element's ProcessID attribute gives back: a
// number above 0 as its digits, anything else the NILVALUE.
std::string ProcessIDTextOf(int32_t AValue) { return AValue > 0 ? std::to_string(AValue) : std::string("-"); }

// The attributes an element gained after the first files were written (an IETF
// version, a process id that is no number, an IETF text-only flag, a BSD year
// and milliseconds) are written only when the message holds what the older
// attributes cannot carry: a file of ordinary messages stays as every version
// of the reader reads it, and older readers pass over what they do not know.
void WriteIETFElement(const TIETFSysLogMessage &AMessage, pugi::xml_node ANode) {
  using xmlsupport::SetAttribute;
  WriteHeadAttributes(AMessage, smtIETF, ANode);
  SetAttribute(ANode, "MsgID", AMessage.Header().MessageID());
  SetAttribute(ANode, "TimeStamp", AMessage.TimeStampString());
  SetAttribute(ANode, "MsgContent", AMessage.MessageContent());
  if (AMessage.Header().Version() != "1")
    SetAttribute(ANode, "Version", AMessage.Header().Version());
  if (AMessage.Header().ProcessID() != ProcessIDTextOf(AMessage.ProcessID()))
    SetAttribute(ANode, "ProcID", AMessage.Header().ProcessID());
  if (AMessage.SendMessageOnly())
    SetAttribute(ANode, "SendMsgOnly", "T");
  pugi::xml_node data = ANode.append_child("StructuredData");
  const TStructuredDataList &list = AMessage.StructuredData();
  for (int i = 0; i < list.Count(); ++i) {
    pugi::xml_node element = data.append_child("SDElement");
    SetAttribute(element, "ID", list[i].ID());
    SetAttribute(element, "List", list[i].NameValueList());
  }
}

void WriteBSDElement(const TBaseSysLogMessage &AMessage, pugi::xml_node ANode) {
  using xmlsupport::SetAttribute;
  WriteHeadAttributes(AMessage, smtBSD, ANode);
  SetAttribute(ANode, "SendMsgOnly", AMessage.SendMessageOnly() ? "T" : "F");
  const TDateTime stamp = AMessage.TimeStamp();
  if (stamp >= 0) {
    int year, month, day, hour, minute, second, ms;
    DecodeDateTime(stamp, year, month, day, hour, minute, second, ms);
    SetAttribute(ANode, "Date", Format("%.2d%.2d", month, day));
    SetAttribute(ANode, "Time",
                 ms == 0 ? Format("%.2d:%.2d:%.2d", hour, minute, second)
                         : Format("%.2d:%.2d:%.2d.%.3d", hour, minute, second, ms));
    if (year != BSDTimeStampYear(month, day))
      SetAttribute(ANode, "Year", std::to_string(year));
  } else {
    SetAttribute(ANode, "Date", "");
    SetAttribute(ANode, "Time", "");
  }
  xmlsupport::SetText(ANode, AMessage.MessageContent());
}

void WriteElement(const TBaseSysLogMessage &AMessage, pugi::xml_node ANode) {
  if (AMessage.Kind() == TSysLogMessageKind::IETF)
    WriteIETFElement(static_cast<const TIETFSysLogMessage &>(AMessage), ANode);
  else
    WriteBSDElement(AMessage, ANode);
}

// Every attribute of a message element reads exactly as what its field holds or
// refuses the element, naming the attribute and its value (EFieldValueError); a
// missing attribute keeps the message's default, and one the reader does not
// know (written by a later version) is passed over.
void ReadCommonAttributes(pugi::xml_node ANode, TBaseSysLogMessage &AMessage) {
  if (pugi::xml_attribute a = ANode.attribute("Category"))
    AMessage.SetCategory(a.value());
  if (pugi::xml_attribute a = ANode.attribute("Host"))
    AMessage.SetHost(a.value());
  if (pugi::xml_attribute a = ANode.attribute("Process"))
    AMessage.SetProcess(a.value());
  if (pugi::xml_attribute a = ANode.attribute("ProcessID"))
    AMessage.SetProcessID(ReadInt32("ProcessID", a.value()));
  if (pugi::xml_attribute a = ANode.attribute("Facility"))
    AMessage.SetFacility(IntToFacility(static_cast<uint16_t>(ReadWholeNumber("Facility", a.value(), 0, 23))));
  if (pugi::xml_attribute a = ANode.attribute("Severity"))
    AMessage.SetSeverity(IntToSeverity(static_cast<uint16_t>(ReadWholeNumber("Severity", a.value(), 0, 7))));
  if (pugi::xml_attribute a = ANode.attribute("SendMsgOnly"))
    AMessage.SetSendMessageOnly(ReadFlag("SendMsgOnly", a.value()));
}

std::unique_ptr<TBaseSysLogMessage> ReadIETFElement(pugi::xml_node ANode) {
  auto message = std::make_unique<TIETFSysLogMessage>();
  ReadCommonAttributes(ANode, *message);
  if (pugi::xml_attribute a = ANode.attribute("MsgID"))
    message->Header().SetMessageID(a.value());
  if (pugi::xml_attribute a = ANode.attribute("TimeStamp")) {
    const TISOTimeStamp stamp = ReadISOTimeStamp("TimeStamp", a.value());
    message->SetUTCOffset(stamp.Offset);
    message->SetTimeStamp(stamp.UTC);
  }
  if (pugi::xml_attribute a = ANode.attribute("MsgContent"))
    message->SetMessageContent(a.value());
  if (pugi::xml_attribute a = ANode.attribute("Version"))
    message->Header().SetVersion(a.value());
  // The process id as text: what ProcessID, a number, cannot carry.
  if (pugi::xml_attribute a = ANode.attribute("ProcID"))
    message->Header().SetProcessID(a.value());
  for (pugi::xml_node child : ANode.children()) {
    if (child.type() != pugi::node_element || std::string_view(child.name()) != "StructuredData")
      continue;
    int number = 0;
    for (pugi::xml_node element : child.children()) {
      if (element.type() != pugi::node_element)
        continue;
      ++number;
      auto data = std::make_unique<TStructuredData>();
      TStructuredDataRead read;
      if (pugi::xml_attribute id = element.attribute("ID"))
        read = sdreader::ReadID(id.value(), *data);
      else
        read.Kind = TStructuredDataRead::TKind::NoID;
      // Values are written with their escapes; a List written before they were
      // holds none, and one that reads only without them is read so.
      if (pugi::xml_attribute list = element.attribute("List"); list && read.IsRead()) {
        read = sdreader::ReadList(list.value(), *data);
        if (!read.IsRead() && sdreader::ReadList(list.value(), *data, false).IsRead())
          read = {};
      }
      if (!read.IsRead())
        throw std::runtime_error(Format("SDElement %d: %s", number, read.Reason()));
      message->StructuredData().Add(std::move(data));
    }
    break;
  }
  return message;
}

// ATextOnly: the element's MsgType is "TXT"; its SendMsgOnly, when present,
// has the last word.
std::unique_ptr<TBaseSysLogMessage> ReadBSDElement(pugi::xml_node ANode, bool ATextOnly) {
  auto message = std::make_unique<TBSDSysLogMessage>();
  message->SetSendMessageOnly(ATextOnly);
  ReadCommonAttributes(ANode, *message);
  // Date "MMDD" and Time "hh:nn:ss" (with milliseconds when the message has
  // them) in local time; Year only when it is not the year the time stamp
  // would otherwise take. A time stamp takes both: with either missing, or both
  // empty, the message has none (the one given still reads as its form).
  const pugi::xml_attribute date = ANode.attribute("Date");
  const pugi::xml_attribute time = ANode.attribute("Time");
  const std::string_view dateText = date ? date.value() : "";
  const std::string_view timeText = time ? time.value() : "";
  if (date && time && (!dateText.empty() || !timeText.empty())) {
    const TMonthDay monthDay = ReadMonthDay("Date", dateText);
    const TTimeOfDay clock = ReadTimeOfDay("Time", timeText);
    int year = BSDTimeStampYear(monthDay.Month, monthDay.Day);
    if (pugi::xml_attribute a = ANode.attribute("Year"))
      year = static_cast<int>(ReadWholeNumber("Year", a.value(), 1, 9999));
    TDateTime stamp = 0;
    if (!TryEncodeDateTime(year, monthDay.Month, monthDay.Day, clock.Hour, clock.Minute, clock.Second,
                           clock.Millisecond, stamp))
      throw EFieldValueError("Date", dateText, Format("a day of the year %d", year));
    message->Header().SetUTCTimeStamp(LocalInstant("Time", timeText, dateText, stamp));
  } else {
    if (!dateText.empty())
      ReadMonthDay("Date", dateText);
    if (!timeText.empty())
      ReadTimeOfDay("Time", timeText);
  }
  message->SetMessageContent(xmlsupport::ElementText(ANode));
  return message;
}

// A message element of either kind, by its MsgType ("BSD", "IETF" or "TXT" in
// any case; none or an empty one is BSD), read whole: every attribute as its
// field holds it, and a message that could not go on the wire as read
// (MessageHeaderFault) refused.
std::unique_ptr<TBaseSysLogMessage> ReadElement(pugi::xml_node ANode) {
  std::unique_ptr<TBaseSysLogMessage> message;
  const pugi::xml_attribute type = ANode.attribute("MsgType");
  const std::string_view typeText = type ? type.value() : "";
  if (IsMessageTypeIgnoringCase(typeText, smtIETF))
    message = ReadIETFElement(ANode);
  else if (typeText.empty() || IsMessageTypeIgnoringCase(typeText, smtBSD) ||
           IsMessageTypeIgnoringCase(typeText, smtTXT))
    message = ReadBSDElement(ANode, IsMessageTypeIgnoringCase(typeText, smtTXT));
  else
    throw EFieldValueError("MsgType", typeText, "BSD, IETF or TXT");
  if (std::string fault = MessageHeaderFault(*message); !fault.empty())
    throw ESyslogParseError(fault);
  return message;
}

} // namespace

// ---- list --------------------------------------------------------------

EMessageFileError::EMessageFileError(const std::string &AWhere, const std::string &AReason)
    : std::runtime_error(AWhere.empty() ? AReason : AWhere + ": " + AReason), FWhere(AWhere),
      FReason(AReason) {}

TSysLogMessageCollection::TSysLogMessageCollection(const TSysLogMessageCollection *ASource) {
  if (ASource)
    *this = *ASource;
}

TBaseSysLogMessage &TSysLogMessageCollection::GetMessage(int AIndex) { return FCollection.Get(AIndex); }

const TBaseSysLogMessage &TSysLogMessageCollection::GetMessage(int AIndex) const {
  return FCollection.Get(AIndex);
}

void TSysLogMessageCollection::SetMessage(int AIndex, std::unique_ptr<TBaseSysLogMessage> AValue) {
  FCollection.Set(AIndex, std::move(AValue));
}

void TSysLogMessageCollection::Delete(int AIndex) { FCollection.Delete(AIndex); }

void TSysLogMessageCollection::Add(std::unique_ptr<TBaseSysLogMessage> ASysLogMessage) {
  FCollection.push_back(std::move(ASysLogMessage));
}

void TSysLogMessageCollection::Append(TSysLogMessageCollection &&ASource) {
  if (this == &ASource)
    return;
  FCollection.reserve(FCollection.size() + ASource.FCollection.size());
  for (auto &message : ASource.FCollection)
    FCollection.push_back(std::move(message));
  ASource.FCollection.clear();
}

// ---- choice by extension -------------------------------------------------

TLoadReport TSysLogMessageCollection::LoadFromFile(const std::string &AFileName, bool APreserveNewLines) {
  switch (FormOf(AFileName)) {
  case TFileForm::JSON:
    LoadFromJSONFile(AFileName);
    break;
  case TFileForm::Text:
    return LoadFromTxtFile(AFileName);
  case TFileForm::XML:
    LoadFromXMLFile(AFileName);
    break;
  case TFileForm::IETF:
    return LoadFromIETFFile(AFileName, APreserveNewLines);
  case TFileForm::BSD:
    return LoadFromBSDFile(AFileName, APreserveNewLines);
  }
  return {};
}

TSavedMessages TSysLogMessageCollection::SaveToFile(const std::string &AFileName) const {
  switch (FormOf(AFileName)) {
  case TFileForm::JSON:
    return SaveToJSONFile(AFileName);
  case TFileForm::XML:
    return SaveToXmlFile(AFileName);
  case TFileForm::IETF:
    return SaveToIETFFile(AFileName);
  case TFileForm::BSD:
    return SaveToBSDFile(AFileName);
  case TFileForm::Text:
    break;
  }
  return SaveToTxtFile(AFileName);
}

std::optional<TSysLogMessageKind> TSysLogMessageCollection::KindSavedTo(const std::string &AFileName) {
  switch (FormOf(AFileName)) {
  case TFileForm::JSON:
  case TFileForm::XML:
    return std::nullopt;
  case TFileForm::IETF:
    return TSysLogMessageKind::IETF;
  case TFileForm::BSD:
  case TFileForm::Text:
    break;
  }
  return TSysLogMessageKind::BSD;
}

int TSavedMessages::Written() const {
  int written = 0;
  for (int i = 0; i < FileFitCount; ++i)
    if (IsWritten(static_cast<TFileFit>(i)))
      written += Counts[static_cast<size_t>(i)];
  return written;
}

int TSavedMessages::LeftOut() const {
  int all = 0;
  for (const int count : Counts)
    all += count;
  return all - Written();
}

// ---- XML -----------------------------------------------------------------

std::string TSysLogMessageCollection::ToXmlText() const {
  pugi::xml_document doc;
  xmlsupport::AddDeclaration(doc);
  pugi::xml_node root = doc.append_child("Messages");
  for (const auto &message : FCollection)
    WriteElement(*message, root.append_child("Message"));
  return xmlsupport::SaveToString(doc);
}

void TSysLogMessageCollection::LoadFromXMLText(std::string_view ABytes) {
  // An empty or blank file is no document at all, not an empty list: a list
  // saved empty is "<Messages/>".
  if (IsBlank(ABytes))
    throw EMessageFileError("", "The file is empty: it holds no XML document");
  pugi::xml_document doc;
  try {
    xmlsupport::Load(doc, ABytes);
  } catch (const std::exception &e) {
    throw EMessageFileError("", e.what());
  }
  const pugi::xml_node root = xmlsupport::DocumentElement(doc);
  std::vector<std::unique_ptr<TBaseSysLogMessage>> read;
  for (pugi::xml_node child : root.children()) {
    if (child.type() != pugi::node_element)
      continue;
    try {
      read.push_back(ReadElement(child));
    } catch (const std::exception &e) {
      const int number = static_cast<int>(read.size()) + 1;
      const int line = LineAt(ABytes, child.offset_debug());
      throw EMessageFileError(line > 0 ? Format("message %d (line %d)", number, line)
                                       : Format("message %d", number),
                              ReasonText(e.what()));
    }
  }
  // The list's own files have the element "Messages", also when the list was
  // empty; any other document is a message file only when it holds messages.
  if (read.empty() && std::string_view(root.name()) != "Messages")
    throw EMessageFileError("", Format("The document \"%s\" holds no messages", std::string(root.name())));
  for (auto &message : read)
    FCollection.push_back(std::move(message));
}

void TSysLogMessageCollection::LoadFromXMLFile(const std::string &AFileName) {
  LoadFromXMLText(ReadWholeFile(AFileName));
}

// ---- JSON ------------------------------------------------------------------

namespace {

// The message a JSON object describes, read in AForm by the class its "type"
// names; a message its header rules refuse is refused as one that does not read.
std::unique_ptr<TBaseSysLogMessage> ReadJSONMessage(const TJSONValue &AValue, TJSONForm AForm) {
  if (!AValue.IsObject())
    throw std::runtime_error("The message is not a JSON object");
  const TJSONObject &object = AValue.AsObject();
  const std::optional<std::string> type = object.GetValueText("type");
  if (!type)
    throw std::runtime_error("The message has no \"type\"");
  std::unique_ptr<TBaseSysLogMessage> message;
  if (IsMessageType(*type, smtIETF))
    message = std::make_unique<TIETFSysLogMessage>();
  else
    message = std::make_unique<TBSDSysLogMessage>();
  if (AForm == TJSONForm::Wire)
    message->FromJSONObject(object);
  else
    message->FromJSONFileObject(object);
  if (std::string fault = MessageHeaderFault(*message); !fault.empty())
    throw std::runtime_error(fault);
  return message;
}

// The JSON layer's "invalid cast" names no member; say what it means here.
std::string JSONReason(const std::exception &AError) {
  if (dynamic_cast<const EJSONInvalidCast *>(&AError))
    return "A member holds a value of the wrong kind";
  return ReasonText(AError.what());
}

// A line that holds one JSON object with a "type": the list's own ".json"
// files are made of these.
bool IsMessageLine(std::string_view ALine) {
  std::unique_ptr<TJSONValue> value = TJSONValue::ParseJSONValue(ALine);
  return value && value->IsObject() && value->AsObject().GetValue("type");
}

} // namespace

void TSysLogMessageCollection::LoadFromJSONText(std::string_view ABytes) {
  const std::string text = DecodeJsonText(ABytes);
  if (IsBlank(text))
    return;
  std::vector<std::unique_ptr<TBaseSysLogMessage>> read;
  // A whole document: an exported message set.
  if (std::unique_ptr<TJSONValue> document = TJSONValue::ParseJSONValue(text);
      document && document->IsObject() && document->AsObject().GetValue("messageSet")) {
    const TJSONValue &set = *document->AsObject().GetValue("messageSet");
    if (!set.IsArray())
      throw EMessageFileError("", "\"messageSet\" is not an array");
    const TJSONArray &items = set.AsArray();
    for (size_t i = 0; i < items.Count(); ++i) {
      try {
        read.push_back(ReadJSONMessage(items.Items(i), TJSONForm::Wire));
      } catch (const std::exception &e) {
        throw EMessageFileError(Format("message %d of \"messageSet\"", static_cast<int>(i) + 1),
                                JSONReason(e));
      }
    }
  } else {
    // The list's own file: one message per line.
    const std::vector<std::string> lines = SplitLines(text);
    const auto first =
        std::find_if(lines.begin(), lines.end(), [](const std::string &l) { return !IsBlank(l); });
    if (first == lines.end() || !IsMessageLine(*first))
      throw EMessageFileError("", "The file holds neither a message set nor one message per line");
    for (size_t i = 0; i < lines.size(); ++i) {
      if (IsBlank(lines[i]))
        continue;
      const int number = static_cast<int>(read.size()) + 1;
      try {
        std::string error;
        std::unique_ptr<TJSONValue> value = TJSONValue::ParseJSONValue(lines[i], &error);
        if (!value)
          throw std::runtime_error(Format("The line is no JSON object: %s", error));
        read.push_back(ReadJSONMessage(*value, TJSONForm::File));
      } catch (const std::exception &e) {
        throw EMessageFileError(Format("message %d (line %d)", number, static_cast<int>(i) + 1),
                                JSONReason(e));
      }
    }
  }
  for (auto &message : read)
    FCollection.push_back(std::move(message));
}

void TSysLogMessageCollection::LoadFromJSONFile(const std::string &AFileName) {
  LoadFromJSONText(ReadWholeFile(AFileName));
}

// ---- line files ------------------------------------------------------------

namespace {

// One text of a line file, as its reader took it.
struct TPendingText {
  std::string Text;
  size_t Line = 0;  // where it began, 0-based
  size_t Lines = 0; // how many lines it spans
};

// Reads one text of a line form into AMessage and says where each field lay:
// a text file's line is the text of a text-only message.
TWireFields ReadInto(TBaseSysLogMessage &AMessage, const std::string &AText, TFileForm AForm) {
  if (AForm != TFileForm::Text)
    return AMessage.ReadEncodedMessage(AText);
  AMessage.SetMessageContent(AText);
  AMessage.SetSendMessageOnly(true);
  return {{"text", 0, AText.size()}};
}

// Reads one text of a line file into a message of the file's kind and appends
// it to ACollection, or notes in AReport why it was left out: a message that
// could not go on the wire as read (an IETF version 0, an offset hour past 23,
// a character above U+00FF, an empty text-only message) is left out as well. A
// message taken that would not write its text back as it stands is noted as
// read with a change.
void TakeText(TOwningList<TBaseSysLogMessage> &ACollection, const TPendingText &AText, TFileForm AForm,
              TLoadReport &AReport) {
  std::unique_ptr<TBaseSysLogMessage> message;
  if (AForm == TFileForm::IETF)
    message = std::make_unique<TIETFSysLogMessage>();
  else
    message = std::make_unique<TBSDSysLogMessage>();
  TWireFields fields;
  std::string fault;
  try {
    fields = ReadInto(*message, AText.Text, AForm);
    fault = ReasonText(MessageHeaderFault(*message));
  } catch (const std::exception &e) {
    fault = ReasonText(e.what());
  }
  const int line = static_cast<int>(AText.Line) + 1;
  const int lines = static_cast<int>(AText.Lines);
  if (!fault.empty()) {
    AReport.Skipped.push_back(
        {line,
         AForm == TFileForm::Text
             ? fault
             : Format("The text is no %s syslog message: %s",
                      std::string(MessageTypeToString(AForm == TFileForm::IETF ? smtIETF : smtBSD)), fault),
         lines});
    return;
  }
  if (std::string field = LineChange(AText.Text, AForm, *message, fields); !field.empty())
    AReport.Changed.push_back({line, std::move(field), lines});
  ACollection.push_back(std::move(message));
}

TLoadReport ReadWireLines(TOwningList<TBaseSysLogMessage> &ACollection, std::string_view ABytes,
                          bool APreserveNewLines, TFileForm AForm) {
  const std::vector<std::string> lines = SplitLines(DecodeTextFile(ABytes));
  TLoadReport report;
  TPendingText pending;
  auto parsePending = [&]() {
    if (!IsBlank(pending.Text)) // blank lines before the first message
      TakeText(ACollection, pending, AForm, report);
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    try {
      if (BeginsMessageLine(line)) {
        if (!pending.Text.empty())
          parsePending();
        pending = {line, i, 1};
      } else {
        if (pending.Text.empty()) {
          pending.Line = i;
          pending.Lines = 0;
        }
        pending.Text += APreserveNewLines ? "\r\n" : " ";
        pending.Text += line;
        ++pending.Lines;
      }
    } catch (const std::exception &e) {
      LogInfo("Exception on %d. %s", static_cast<int>(i), std::string(e.what()));
    }
  }
  if (!pending.Text.empty())
    parsePending();
  return report;
}

} // namespace

int SkippedLineCount(const std::vector<TSkippedLine> &ASkipped) {
  int lines = 0;
  for (const TSkippedLine &skipped : ASkipped)
    lines += skipped.Lines;
  return lines;
}

int ChangedLineCount(const std::vector<TChangedLine> &AChanged) {
  int lines = 0;
  for (const TChangedLine &changed : AChanged)
    lines += changed.Lines;
  return lines;
}

TLoadReport TSysLogMessageCollection::LoadFromBSDText(std::string_view ABytes, bool APreserveNewLines) {
  return ReadWireLines(FCollection, ABytes, APreserveNewLines, TFileForm::BSD);
}

TLoadReport TSysLogMessageCollection::LoadFromIETFText(std::string_view ABytes, bool APreserveNewLines) {
  return ReadWireLines(FCollection, ABytes, APreserveNewLines, TFileForm::IETF);
}

TLoadReport TSysLogMessageCollection::LoadFromTxtText(std::string_view ABytes) {
  // Every line is a text-only message of its own, an empty one included.
  TLoadReport report;
  const std::vector<std::string> lines = SplitLines(DecodeTextFile(ABytes));
  for (size_t i = 0; i < lines.size(); ++i)
    TakeText(FCollection, {lines[i], i, 1}, TFileForm::Text, report);
  return report;
}

TLoadReport TSysLogMessageCollection::LoadFromBSDFile(const std::string &AFileName, bool APreserveNewLines) {
  return LoadFromBSDText(ReadWholeFile(AFileName), APreserveNewLines);
}

TLoadReport TSysLogMessageCollection::LoadFromIETFFile(const std::string &AFileName, bool APreserveNewLines) {
  return LoadFromIETFText(ReadWholeFile(AFileName), APreserveNewLines);
}

TLoadReport TSysLogMessageCollection::LoadFromTxtFile(const std::string &AFileName) {
  return LoadFromTxtText(ReadWholeFile(AFileName));
}

// ---- a save's verdict and the writers ---------------------------------------

namespace {

// A message written in a form: how it fares, and for the line forms the text
// it adds to the file (its lines, each ended by CR LF).
struct TFormWrite {
  TFileVerdict Verdict;
  std::string Lines;
  int Records = 0; // what the form's reader reads back from it
};

TFileVerdict ComparedWith(const TBaseSysLogMessage &AWritten, const TBaseSysLogMessage &ARead) {
  std::string field = MessageChange(AWritten, ARead);
  if (field.empty())
    return {};
  return {TFileFit::Changed, std::move(field)};
}

TFileVerdict RefusedFor(std::string AReason) { return {TFileFit::Refused, ReasonText(AReason)}; }

// A line form: AMessage's wire text read back by the form's reader, with the
// line breaks kept.
TFormWrite WriteWireLines(const TBaseSysLogMessage &AMessage, TFileForm AForm) {
  TFormWrite written;
  const std::string wire = LineOf(AForm, AMessage);
  // The reader would begin another message at such a line, whatever it makes
  // of the two texts.
  const std::vector<std::string> lines = SplitLines(wire);
  if (std::any_of(lines.begin() + (lines.empty() ? 0 : 1), lines.end(),
                  [](const std::string &ALine) { return BeginsMessageLine(ALine); })) {
    written.Verdict = {TFileFit::LineStart, {}};
    return written;
  }
  written.Lines = wire + "\r\n";
  TSysLogMessageCollection back;
  const std::string bytes = EncodeTextFile(written.Lines);
  const TLoadReport report =
      AForm == TFileForm::BSD ? back.LoadFromBSDText(bytes, true) : back.LoadFromIETFText(bytes, true);
  if (back.Count() == 1)
    written.Verdict = ComparedWith(AMessage, back[0]);
  else
    written.Verdict =
        RefusedFor(report.Skipped.empty() ? std::string("The line does not read back as a message")
                                          : report.Skipped.front().Reason);
  written.Records = 1;
  return written;
}

// How AMessage fares in a file of AForm: written as the form writes it, read
// back by the form's reader and compared (MessageChange).
TFormWrite WriteInForm(TFileForm AForm, const TBaseSysLogMessage &AMessage) {
  const bool ietf = AMessage.Kind() == TSysLogMessageKind::IETF;
  TFormWrite written;
  try {
    switch (AForm) {
    case TFileForm::XML: {
      pugi::xml_document doc;
      WriteElement(AMessage, doc.append_child("Messages").append_child("Message"));
      TSysLogMessageCollection back;
      try {
        back.LoadFromXMLText(xmlsupport::SaveToString(doc));
      } catch (const EMessageFileError &e) {
        written.Verdict = RefusedFor(e.Reason());
        return written;
      }
      written.Verdict = ComparedWith(AMessage, back[0]);
      break;
    }
    case TFileForm::JSON: {
      const std::string line = LineOf(TFileForm::JSON, AMessage);
      written.Lines = line + "\r\n";
      std::string error;
      std::unique_ptr<TJSONValue> value = TJSONValue::ParseJSONValue(line, &error);
      if (!value)
        throw std::runtime_error(Format("The line is no JSON object: %s", error));
      written.Verdict = ComparedWith(AMessage, *ReadJSONMessage(*value, TJSONForm::File));
      break;
    }
    case TFileForm::IETF:
      if (!ietf)
        return {{TFileFit::OtherKind, {}}, {}, 0};
      return WriteWireLines(AMessage, AForm);
    case TFileForm::BSD:
      if (ietf)
        return {{TFileFit::OtherKind, {}}, {}, 0};
      if (AMessage.SendMessageOnly())
        return {{TFileFit::TextOnly, {}}, {}, 0};
      return WriteWireLines(AMessage, AForm);
    case TFileForm::Text: {
      if (ietf)
        return {{TFileFit::OtherKind, {}}, {}, 0};
      written.Lines = LineOf(TFileForm::Text, AMessage) + "\r\n";
      TSysLogMessageCollection back;
      const TLoadReport report = back.LoadFromTxtText(EncodeTextFile(written.Lines));
      written.Records = back.Count();
      // A line the reader would leave out (an empty one, between two lines of a
      // text too) is not written.
      if (!report.Skipped.empty())
        return {RefusedFor(report.Skipped.front().Reason), {}, 0};
      if (back.Count() != 1)
        written.Verdict = {TFileFit::Split, {}};
      else if (!AMessage.SendMessageOnly())
        written.Verdict = {TFileFit::TextAlone, {}};
      else
        written.Verdict = ComparedWith(AMessage, back[0]);
      return written;
    }
    }
  } catch (const std::exception &e) {
    // The writer cannot write it (an XML file holds no NUL character) or the
    // reader refuses what it wrote.
    return {RefusedFor(e.what()), {}, 0};
  }
  written.Records = 1;
  return written;
}

// Counts a message's verdict; one not held as it is is named by its index.
void CountVerdict(TSavedMessages &ASaved, int AIndex, const TFileVerdict &AVerdict) {
  ++ASaved.Counts[static_cast<size_t>(AVerdict.Fit)];
  if (AVerdict.Fit != TFileFit::Held)
    ASaved.NotHeld.push_back({AIndex, AVerdict});
}

// One line per message that the form writes, CR LF after each; the counts say
// how every message fared.
template <class TCollection>
TSavedMessages WriteLines(const std::string &AFileName, const TCollection &ACollection, TFileForm AForm) {
  TSavedMessages saved;
  std::string text;
  int index = 0;
  for (const auto &message : ACollection) {
    const TFormWrite written = WriteInForm(AForm, *message);
    CountVerdict(saved, index++, written.Verdict);
    if (!IsWritten(written.Verdict.Fit))
      continue;
    saved.Records += written.Records;
    text += written.Lines;
  }
  WriteFile(AFileName, EncodeTextFile(text));
  return saved;
}

} // namespace

TFileVerdict TSysLogMessageCollection::FitIn(const std::string &AFileName,
                                             const TBaseSysLogMessage &AMessage) {
  return WriteInForm(FormOf(AFileName), AMessage).Verdict;
}

TSavedMessages TSysLogMessageCollection::SaveToXmlFile(const std::string &AFileName) const {
  TSavedMessages saved;
  pugi::xml_document doc;
  xmlsupport::AddDeclaration(doc);
  pugi::xml_node root = doc.append_child("Messages");
  int index = 0;
  for (const auto &message : FCollection) {
    const TFileVerdict verdict = WriteInForm(TFileForm::XML, *message).Verdict;
    CountVerdict(saved, index++, verdict);
    if (IsWritten(verdict.Fit)) {
      WriteElement(*message, root.append_child("Message"));
      ++saved.Records;
    }
  }
  WriteFile(AFileName, xmlsupport::SaveToString(doc));
  return saved;
}

TSavedMessages TSysLogMessageCollection::SaveToBSDFile(const std::string &AFileName) const {
  return WriteLines(AFileName, FCollection, TFileForm::BSD);
}

TSavedMessages TSysLogMessageCollection::SaveToIETFFile(const std::string &AFileName) const {
  return WriteLines(AFileName, FCollection, TFileForm::IETF);
}

TSavedMessages TSysLogMessageCollection::SaveToJSONFile(const std::string &AFileName) const {
  return WriteLines(AFileName, FCollection, TFileForm::JSON);
}

TSavedMessages TSysLogMessageCollection::SaveToTxtFile(const std::string &AFileName) const {
  return WriteLines(AFileName, FCollection, TFileForm::Text);
}
