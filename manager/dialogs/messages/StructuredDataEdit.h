#pragma once
// The structured-data editor: one RFC 5424 element as two texts, its SD-ID
// ("timeQuality", or name@enterprise-number for a custom one, which the search
// button can pick from the registered ones) and its parameters as
// name="value" pairs separated by blanks (StructuredDataText.h has the rules).
// Input that does not follow them is refused with the reason, never changed.
// After OK the caller reads StructuredData().
#include "manager/dialogs/BaseModalForm.h"

#include "manager/dialogs/messages/StructuredDataText.h"
#include "model/SyslogParts.h"

#include <memory>
#include <string>

namespace Ui {
class TfmStructuredDataEdit;
}

// The dialog's string-table rows.
enum class TStructuredDataEditRow {
  OK = 1,
  Cancel = 3,
  Caption = 331,
  Box = 331,
  NameValuePairs = 333,
  NoID = 334,
  NoPairs = 335,
  BadID = 384,
  BadName = 385,
  NotAPair = 386,
  UnescapedQuote = 387,
  Unclosed = 388,
};

// A fault of an ID or its parameters as the editor words it (the row's %s is
// the ID, name or pair at fault), with the English text for an empty row; the
// raw-text translator words the same faults the same way.
struct TStructuredDataFaultText {
  TStructuredDataEditRow Row;
  const char *English;
};
inline constexpr TStructuredDataFaultText BadIDText{
    TStructuredDataEditRow::BadID,
    "The ID %s is not valid: an SD-ID has 1 to 32 printable ASCII characters other than blank, =, ], \\ and "
    "\", and a custom ID ends in @ and an enterprise number."};
inline constexpr TStructuredDataFaultText BadNameText{TStructuredDataEditRow::BadName,
                                                      "The parameter name %s is not valid: a name has 1 to "
                                                      "32 printable ASCII characters other than blank, =, ], "
                                                      "\\ and \"."};
inline constexpr TStructuredDataFaultText NotAPairText{TStructuredDataEditRow::NotAPair,
                                                       "%s is not a name-value pair: write name=\"value\"."};
inline constexpr TStructuredDataFaultText UnescapedQuoteText{
    TStructuredDataEditRow::UnescapedQuote, "The value of %s holds a double quote that is not escaped: write "
                                            "\\\" for a double quote inside a value."};
inline constexpr TStructuredDataFaultText UnclosedText{TStructuredDataEditRow::Unclosed,
                                                       "The value of %s has no closing double quote."};

class TfmStructuredDataEdit : public TfmBaseModalForm {
  Q_OBJECT

public:
  // element may be null for a new one.
  TfmStructuredDataEdit(QWidget *owner, int languageId, const TStructuredData *element);
  ~TfmStructuredDataEdit() override;

  const TStructuredData &StructuredData() const { return FStructuredData; }

  // The example of the pair field for an SD-ID.
  static std::string PairHint(const std::string &id);

public slots:
  void ebIDButtonClick();
  void ebNameValueListMouseEnter();

protected:
  bool ValidateAndApply() override;
  void Localize() override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  std::unique_ptr<Ui::TfmStructuredDataEdit> FForm;
  TStructuredData FStructuredData;
  // The texts the element opened with: left as they are, the element is given
  // back as it came, even one whose names the editor would refuse.
  QString FOpenedID, FOpenedPairs;
};
