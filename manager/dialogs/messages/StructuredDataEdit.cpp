/*
 * Edits an element as an ID text and a pair text, and turns them back into a TStructuredData on
 * OK. The constructor remembers both texts as opened; ValidateAndApply compares against them first
 * and accepts an unchanged element without parsing it. Otherwise ElementFromTexts parses into a
 * local element, its verdict selects the error message, and FStructuredData is replaced once the
 * wire check has passed too. The ID button and the mouse-over hint work on the fields alone.
 */
#include "manager/dialogs/messages/StructuredDataEdit.h"
#include "foundation/AsciiText.h"
#include "manager/services/QtText.h"

#include "ui_StructuredDataEdit.h"

#include "manager/dialogs/messages/INAStructuredDataIDSelect.h"

#include "foundation/Format.h"
#include "foundation/Utilities.h"

#include <QEvent>
#include <QPushButton>

namespace {

std::string Trimmed(const QLineEdit *edit) { return TrimBlanks(S(edit->text())); }

} // namespace

// The match is exact and case-sensitive, so "meta", a custom ID and an empty field get the general
// example.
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
    // Read back from the controls, not from the element, so that whatever a line edit does to a
    // text it is given does not count as a change.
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
  // Stays empty when the picker is cancelled, and the ID field then keeps its text.
  const std::string id = TrimBlanks(picker.StructuredDataID());
  if (!id.empty())
    FForm->ebID->setText(Q(id));
}

void TfmStructuredDataEdit::ebNameValueListMouseEnter() {
  // Worked out when the mouse enters, so the hint follows the ID now in the field.
  FForm->ebNameValueList->setToolTip(Q(PairHint(Trimmed(FForm->ebID))));
}

bool TfmStructuredDataEdit::eventFilter(QObject *watched, QEvent *event) {
  if (watched == FForm->ebNameValueList && event->type() == QEvent::Enter)
    ebNameValueListMouseEnter();
  return TfmBaseModalForm::eventFilter(watched, event);
}

bool TfmStructuredDataEdit::ValidateAndApply() {
  // A null FOpenedID marks a new element. Without that test its two empty fields would equal the
  // two unset texts, and OK would accept an element with no ID.
  const bool untouched = !FOpenedID.isNull() && FForm->ebID->text() == FOpenedID &&
                         FForm->ebNameValueList->text() == FOpenedPairs;
  if (untouched)
    return true;
  TStructuredData entered;
  const TStructuredDataCheck check =
      ElementFromTexts(S(FForm->ebID->text()), S(FForm->ebNameValueList->text()), entered);
  // Each refusal names what is at fault; the English texts stand when the row
  // is empty (a dialog without a language).
  auto refuse = [this, &check](const TStructuredDataFaultText &AText) {
    ErrorText(FormatRow(RowOr(AText.Row, AText.English).c_str(), check.Subject));
    return false;
  };
  using TKind = TStructuredDataCheck::TKind;
  switch (check.Kind) {
  case TKind::NoID:
    ErrorBox(TStructuredDataEditRow::NoID, "You must enter an ID.");
    return false;
  case TKind::NoPairs:
    ErrorBox(TStructuredDataEditRow::NoPairs, "You must enter at least one name-value pair.");
    return false;
  case TKind::BadID:
    return refuse(BadIDText);
  case TKind::BadName:
    return refuse(BadNameText);
  case TKind::NotAPair:
    return refuse(NotAPairText);
  case TKind::UnescapedQuote:
    return refuse(UnescapedQuoteText);
  case TKind::Unclosed:
    return refuse(UnclosedText);
  case TKind::Valid:
    break;
  }
  // The values are the element's only free text; the ID passed the SD-ID rule.
  if (!CheckWireText(entered.EncodedValue(), FForm->lbNameValuePairs->text()))
    return false;
  FStructuredData = entered;
  return true;
}
