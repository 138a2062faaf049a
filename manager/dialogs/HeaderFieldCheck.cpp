/*
 * Puts a header field's text to the model's rule for the given message kind and, on a fault, shows
 * one error box over the dialog and returns false.
 */
#include "manager/dialogs/HeaderFieldCheck.h"

#include "foundation/Format.h"
#include "manager/dialogs/BaseModalForm.h"
#include "manager/services/AnswerService.h"
#include "manager/services/QtText.h"
#include "manager/services/StringTable.h"
#include "model/MessageHeaderRules.h"

bool CheckHeaderField(TfmBaseModalForm &ADialog, const std::string &AText, QString AField,
                      TSysLogMessageKind AKind) {
  // The text is judged as passed; a caller that wants outer blanks ignored trims them first.
  const THeaderTextFault fault = HeaderTextFault(AText, AKind);
  if (fault == THeaderTextFault::None)
    return true;
  // The shortcut mark would show up in the message: "&Host" is named as "Host". AField is a copy,
  // so the caller's caption keeps its mark.
  AField.remove(QLatin1Char('&'));
  const std::string row =
      fault == THeaderTextFault::NotOneWord
          ? TStringTable::RowOr(ADialog.LanguageID(), static_cast<int>(THeaderFieldRow::NotOneWord),
                                "The field \"%s\" cannot hold a blank or a control character: it goes on "
                                "the wire as one word.")
          : TStringTable::RowOr(ADialog.LanguageID(), static_cast<int>(THeaderFieldRow::NotPrintableAscii),
                                "The field \"%s\" can hold only printable US-ASCII characters: an IETF "
                                "header carries no others.");
  // The row is the format string, so a translation needs the same single %s as the English
  // literal.
  TAnswerService::Current().ShowError(&ADialog, FormatRow(row.c_str(), S(AField)));
  return false;
}
