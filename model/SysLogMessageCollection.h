#pragma once
// The ordered, owning list of syslog messages (BSD and IETF side by side) that
// the manager's grid edits and a batch player replays, and the message files
// it reads and writes, chosen by extension in any letter case, the same for
// reading and writing: ".xml" (XML), ".bsd" and ".ietf" (one wire text per
// line), ".json" (one file-form object per line; an exported message set reads
// too) and plain text for anything else.
#include "model/OwningList.h"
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

// A text of a line file (".bsd", ".ietf", a text file) that the reader left
// out: the 1-based number of the line it began on, how many lines it spans
// (that line and its continuation lines) and why it did not read.
struct TSkippedLine {
  int Line = 0;
  std::string Reason;
  int Lines = 1;

  bool operator==(const TSkippedLine &) const = default;
};

// A text of a line file that the reader took, but that the message would not
// write back as it stands in the file: the line it began on, how many lines it
// spans, and the field (its JSON key, "priority" for the PRI) in which the
// message's own line first departs from the file's.
struct TChangedLine {
  int Line = 0;
  std::string Field;
  int Lines = 1;

  bool operator==(const TChangedLine &) const = default;
};

// What a load of a line file says about its lines: those left out and those
// read with a change. Every other line came into the list as it stands.
struct TLoadReport {
  std::vector<TSkippedLine> Skipped;
  std::vector<TChangedLine> Changed;

  bool Empty() const { return Skipped.empty() && Changed.empty(); }
};

// How many lines of the file the texts left out span together.
int SkippedLineCount(const std::vector<TSkippedLine> &ASkipped);
// How many lines the texts read with a change span together.
int ChangedLineCount(const std::vector<TChangedLine> &AChanged);

// How a message fares in a message file, whose form its extension chooses as
// SaveToFile does. The verdict is the form's own round trip: the message is
// written as the form writes it and read back by the form's reader, and
// MessageChange compares the two. So no limit of a form can change a message
// without the verdict saying so. Which kinds of message a form takes, and that a
// text file keeps a message's text alone, are the forms' own rules.
enum class TFileFit {
  Held,      // written; reads back as it is
  Changed,   // written; reads back with a field changed (the verdict names it)
  TextAlone, // a text file: written as its text alone, without its header
  Split,     // a text file: its text holds line breaks, each line reads back as a message
  OtherKind, // left out: the file holds only the other kind of message
  TextOnly,  // left out: a ".bsd" file holds no text-only message
  LineStart, // left out: a line of its text would read back as the start of a message
  Refused,   // left out: the form cannot write it, or its reader refuses what was written (the verdict says
             // why)
};
constexpr int FileFitCount = 8;

// Whether a message of this fit is written to the file at all.
constexpr bool IsWritten(TFileFit AFit) {
  return AFit == TFileFit::Held || AFit == TFileFit::Changed || AFit == TFileFit::TextAlone ||
         AFit == TFileFit::Split;
}

struct TFileVerdict {
  TFileFit Fit = TFileFit::Held;
  // Changed: the JSON key of the first field that reads back otherwise
  // (MessageChange: "category", "timeStamp", ...); Refused: why, in the words of
  // the form's writer or reader. Empty for the other fits.
  std::string Detail;

  bool operator==(const TFileVerdict &) const = default;
};

// A message of a saved list that the file does not hold as it is.
struct TMessageVerdict {
  int Index = 0; // in the list that was saved
  TFileVerdict Verdict;

  bool operator==(const TMessageVerdict &) const = default;
};

// What a writer did with a list: how many messages fared each way, and which.
struct TSavedMessages {
  std::array<int, FileFitCount> Counts{};
  // The records the file holds, as its reader reads them back: one per message
  // written, a text file one per line.
  int Records = 0;
  // Every message the file does not hold as it is, in list order.
  std::vector<TMessageVerdict> NotHeld;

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
  TSysLogMessageCollection(const TSysLogMessageCollection &ASource) = default;
  TSysLogMessageCollection &operator=(const TSysLogMessageCollection &ASource) = default;
  explicit TSysLogMessageCollection(const TSysLogMessageCollection *ASource);
  TSysLogMessageCollection(TSysLogMessageCollection &&) = default;
  TSysLogMessageCollection &operator=(TSysLogMessageCollection &&) = default;

  int Count() const { return FCollection.Count(); }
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
  // readers (".bsd", ".ietf", a text file) append every message that reads and
  // could go on the wire as read (MessageHeaderFault), and report the lines
  // they left out; the others report nothing. In ".bsd" and ".ietf" files a
  // line that begins with "<", one or more digits and ">" begins a message; any
  // other line (such as "<html>") continues the pending text. A text that does
  // not read as a message of the file's kind is left out with every line it
  // spans. Blank lines before the first message hold none. Every message taken
  // is written back in the file's form and compared with the text as read (its
  // continuation lines joined as APreserveNewLines asks): one that would not
  // come back the same is reported as read with a change, naming the field.
  TLoadReport LoadFromFile(const std::string &AFileName, bool APreserveNewLines);
  void LoadFromXMLFile(const std::string &AFileName);
  void LoadFromJSONFile(const std::string &AFileName);
  TLoadReport LoadFromBSDFile(const std::string &AFileName, bool APreserveNewLines);
  TLoadReport LoadFromIETFFile(const std::string &AFileName, bool APreserveNewLines);
  TLoadReport LoadFromTxtFile(const std::string &AFileName);

  // Every writer creates or replaces the whole file; the line formats are
  // UTF-8 without BOM with every line ending in CR LF. Each writes the messages
  // FitIn finds written in its form (held or changed, never left out) and says
  // how every message fared.
  TSavedMessages SaveToFile(const std::string &AFileName) const;
  TSavedMessages SaveToJSONFile(const std::string &AFileName) const;
  TSavedMessages SaveToXmlFile(const std::string &AFileName) const;
  TSavedMessages SaveToBSDFile(const std::string &AFileName) const;
  TSavedMessages SaveToIETFFile(const std::string &AFileName) const;
  TSavedMessages SaveToTxtFile(const std::string &AFileName) const;
  // The one rule of what each form holds: how AMessage fares in a file of this
  // name (".bsd" and the text files hold BSD messages, ".ietf" IETF messages;
  // a line form's reader reads back with the line breaks kept).
  static TFileVerdict FitIn(const std::string &AFileName, const TBaseSysLogMessage &AMessage);
  // The kind of message a line form holds (the text files BSD), or nothing for
  // ".json" and ".xml", which hold both.
  static std::optional<TSysLogMessageKind> KindSavedTo(const std::string &AFileName);

  // The same formats in memory. The readers take the file's bytes (any BOM
  // decides the encoding of the line formats; XML declares its own). An XML
  // document whose element is not "Messages" must hold at least one message; an
  // empty or blank text is no document and raises. Every attribute of an XML
  // message reads as what its field holds, and every message must be one that
  // could go on the wire as read (MessageHeaderFault), or the document raises
  // naming the message, its line and the field; a missing attribute keeps its
  // default, one the reader does not know is passed over.
  void LoadFromXMLText(std::string_view ABytes);
  // A ".json" file: the list's own (one file-form message object per line,
  // blank lines aside) or an exported message-set document ({"messageSet":
  // [...]}, wire-form messages). Every message names its "type". A message
  // whose member does not read as its field holds, or which could not go on
  // the wire as written (MessageHeaderFault), refuses the file with its place
  // ("message 2 (line 3)", message 2 of "messageSet") and the field; so
  // does a file of neither form. A blank file holds no messages.
  void LoadFromJSONText(std::string_view ABytes);
  TLoadReport LoadFromBSDText(std::string_view ABytes, bool APreserveNewLines);
  TLoadReport LoadFromIETFText(std::string_view ABytes, bool APreserveNewLines);
  TLoadReport LoadFromTxtText(std::string_view ABytes);
  std::string ToXmlText() const;

private:
  TOwningList<TBaseSysLogMessage> FCollection;
};
