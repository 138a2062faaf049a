#pragma once
// The ordered, owning list of syslog messages (BSD and IETF side by side) that
// the manager's grid edits and a batch player replays, and the message files
// it reads and writes, chosen by extension in any letter case, the same for
// reading and writing: ".xml" (XML), ".bsd" and ".ietf" (one wire text per
// line), ".json" (one file-form object per line; an exported message set reads
// too) and plain text for anything else.
#include "model/SysLogMessage.h"

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A message file that does not read (an XML document or element, a file that
// cannot be opened, a message-set document). Where() names the place when it is
// known ("line 4", "message 2 (line 7)"), Reason() what is wrong there.
class EMessageFileError : public std::runtime_error {
public:
  EMessageFileError(const std::string &AWhere, const std::string &AReason);
  const std::string &Where() const { return FWhere; }
  const std::string &Reason() const { return FReason; }

private:
  std::string FWhere;
  std::string FReason;
};

// A text of a ".bsd" or ".ietf" file that the reader left out: the 1-based
// number of the line it began on, how many lines it spans (that line and its
// continuation lines) and why it did not read.
struct TSkippedLine {
  int Line = 0;
  std::string Reason;
  int Lines = 1;

  bool operator==(const TSkippedLine &) const = default;
};

// How many lines of the file the texts left out span together.
int SkippedLineCount(const std::vector<TSkippedLine> &ASkipped);

// The lines left out of a file, worded once for the operator: how many, and
// the first few texts with their line numbers and reasons, each after ABreak (a
// line break for a box, "; " for a log line). Empty when none were.
std::string SkippedLinesText(const std::vector<TSkippedLine> &ASkipped, std::string_view ABreak = "\n");

// How a message fares in a message file, whose form its extension chooses as
// SaveToFile does. ".xml" and ".json" hold every message; a line form holds
// only what reads back as the same message.
enum class TFileFit {
  Held,      // written; reads back as it is
  TextAlone, // a text file: written as its text alone, without its header
  Split,     // a text file: its text holds line breaks, each line reads back as a message
  OtherKind, // left out: the file holds only the other kind of message
  TextOnly,  // left out: a ".bsd" file holds no text-only message
  LineStart, // left out: a line of its text would read back as the start of a message
};
constexpr int FileFitCount = 6;

// Whether a message of this fit is written to the file at all.
constexpr bool IsWritten(TFileFit AFit) {
  return AFit == TFileFit::Held || AFit == TFileFit::TextAlone || AFit == TFileFit::Split;
}

// What a writer did with a list: how many messages fared each way.
struct TSavedMessages {
  std::array<int, FileFitCount> Counts{};
  // The records the file holds, as its reader reads them back: one per message
  // written, a text file one per line.
  int Records = 0;

  int Of(TFileFit AFit) const { return Counts[static_cast<size_t>(AFit)]; }
  // The messages written.
  int Written() const;
  int LeftOut() const;
  // True when the file reads back as the whole list.
  bool HoldsAll() const { return Written() == Of(TFileFit::Held) && LeftOut() == 0; }
};

class TSysLogMessageCollection {
public:
  TSysLogMessageCollection() = default;
  // Deep copy; each message is copied by its own class.
  TSysLogMessageCollection(const TSysLogMessageCollection &ASource);
  TSysLogMessageCollection &operator=(const TSysLogMessageCollection &ASource);
  explicit TSysLogMessageCollection(const TSysLogMessageCollection *ASource);
  TSysLogMessageCollection(TSysLogMessageCollection &&) = default;
  TSysLogMessageCollection &operator=(TSysLogMessageCollection &&) = default;

  int Count() const { return static_cast<int>(FCollection.size()); }
  // Raise EArgumentOutOfRangeException for an index outside 0 to Count-1; the
  // collection keeps ownership.
  TBaseSysLogMessage &GetMessage(int AIndex);
  const TBaseSysLogMessage &GetMessage(int AIndex) const;
  TBaseSysLogMessage &operator[](int AIndex) { return GetMessage(AIndex); }
  const TBaseSysLogMessage &operator[](int AIndex) const { return GetMessage(AIndex); }
  // Puts AValue at the index; the message that stood there is freed.
  void SetMessage(int AIndex, std::unique_ptr<TBaseSysLogMessage> AValue);
  void Add(std::unique_ptr<TBaseSysLogMessage> ASysLogMessage);
  // Removes and frees the message at the index; the ones after it move up.
  void Delete(int AIndex);
  // Moves every message of ASource onto the end, in order; ASource is left empty.
  void Append(TSysLogMessageCollection &&ASource);
  void Clear() { FCollection.clear(); }

  // Every reader appends to what the collection holds. A file that cannot be
  // opened, and an XML document or element that does not read, raise
  // (EMessageFileError where the place is known) and append nothing. The line
  // readers (".bsd", ".ietf") append every message that reads and return the
  // lines they left out; the others return none. A line that begins with "<",
  // one or more digits and ">" begins a message; any other line (such as
  // "<html>") continues the pending text. A text that does not read as a
  // message of the file's kind is left out with every line it spans. Blank
  // lines before the first message hold none.
  std::vector<TSkippedLine> LoadFromFile(const std::string &AFileName, bool APreserveNewLines);
  void LoadFromXMLFile(const std::string &AFileName);
  void LoadFromJSONFile(const std::string &AFileName);
  std::vector<TSkippedLine> LoadFromBSDFile(const std::string &AFileName, bool APreserveNewLines);
  std::vector<TSkippedLine> LoadFromIETFFile(const std::string &AFileName, bool APreserveNewLines);
  void LoadFromTxtFile(const std::string &AFileName);

  // Every writer creates or replaces the whole file; the line formats are
  // UTF-8 without BOM with every line ending in CR LF. Each writes the messages
  // FitIn writes to its form and says how every message fared.
  TSavedMessages SaveToFile(const std::string &AFileName) const;
  TSavedMessages SaveToJSONFile(const std::string &AFileName) const;
  TSavedMessages SaveToXmlFile(const std::string &AFileName) const;
  TSavedMessages SaveToBSDFile(const std::string &AFileName) const;
  TSavedMessages SaveToIETFFile(const std::string &AFileName) const;
  TSavedMessages SaveToTxtFile(const std::string &AFileName) const;
  // The one rule of what each form holds: how AMessage fares in a file of this
  // name (".bsd" and the text files hold BSD messages, ".ietf" IETF messages).
  static TFileFit FitIn(const std::string &AFileName, const TBaseSysLogMessage &AMessage);
  // The kind of message a line form holds (the text files BSD), or nothing for
  // ".json" and ".xml", which hold both.
  static std::optional<TSysLogMessageKind> KindSavedTo(const std::string &AFileName);

  // The same formats in memory. The readers take the file's bytes (any BOM
  // decides the encoding of the line formats; XML declares its own). An XML
  // document whose element is not "Messages" must hold at least one message; an
  // empty or blank text is no document and raises.
  void LoadFromXMLText(std::string_view ABytes);
  // A ".json" file: the list's own (one file-form message object per line,
  // blank lines aside) or an exported message-set document ({"messageSet":
  // [...]}, wire-form messages). Every message names its "type". A message
  // whose member does not read as its field holds, or which could not go on
  // the wire as written (MessageHeaderFault), refuses the file with its place
  // ("message 2 (line 3)", message 2 of "messageSet") and the field; so
  // does a file of neither form. A blank file holds no messages.
  void LoadFromJSONText(std::string_view ABytes);
  std::vector<TSkippedLine> LoadFromBSDText(std::string_view ABytes, bool APreserveNewLines);
  std::vector<TSkippedLine> LoadFromIETFText(std::string_view ABytes, bool APreserveNewLines);
  void LoadFromTxtText(std::string_view ABytes);
  std::string ToXmlText() const;

private:
  std::vector<std::unique_ptr<TBaseSysLogMessage>> FCollection;
};
