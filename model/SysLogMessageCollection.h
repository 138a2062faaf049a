#pragma once
// The ordered, owning list of syslog messages (BSD and IETF side by side) that
// the manager's grid edits and a batch player replays, and the message files
// it reads and writes, chosen by extension: ".xml" (XML), ".bsd" and ".ietf"
// (one wire text per line), ".json" (written one file-form object per line,
// read as plain text) and plain text for anything else.
#include "model/SysLogMessage.h"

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

// A line of a ".bsd" or ".ietf" file that the reader left out: its 1-based
// number (where the text that did not read began) and why.
struct TSkippedLine {
  int Line = 0;
  std::string Reason;

  bool operator==(const TSkippedLine &) const = default;
};

// The lines left out of a file, worded once for the operator: how many, and
// the first few with their reasons, each after ABreak (a line break for a box,
// "; " for a log line). Empty when none were.
std::string SkippedLinesText(const std::vector<TSkippedLine> &ASkipped, std::string_view ABreak = "\n");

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
  // lines they left out; the others return none. A line begins a message when
  // it begins as a message of the file's kind does (a PRI, then a month for
  // BSD or a version for IETF); any other line continues the pending text.
  // Blank lines before the first message hold none.
  std::vector<TSkippedLine> LoadFromFile(const std::string &AFileName, bool APreserveNewLines);
  void LoadFromXMLFile(const std::string &AFileName);
  std::vector<TSkippedLine> LoadFromBSDFile(const std::string &AFileName, bool APreserveNewLines);
  std::vector<TSkippedLine> LoadFromIETFFile(const std::string &AFileName, bool APreserveNewLines);
  void LoadFromTxtFile(const std::string &AFileName);

  // Every writer creates or replaces the whole file; the line formats are
  // UTF-8 without BOM with every line ending in CR LF.
  void SaveToFile(const std::string &AFileName) const;
  void SaveToJSONFile(const std::string &AFileName) const;
  void SaveToXmlFile(const std::string &AFileName) const;
  void SaveToBSDFile(const std::string &AFileName) const;
  void SaveToIETFFile(const std::string &AFileName) const;
  void SaveToTxtFile(const std::string &AFileName) const;
  // The one kind of message SaveToFile writes to a file of this name (".bsd" and
  // the text files BSD, ".ietf" IETF), or nothing where it writes every message
  // (".json", ".xml").
  static std::optional<TSysLogMessageKind> KindSavedTo(const std::string &AFileName);

  // The same formats in memory. The readers take the file's bytes (any BOM
  // decides the encoding of the line formats; XML declares its own). An XML
  // document whose element is not "Messages" must hold at least one message; an
  // empty or blank text is no document and raises.
  void LoadFromXMLText(std::string_view ABytes);
  std::vector<TSkippedLine> LoadFromBSDText(std::string_view ABytes, bool APreserveNewLines);
  std::vector<TSkippedLine> LoadFromIETFText(std::string_view ABytes, bool APreserveNewLines);
  void LoadFromTxtText(std::string_view ABytes);
  std::string ToXmlText() const;

private:
  std::vector<std::unique_ptr<TBaseSysLogMessage>> FCollection;
};
