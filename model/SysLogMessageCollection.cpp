#include "model/SysLogMessageCollection.h"

#include "model/MessageHeaderRules.h"

#include "foundation/AsciiText.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Utilities.h"
#include "foundation/platform/FileBytes.h"
#include "foundation/platform/TextCodec.h"
#include "model/RecordText.h"
#include "model/StructuredDataReader.h"
#include "model/XmlSupport.h"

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

[[noreturn]] void RaiseOutOfRange(int AIndex) {
  throw EArgumentOutOfRangeException(Format("Argument out of range (index %d)", AIndex));
}

void WriteFile(const std::string &AFileName, const std::string &ABytes) {
  std::ofstream out(AFileName, std::ios::binary | std::ios::trunc);
  if (!out)
    throw std::runtime_error(
        Format("Cannot create file \"%s\". %s", AFileName, std::string(strerror(errno))));
  out.write(ABytes.data(), static_cast<std::streamsize>(ABytes.size()));
  out.close();
  if (!out)
    throw std::runtime_error(Format("Cannot write file \"%s\". %s", AFileName, std::string(strerror(errno))));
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

// True when a line after the first of AText would begin a message of its own.
bool HoldsMessageStart(const std::string &AText) {
  const std::vector<std::string> lines = SplitLines(AText);
  return std::any_of(lines.begin() + (lines.empty() ? 0 : 1), lines.end(),
                     [](const std::string &ALine) { return BeginsMessageLine(ALine); });
}

bool HoldsLineBreak(std::string_view AText) { return AText.find_first_of("\r\n") != std::string_view::npos; }

TFileFit FitInForm(TFileForm AForm, const TBaseSysLogMessage &AMessage) {
  const bool ietf = AMessage.Kind() == TSysLogMessageKind::IETF;
  switch (AForm) {
  case TFileForm::JSON:
  case TFileForm::XML:
    return TFileFit::Held;
  case TFileForm::IETF:
    if (!ietf)
      return TFileFit::OtherKind;
    return HoldsMessageStart(AMessage.EncodedMessage()) ? TFileFit::LineStart : TFileFit::Held;
  case TFileForm::BSD:
    if (ietf)
      return TFileFit::OtherKind;
    if (AMessage.SendMessageOnly())
      return TFileFit::TextOnly;
    return HoldsMessageStart(AMessage.EncodedMessage()) ? TFileFit::LineStart : TFileFit::Held;
  case TFileForm::Text:
    break;
  }
  if (ietf)
    return TFileFit::OtherKind;
  if (HoldsLineBreak(AMessage.MessageContent()))
    return TFileFit::Split;
  return AMessage.SendMessageOnly() ? TFileFit::Held : TFileFit::TextAlone;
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

void WriteIETFElement(const TIETFSysLogMessage &AMessage, pugi::xml_node ANode) {
  using xmlsupport::SetAttribute;
  WriteHeadAttributes(AMessage, smtIETF, ANode);
  SetAttribute(ANode, "MsgID", AMessage.Header().MessageID());
  SetAttribute(ANode, "TimeStamp", AMessage.TimeStampString());
  SetAttribute(ANode, "MsgContent", AMessage.MessageContent());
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
  if (stamp > 0) {
    int year, month, day, hour, minute, second, ms;
    DecodeDateTime(stamp, year, month, day, hour, minute, second, ms);
    SetAttribute(ANode, "Date", Format("%.2d%.2d", month, day));
    SetAttribute(ANode, "Time", Format("%.2d:%.2d:%.2d", hour, minute, second));
  } else {
    SetAttribute(ANode, "Date", "");
    SetAttribute(ANode, "Time", "");
  }
  xmlsupport::SetText(ANode, AMessage.MessageContent());
}

// Attributes both kinds read alike.
void ReadCommonAttributes(pugi::xml_node ANode, TBaseSysLogMessage &AMessage) {
  if (pugi::xml_attribute a = ANode.attribute("Category"))
    AMessage.SetCategory(a.value());
  if (pugi::xml_attribute a = ANode.attribute("Host"))
    AMessage.SetHost(a.value());
  if (pugi::xml_attribute a = ANode.attribute("Process"))
    AMessage.SetProcess(a.value());
  if (pugi::xml_attribute a = ANode.attribute("ProcessID"))
    AMessage.SetProcessID(StrToIntDef(a.value(), 514));
  if (pugi::xml_attribute a = ANode.attribute("Facility"))
    AMessage.SetFacility(IntToFacility(CodeOf(StrToIntDef(a.value(), 0))));
  if (pugi::xml_attribute a = ANode.attribute("Severity"))
    AMessage.SetSeverity(IntToSeverity(CodeOf(StrToIntDef(a.value(), 0))));
}

std::unique_ptr<TBaseSysLogMessage> ReadIETFElement(pugi::xml_node ANode) {
  auto message = std::make_unique<TIETFSysLogMessage>();
  ReadCommonAttributes(ANode, *message);
  if (pugi::xml_attribute a = ANode.attribute("MsgID"))
    message->Header().SetMessageID(a.value());
  if (pugi::xml_attribute a = ANode.attribute("TimeStamp")) {
    const std::string text = a.value();
    try {
      const TDateTime wallClock = TUtilities::ISOTimestampStringToDateTime(text);
      const TTimeSpan offset = TUtilities::ISOTimestampStringToOffset(text);
      message->SetUTCOffset(offset);
      message->SetTimeStamp(IncMilliSecond(wallClock, -(offset.Ticks / TTimeSpan::TicksPerMillisecond)));
    } catch (const std::exception &e) {
      throw std::runtime_error(
          Format("TimeStamp \"%s\" is not an ISO 8601 date and time (%s)", text, std::string(e.what())));
    }
  }
  if (pugi::xml_attribute a = ANode.attribute("MsgContent"))
    message->SetMessageContent(a.value());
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

std::unique_ptr<TBaseSysLogMessage> ReadBSDElement(pugi::xml_node ANode) {
  auto message = std::make_unique<TBSDSysLogMessage>();
  ReadCommonAttributes(ANode, *message);
  if (pugi::xml_attribute a = ANode.attribute("SendMsgOnly")) {
    const std::string_view flag = a.value();
    message->SetSendMessageOnly(ReadMessageXmlFlag(flag));
  }
  const pugi::xml_attribute date = ANode.attribute("Date");
  const pugi::xml_attribute time = ANode.attribute("Time");
  if (date && time) {
    const int month = StrToIntDef(Chars(date.value(), 1, 2), 0);
    const int day = StrToIntDef(Chars(date.value(), 3, 2), 0);
    const int hour = StrToIntDef(Chars(time.value(), 1, 2), 0);
    const int minute = StrToIntDef(Chars(time.value(), 4, 2), 0);
    const int second = StrToIntDef(Chars(time.value(), 7, 2), 0);
    TDateTime stamp = 0;
    if (TryEncodeDateTime(BSDTimeStampYear(month, day), month, day, hour, minute, second, 0, stamp))
      message->SetTimeStamp(stamp);
  }
  message->SetMessageContent(xmlsupport::ElementText(ANode));
  return message;
}

} // namespace

// ---- list --------------------------------------------------------------

EMessageFileError::EMessageFileError(const std::string &AWhere, const std::string &AReason)
    : std::runtime_error(AWhere.empty() ? AReason : AWhere + ": " + AReason), FWhere(AWhere),
      FReason(AReason) {}

TSysLogMessageCollection::TSysLogMessageCollection(const TSysLogMessageCollection &ASource) {
  FCollection.reserve(ASource.FCollection.size());
  for (const auto &message : ASource.FCollection)
    FCollection.push_back(message->Clone());
}

TSysLogMessageCollection::TSysLogMessageCollection(const TSysLogMessageCollection *ASource) {
  if (ASource)
    *this = *ASource;
}

TSysLogMessageCollection &TSysLogMessageCollection::operator=(const TSysLogMessageCollection &ASource) {
  if (this != &ASource) {
    TSysLogMessageCollection copy(ASource);
    FCollection = std::move(copy.FCollection);
  }
  return *this;
}

TBaseSysLogMessage &TSysLogMessageCollection::GetMessage(int AIndex) {
  if (AIndex < 0 || AIndex >= Count())
    RaiseOutOfRange(AIndex);
  return *FCollection[static_cast<size_t>(AIndex)];
}

const TBaseSysLogMessage &TSysLogMessageCollection::GetMessage(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    RaiseOutOfRange(AIndex);
  return *FCollection[static_cast<size_t>(AIndex)];
}

void TSysLogMessageCollection::SetMessage(int AIndex, std::unique_ptr<TBaseSysLogMessage> AValue) {
  if (AIndex < 0 || AIndex >= Count())
    RaiseOutOfRange(AIndex);
  FCollection[static_cast<size_t>(AIndex)] = std::move(AValue);
}

void TSysLogMessageCollection::Delete(int AIndex) {
  if (AIndex < 0 || AIndex >= Count())
    RaiseOutOfRange(AIndex);
  FCollection.erase(FCollection.begin() + AIndex);
}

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

std::vector<TSkippedLine> TSysLogMessageCollection::LoadFromFile(const std::string &AFileName,
                                                                 bool APreserveNewLines) {
  switch (FormOf(AFileName)) {
  case TFileForm::JSON:
    LoadFromJSONFile(AFileName);
    break;
  case TFileForm::Text:
    LoadFromTxtFile(AFileName);
    break;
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

TFileFit TSysLogMessageCollection::FitIn(const std::string &AFileName, const TBaseSysLogMessage &AMessage) {
  return FitInForm(FormOf(AFileName), AMessage);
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
  for (const auto &message : FCollection) {
    pugi::xml_node node = root.append_child("Message");
    if (message->Kind() == TSysLogMessageKind::IETF)
      WriteIETFElement(static_cast<const TIETFSysLogMessage &>(*message), node);
    else
      WriteBSDElement(*message, node);
  }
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
      const pugi::xml_attribute type = child.attribute("MsgType");
      if (type && IsMessageTypeIgnoringCase(type.value(), smtIETF))
        read.push_back(ReadIETFElement(child));
      else
        read.push_back(ReadBSDElement(child));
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

TSavedMessages TSysLogMessageCollection::SaveToXmlFile(const std::string &AFileName) const {
  WriteFile(AFileName, ToXmlText());
  TSavedMessages saved;
  saved.Counts[static_cast<size_t>(TFileFit::Held)] = Count();
  saved.Records = Count();
  return saved;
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
  const std::string text = DecodeTextFile(ABytes);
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

template <class TMessage>
std::vector<TSkippedLine> ReadWireLines(std::vector<std::unique_ptr<TBaseSysLogMessage>> &ACollection,
                                        std::string_view ABytes, bool APreserveNewLines,
                                        TSyslogMessageType AKind) {
  const std::vector<std::string> lines = SplitLines(DecodeTextFile(ABytes));
  std::vector<TSkippedLine> skipped;
  std::string pending;
  size_t pendingLine = 0;  // where the pending text began
  size_t pendingLines = 0; // how many lines it spans
  auto parsePending = [&]() {
    if (IsBlank(pending))
      return; // blank lines before the first message
    auto message = std::make_unique<TMessage>();
    // A line that reads but whose header could not go on the wire as read (an
    // IETF version 0, an offset hour past 23) is left out as well.
    std::string fault;
    try {
      message->SetEncodedMessage(pending);
      fault = MessageHeaderFault(*message);
    } catch (const std::exception &e) {
      fault = ReasonText(e.what());
    }
    if (!fault.empty()) {
      skipped.push_back(
          {static_cast<int>(pendingLine) + 1,
           Format("The text is no %s syslog message: %s", std::string(MessageTypeToString(AKind)), fault),
           static_cast<int>(pendingLines)});
      return;
    }
    ACollection.push_back(std::move(message));
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    try {
      if (BeginsMessageLine(line)) {
        if (!pending.empty())
          parsePending();
        pending = line;
        pendingLine = i;
        pendingLines = 1;
      } else {
        if (pending.empty()) {
          pendingLine = i;
          pendingLines = 0;
        }
        pending += APreserveNewLines ? "\r\n" : " ";
        pending += line;
        ++pendingLines;
      }
    } catch (const std::exception &e) {
      LogInfo("Exception on %d. %s", static_cast<int>(i), std::string(e.what()));
    }
  }
  if (!pending.empty())
    parsePending();
  return skipped;
}

} // namespace

int SkippedLineCount(const std::vector<TSkippedLine> &ASkipped) {
  int lines = 0;
  for (const TSkippedLine &skipped : ASkipped)
    lines += skipped.Lines;
  return lines;
}

std::string SkippedLinesText(const std::vector<TSkippedLine> &ASkipped, std::string_view ABreak) {
  if (ASkipped.empty())
    return {};
  constexpr size_t Shown = 5;
  const int lines = SkippedLineCount(ASkipped);
  std::string text = lines == 1 ? std::string("1 line of the file was left out")
                                : Format("%d lines of the file were left out", lines);
  for (size_t i = 0; i < ASkipped.size() && i < Shown; ++i) {
    const TSkippedLine &skipped = ASkipped[i];
    text.append(ABreak).append(skipped.Lines > 1 ? Format("lines %d-%d: %s", skipped.Line,
                                                          skipped.Line + skipped.Lines - 1, skipped.Reason)
                                                 : Format("line %d: %s", skipped.Line, skipped.Reason));
  }
  if (ASkipped.size() > Shown)
    text.append(ABreak).append(Format("... and %d more", static_cast<int>(ASkipped.size() - Shown)));
  return text;
}

std::vector<TSkippedLine> TSysLogMessageCollection::LoadFromBSDText(std::string_view ABytes,
                                                                    bool APreserveNewLines) {
  return ReadWireLines<TBSDSysLogMessage>(FCollection, ABytes, APreserveNewLines, smtBSD);
}

std::vector<TSkippedLine> TSysLogMessageCollection::LoadFromIETFText(std::string_view ABytes,
                                                                     bool APreserveNewLines) {
  return ReadWireLines<TIETFSysLogMessage>(FCollection, ABytes, APreserveNewLines, smtIETF);
}

void TSysLogMessageCollection::LoadFromTxtText(std::string_view ABytes) {
  for (const std::string &line : SplitLines(DecodeTextFile(ABytes))) {
    auto message = std::make_unique<TBSDSysLogMessage>();
    message->SetMessageContent(line);
    message->SetSendMessageOnly(true);
    FCollection.push_back(std::move(message));
  }
}

std::vector<TSkippedLine> TSysLogMessageCollection::LoadFromBSDFile(const std::string &AFileName,
                                                                    bool APreserveNewLines) {
  return LoadFromBSDText(ReadWholeFile(AFileName), APreserveNewLines);
}

std::vector<TSkippedLine> TSysLogMessageCollection::LoadFromIETFFile(const std::string &AFileName,
                                                                     bool APreserveNewLines) {
  return LoadFromIETFText(ReadWholeFile(AFileName), APreserveNewLines);
}

void TSysLogMessageCollection::LoadFromTxtFile(const std::string &AFileName) {
  LoadFromTxtText(ReadWholeFile(AFileName));
}

namespace {
// One line per message that the form writes (FitInForm), ALine's text for it,
// CR LF after each; the counts say how every message fared.
template <class TCollection, class TLine>
TSavedMessages WriteLines(const std::string &AFileName, const TCollection &ACollection, TFileForm AForm,
                          TLine ALine) {
  TSavedMessages saved;
  std::string text;
  for (const auto &message : ACollection) {
    const TFileFit fit = FitInForm(AForm, *message);
    ++saved.Counts[static_cast<size_t>(fit)];
    if (!IsWritten(fit))
      continue;
    const std::string line = ALine(*message);
    // A text file reads each line as a record; the other line forms read a
    // message's continuation lines back into it.
    saved.Records += AForm == TFileForm::Text ? static_cast<int>(SplitLines(line + "\r\n").size()) : 1;
    text += line;
    text += "\r\n";
  }
  WriteFile(AFileName, EncodeTextFile(text));
  return saved;
}
} // namespace

TSavedMessages TSysLogMessageCollection::SaveToBSDFile(const std::string &AFileName) const {
  return WriteLines(AFileName, FCollection, TFileForm::BSD,
                    [](const TBaseSysLogMessage &m) { return m.EncodedMessage(); });
}

TSavedMessages TSysLogMessageCollection::SaveToIETFFile(const std::string &AFileName) const {
  return WriteLines(AFileName, FCollection, TFileForm::IETF,
                    [](const TBaseSysLogMessage &m) { return m.EncodedMessage(); });
}

TSavedMessages TSysLogMessageCollection::SaveToJSONFile(const std::string &AFileName) const {
  return WriteLines(AFileName, FCollection, TFileForm::JSON,
                    [](const TBaseSysLogMessage &m) { return m.AsJSONFileString(); });
}

TSavedMessages TSysLogMessageCollection::SaveToTxtFile(const std::string &AFileName) const {
  return WriteLines(AFileName, FCollection, TFileForm::Text,
                    [](const TBaseSysLogMessage &m) { return m.MessageContent(); });
}
