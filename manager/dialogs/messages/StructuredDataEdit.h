#pragma once
// The structured-data editor: one RFC 5424 element as two texts, its SD-ID
// ("timeQuality", or name@enterprise-number for a custom one, which the search
// button can pick from the registered ones) and its parameters as
// name="value" pairs separated by blanks. After OK the caller reads
// StructuredData().
#include "manager/dialogs/BaseModalForm.h"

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
};

// The element an ID text and a pair text make, each trimmed: the SD-ID split at
// its first "@", the pairs split at blanks with their quotes removed. Runs of
// blanks between pairs add nothing. NoID for a blank ID; NoPairs when no pair
// is left or a pair has no name (text that is no name="value" pair).
enum class TStructuredDataCheck { Valid, NoID, NoPairs };
TStructuredDataCheck ElementFromTexts(const std::string &id, const std::string &pairs,
                                      TStructuredData &element);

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
  // The texts the element opened with: left as they are, the element is kept as
  // it came (the pair text cannot carry a double quote inside a value).
  QString FOpenedID, FOpenedPairs;
};
