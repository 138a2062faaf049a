#include "manager/dialogs/messages/StructuredDataEdit.h"

#include "ui_StructuredDataEdit.h"

#include "manager/dialogs/messages/INAStructuredDataIDSelect.h"

#include "foundation/Utilities.h"

#include <QEvent>
#include <QPushButton>

namespace {

QString Q(const std::string &text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Trimmed(const QLineEdit *edit) { return TUtilities::Trim(edit->text().toStdString()); }

} // namespace

TStructuredDataCheck ElementFromTexts(const std::string &id, const std::string &pairs,
                                      TStructuredData &element) {
  const std::string idText = TUtilities::Trim(id);
  if (idText.empty())
    return TStructuredDataCheck::NoID;
  element.Clear();
  element.SetID(idText);
  element.SetNameValueList(TUtilities::Trim(pairs));
  // Two blanks in a row read as an empty pair, which would go on the wire as
  // ="" : such pairs carry nothing and are dropped.
  TStructuredData read(element);
  element.Clear();
  element.SetID(idText);
  bool nameless = false;
  for (int i = 0; i < read.Count(); ++i) {
    const std::string &name = read.GetParamName(i);
    const std::string &value = read.GetParamValue(i);
    if (name.empty() && value.empty())
      continue;
    nameless = nameless || name.empty();
    element.AddDataPair(name, value);
  }
  return element.Count() == 0 || nameless ? TStructuredDataCheck::NoPairs : TStructuredDataCheck::Valid;
}

std::string TfmStructuredDataEdit::PairHint(const std::string &id) {
  if (id == "timeQuality")
    return R"(Example: tzKnown="1" isSynced="1" syncAccuracy="60000000")";
  if (id == "origin")
    return R"(Example: ip="192.0.2.1" ip="192.0.2.129")";
  return R"(Example: Name1="Value1" name2="Value2")";
}

TfmStructuredDataEdit::TfmStructuredDataEdit(QWidget *owner, int languageId, const TStructuredData *element)
    : TfmBaseModalForm(owner), FForm(std::make_unique<Ui::TfmStructuredDataEdit>()),
      FStructuredData(element) {
  setObjectName(QStringLiteral("fmStructuredDataEdit"));
  SetUpForm(*FForm);
  UseLanguage(languageId);
  if (element) {
    FForm->ebID->setText(Q(element->ID()));
    FForm->ebNameValueList->setText(Q(element->NameValueList()));
    FOpenedID = FForm->ebID->text();
    FOpenedPairs = FForm->ebNameValueList->text();
  }
  connect(FForm->btnIDSelect, &QToolButton::clicked, this, &TfmStructuredDataEdit::ebIDButtonClick);
  FForm->ebNameValueList->installEventFilter(this);
}

TfmStructuredDataEdit::~TfmStructuredDataEdit() = default;

void TfmStructuredDataEdit::Localize() {
  const auto how = TEmptyRow::Keep;
  SetCaption(this, TStructuredDataEditRow::Caption, how);
  SetCaption(gbModal(), TStructuredDataEditRow::Box, how);
  SetCaption(btnOK(), TStructuredDataEditRow::OK, how);
  SetCaption(btnCancel(), TStructuredDataEditRow::Cancel, how);
  SetCaption(FForm->lbNameValuePairs, TStructuredDataEditRow::NameValuePairs, how);
}

void TfmStructuredDataEdit::ebIDButtonClick() {
  TfmINAStructuredDataIDSelect picker(this, FLanguageID);
  picker.ShowModal();
  const std::string id = TUtilities::Trim(picker.StructuredDataID());
  if (!id.empty())
    FForm->ebID->setText(Q(id));
}

void TfmStructuredDataEdit::ebNameValueListMouseEnter() {
  FForm->ebNameValueList->setToolTip(Q(PairHint(Trimmed(FForm->ebID))));
}

bool TfmStructuredDataEdit::eventFilter(QObject *watched, QEvent *event) {
  if (watched == FForm->ebNameValueList && event->type() == QEvent::Enter)
    ebNameValueListMouseEnter();
  return TfmBaseModalForm::eventFilter(watched, event);
}

bool TfmStructuredDataEdit::ValidateAndApply() {
  const bool untouched = !FOpenedID.isNull() && FForm->ebID->text() == FOpenedID &&
                         FForm->ebNameValueList->text() == FOpenedPairs;
  TStructuredData entered;
  switch (ElementFromTexts(FForm->ebID->text().toStdString(), FForm->ebNameValueList->text().toStdString(),
                           entered)) {
  case TStructuredDataCheck::NoID:
    ErrorBox(TStructuredDataEditRow::NoID, "You must enter an ID.");
    return false;
  case TStructuredDataCheck::NoPairs:
    ErrorBox(TStructuredDataEditRow::NoPairs, "You must enter at least one name-value pair.");
    return false;
  case TStructuredDataCheck::Valid:
    break;
  }
  if (!untouched)
    FStructuredData = entered;
  return true;
}
