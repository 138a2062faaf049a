/*
 * Turns one line of text into a syslog message and tells the operator why when that fails. OK
 * first checks the text for the wire, then TranslateText picks the message class and has it take
 * the line into FMessage. A parser exception ends in ValidateAndApply, where a structured-data
 * fault gets a worded reason and other standard exceptions a general one; both return false, so
 * the entry is not accepted.
 */
#include "manager/dialogs/messages/TextTranslator.h"
#include "foundation/AsciiText.h"
#include "manager/dialogs/messages/StructuredDataEdit.h"
#include "manager/services/QtText.h"
#include "model/StructuredDataReader.h"

#include "ui_TextTranslator.h"

#include "foundation/Format.h"
#include "foundation/Utilities.h"

#include <QPushButton>
#include <algorithm>
#include <exception>
#include <limits>

void TranslateText(const std::string &line, bool textOnly, std::unique_ptr<TBaseSysLogMessage> &message) {
  const std::string text = TrimBlanks(line);
  const size_t close = text.find('>');
  // In "<34>1 ..." the ">" is at 3, so the character at 4 decides, and the "1" there makes the
  // line IETF. Without a ">" the character at 0 decides.
  const size_t markAt = close == std::string::npos ? 0 : close + 1;
  // The bound matters for a line that ends at its first ">": markAt then equals the length, there
  // is no character to test, and the line is taken as BSD.
  const bool ietf = !textOnly && markAt < text.size() && text[markAt] == '1';
  if (ietf) {
    message = std::make_unique<TIETFSysLogMessage>();
    message->SetEncodedMessage(text);
    return;
  }
  message = std::make_unique<TBSDSysLogMessage>();
  if (textOnly) {
    message->SetSendMessageOnly(true);
    message->SetMessageContent(text);
  } else {
    message->SetEncodedMessage(text);
  }
}

TfmTextTranslator::TfmTextTranslator(QWidget *owner, int languageId, const std::string &text, bool textOnly)
    : TfmBaseModalForm(owner), FForm(std::make_unique<Ui::TfmTextTranslator>()), FTextOnly(textOnly) {
  setObjectName(QStringLiteral("fmTextTranslator"));
  SetUpForm(*FForm);
  UseLanguage(languageId);
  // A pasted line must never be cut at the edit's default 32767 characters.
  FForm->ebMsg->setMaxLength(std::numeric_limits<int>::max());
  // Follows the raised limit, since a line edit cuts a text it is given to the limit in force at
  // that moment.
  FForm->ebMsg->setText(Q(text));
}

TfmTextTranslator::~TfmTextTranslator() = default;

void TfmTextTranslator::Localize() {
  const auto how = TEmptyRow::Keep;
  SetCaption(this, TTextTranslatorRow::Caption, how);
  SetCaption(gbModal(), TTextTranslatorRow::Box, how);
  SetCaption(btnOK(), TTextTranslatorRow::OK, how);
  SetCaption(btnCancel(), TTextTranslatorRow::Cancel, how);
}

std::string TfmTextTranslator::StructuredDataReason(const TStructuredDataRead &ARead) const {
  using TKind = TStructuredDataRead::TKind;
  // The structured-data editor words the faults of an ID and its parameters.
  auto editorText = [&](const TStructuredDataFaultText &AText) {
    // The row's text is the format and Subject its argument; the temporary string lives until the
    // call has returned, so c_str() stays valid.
    return FormatRow(RowOr(AText.Row, AText.English).c_str(), ARead.Subject);
  };
  switch (ARead.Kind) {
  case TKind::Read:
    break;
  case TKind::NoOpen:
    return RowOr(TTextTranslatorRow::NoOpen, "It does not begin with [.");
  case TKind::NoID:
    return RowOr(TTextTranslatorRow::NoID, "It has no SD-ID.");
  case TKind::BadID:
    return editorText(BadIDText);
  case TKind::NotAPair:
    return editorText(NotAPairText);
  case TKind::BadName:
    return editorText(BadNameText);
  case TKind::UnescapedQuote:
    return editorText(UnescapedQuoteText);
  case TKind::Unclosed:
    return editorText(UnclosedText);
  case TKind::NotClosed:
    return RowOr(TTextTranslatorRow::NotClosed, "No ] closes it.");
  case TKind::TextAfter:
    return FormatRow(
        RowOr(TTextTranslatorRow::TextAfter, "It is followed by \"%s\", which is no element.").c_str(),
        ARead.Subject);
  }
  // Reached for Read and for a kind without a case; the caller's message then ends after its fixed
  // sentence.
  return {};
}

bool TfmTextTranslator::ValidateAndApply() {
  // The line goes on the wire (in text-only mode as it stands, otherwise as the
  // fields it is read into).
  if (!CheckWireText(S(FForm->ebMsg->text()), gbModal()->title()))
    return false;
  try {
    TranslateText(S(FForm->ebMsg->text()), FTextOnly, FMessage);
    return true;
  } catch (const EStructuredDataError &e) {
    // An Element below 1 is shown as 1, so the operator does not read of element 0.
    ErrorText(FormatRow(RowOr(TTextTranslatorRow::UnreadableStructuredData,
                              "Invalid message: element %d of its structured data does not read. %s")
                            .c_str(),
                        std::max(e.Read().Element, 1), StructuredDataReason(e.Read())));
    return false;
  } catch (const std::exception &) {
    ErrorBox(TTextTranslatorRow::InvalidMessage, "Invalid message!");
    return false;
  }
}
