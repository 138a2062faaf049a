/*
 * Puts a ready-made JSON text into a read-only memo under a caption that names the object it
 * describes. The constructor does all the work, and since nothing can be entered, closing is the
 * only thing left to do.
 */
#include "manager/dialogs/batches/JsonPreview.h"

#include "ui_JsonPreview.h"

#include "foundation/Format.h"
#include "manager/services/QtText.h"
#include "manager/services/StringTable.h"

#include <QFontDatabase>
#include <QPushButton>

TfmJsonPreview::TfmJsonPreview(QWidget *owner, const std::string &objectName, const std::string &json,
                               int languageId)
    : TfmBaseModalForm(owner), FForm(std::make_unique<Ui::TfmJsonPreview>()) {
  setObjectName(QStringLiteral("fmJsonPreview"));
  SetUpForm(*FForm);
  // Set before the language is applied, because Localize asks to keep this text when the Close row
  // is empty.
  btnCancel()->setText(QStringLiteral("&Close"));
  UseLanguage(languageId);
  FForm->memJson->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FForm->memJson->setReadOnly(true);
  FForm->memJson->setPlainText(Q(json));
  // With nothing to accept, only the Cancel button, captioned as Close, stays.
  btnOK()->setVisible(false);

  // The caption takes the given language whatever it is; an id without rows
  // gives the English text.
  std::string caption = TStringTable::Row(languageId, static_cast<int>(TJsonPreviewRow::Caption));
  if (caption.empty())
    caption = "Json Preview";
  setWindowTitle(Q(Format("%s - %s", caption, objectName)));
}

void TfmJsonPreview::Localize() { SetCaption(btnCancel(), TJsonPreviewRow::Close, TEmptyRow::Keep); }

TfmJsonPreview::~TfmJsonPreview() = default;
