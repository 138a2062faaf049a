/*
 * Runs the dialog that collects either an IPv4 address range or a host name with optional numbered
 * ids. The first show loads the stored settings into the controls. While the operator types,
 * OctetChanged and eventFilter move the focus between the address octets and share FMovedOnTo, the
 * index of the octet that the last automatic move entered, or -1. ValidateAndApply copies the
 * controls into the result fields, tries the entries on the same generator classes that hand out
 * names and addresses, and saves the settings once all checks pass.
 */
#include "manager/dialogs/generators/SetHost.h"
#include "manager/dialogs/generators/HostnameGenerator.h"
#include "manager/dialogs/generators/IPAddressGenerator.h"

#include "ui_SetHost.h"

#include "foundation/AsciiText.h"
#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "manager/services/QtText.h"

#include <QKeyEvent>
#include <QPushButton>

TfmSetHost::TfmSetHost(QWidget *owner, int languageId)
    : TfmBaseModalForm(owner), FForm(std::make_unique<Ui::TfmSetHost>()) {
  setObjectName(QStringLiteral("fmSetHost"));
  SetUpForm(*FForm);
  UseLanguage(languageId);

  connect(FForm->ckbAppendID, &QCheckBox::toggled, this, [this](bool checked) { EnableIDControls(checked); });
  // Three digits typed into an octet move the focus on to the next one (the last
  // octet keeps it).
  for (int i = 0; i < 7; ++i)
    connect(Octet(i), &QSpinBox::textChanged, this,
            [this, i](const QString &text) { OctetChanged(i, text); });
  for (int i = 0; i < 8; ++i)
    Octet(i)->installEventFilter(this);
}

TfmSetHost::~TfmSetHost() = default;

void TfmSetHost::Localize() {
  SetCaption(this, TSetHostRow::Caption, TEmptyRow::Plain);
  SetCaption(FForm->tsAddressRange, TSetHostRow::Caption, TEmptyRow::Plain);
  SetCaption(FForm->lbStartAddress, TSetHostRow::StartAddress, TEmptyRow::Plain);
  SetCaption(FForm->lbEndAddress, TSetHostRow::EndAddress, TEmptyRow::Plain);
  SetCaption(FForm->rbRandom, TSetHostRow::Random, TEmptyRow::Plain);
  SetCaption(FForm->rbSequential, TSetHostRow::Sequential, TEmptyRow::Plain);
  SetCaption(btnOK(), TSetHostRow::OK, TEmptyRow::Plain);
  SetCaption(btnCancel(), TSetHostRow::Cancel, TEmptyRow::Plain);
  SetCaption(gbModal(), TSetHostRow::Box, TEmptyRow::Plain);
  SetCaption(FForm->tsHostName, TSetHostRow::HostName, TEmptyRow::Plain);
  SetCaption(FForm->ckbAppendID, TSetHostRow::AppendID, TEmptyRow::Plain);
  SetCaption(FForm->lbStartFrom, TSetHostRow::StartFrom, TEmptyRow::Plain);
  SetCaption(FForm->lbEndAt, TSetHostRow::EndAt, TEmptyRow::Plain);
  SetCaption(FForm->ckbPad, TSetHostRow::PadIDs, TEmptyRow::Plain);
  // Has to follow the captions above, because the accessible name is read back from the tab's
  // text, without its mnemonic marker.
  FForm->ebHost->setAccessibleName(FForm->pcHost->tabText(HostNamePage).remove(QLatin1Char('&')));
}

bool TfmSetHost::IsHostName() const { return FForm->pcHost->currentIndex() == HostNamePage; }

// Indexes 0 to 3 are the start address and 4 to 7 the end address, first octet first. The focus
// moves and the key names in LoadSettings and SaveSettings depend on this order. The index is not
// checked, so callers must stay within 0 to 7.
QSpinBox *TfmSetHost::Octet(int index) const {
  QSpinBox *const octets[] = {FForm->neStartA, FForm->neStartB, FForm->neStartC, FForm->neStartD,
                              FForm->neEndA,   FForm->neEndB,   FForm->neEndC,   FForm->neEndD};
  return octets[index];
}

void TfmSetHost::OctetChanged(int index, const QString &text) {
  if (text.size() == 3 && !IsHostName()) {
    // Focus is read before EnterOctet takes it away. FMovedOnTo is set after the move, since
    // leaving this octet can make eventFilter clear it. The signal is connected for octets 0 to 6,
    // so index + 1 is at most 7.
    const bool typed = Octet(index)->hasFocus();
    EnterOctet(index + 1);
    if (typed)
      FMovedOnTo = index + 1;
  }
}

void TfmSetHost::EnterOctet(int index) {
  Octet(index)->setFocus(Qt::TabFocusReason);
  // With the old value selected, the next digit typed replaces it instead of adding to it.
  Octet(index)->selectAll();
}

// Makes a dot act as a step to the next octet. Typing 10. in the first octet moves on at the dot.
// Typing 192. has already moved on at the 2, so the dot arrives in the second octet with
// FMovedOnTo equal to 1 and is swallowed; without that note it would skip to the third.
bool TfmSetHost::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::FocusOut) {
    // Once the operator leaves the octet, a later dot there is a fresh request to move on.
    if (FMovedOnTo >= 0 && watched == Octet(FMovedOnTo))
      FMovedOnTo = -1;
    return TfmBaseModalForm::eventFilter(watched, event);
  }
  if (event->type() != QEvent::KeyPress)
    return TfmBaseModalForm::eventFilter(watched, event);
  int index = 0;
  while (index < 8 && watched != Octet(index))
    ++index;
  if (index == 8)
    return TfmBaseModalForm::eventFilter(watched, event);
  const auto *key = static_cast<QKeyEvent *>(event);
  if (key->text() != QLatin1String(".")) {
    // Other typed text ends the wait for a redundant dot, while a key without text, such as a
    // modifier pressed alone, leaves it pending. Returning false lets the spin box handle the key.
    if (!key->text().isEmpty())
      FMovedOnTo = -1;
    return false;
  }
  // Three digits have moved the focus on already; the last octet has no next.
  const bool movedOn = FMovedOnTo == index;
  FMovedOnTo = -1;
  if (!movedOn && index < 7)
    EnterOctet(index + 1);
  // The dot is consumed in the last octet too, so it does not reach the spin box.
  return true;
}

void TfmSetHost::showEvent(QShowEvent *event) {
  TfmBaseModalForm::showEvent(event);
  // Settings are loaded on the first show alone. The flag is set before loading, so a failed load
  // is not repeated when the window is shown again.
  if (!FShown) {
    FShown = true;
    // A store that cannot be read must not take the window down with it.
    try {
      FormShow();
    } catch (const std::exception &e) {
      ErrorText(e.what());
    }
  }
}

void TfmSetHost::FormShow() {
  LoadSettings();
  // Called directly because toggled fires on a change of state: a box that was unticked and stays
  // unticked after loading would not update the id controls.
  if (IsHostName())
    EnableIDControls(FForm->ckbAppendID->isChecked());
  else
    FForm->neStartA->setFocus();
}

void TfmSetHost::EnableIDControls(bool enabled) {
  for (QWidget *w : {static_cast<QWidget *>(FForm->lbStartFrom), static_cast<QWidget *>(FForm->lbEndAt),
                     static_cast<QWidget *>(FForm->neStartFrom), static_cast<QWidget *>(FForm->neEndAt),
                     static_cast<QWidget *>(FForm->ckbPad)})
    w->setEnabled(enabled);
  // Unticking discards the id range and padding, so ticking the box again does not bring the
  // earlier entries back.
  if (!enabled) {
    FForm->neStartFrom->setValue(0);
    FForm->neEndAt->setValue(0);
    FForm->ckbPad->setChecked(false);
  }
}

void TfmSetHost::LoadSettings() {
  const int page = TUtilities::GetIntegerFormKey(SettingsSection, "PageIndex");
  // A stored page index outside the existing tabs falls back to the address page.
  FForm->pcHost->setCurrentIndex(page >= 0 && page < FForm->pcHost->count() ? page : AddressPage);
  const char *const names[] = {"StartA", "StartB", "StartC", "StartD", "EndA", "EndB", "EndC", "EndD"};
  for (int i = 0; i < 8; ++i) {
    // Without the blocker a stored three-digit value such as 192 would run OctetChanged and move
    // the focus during loading.
    const QSignalBlocker quiet(Octet(i));
    Octet(i)->setValue(TUtilities::StrToIntDef(TUtilities::GetFormKey(SettingsSection, names[i]), 0));
  }
  // A missing or unreadable value counts as 1, which selects random order; any other number
  // selects sequential.
  if (TUtilities::StrToIntDef(TUtilities::GetFormKey(SettingsSection, "Random"), 1) == 1)
    FForm->rbRandom->setChecked(true);
  else
    FForm->rbSequential->setChecked(true);
  FForm->ebHost->setText(Q(TUtilities::GetFormKey(SettingsSection, "HostName")));
  if (TUtilities::GetFormKey(SettingsSection, "AppendID") == "T") {
    FForm->ckbAppendID->setChecked(true);
    FForm->neStartFrom->setValue(TUtilities::GetIntegerFormKey(SettingsSection, "AppendIDStart"));
    FForm->neEndAt->setValue(TUtilities::GetIntegerFormKey(SettingsSection, "AppendIDEnd"));
    FForm->ckbPad->setChecked(TUtilities::GetFormKey(SettingsSection, "Pad") == "T");
  }
}

void TfmSetHost::SaveSettings() {
  TUtilities::SetIntegerFormKey(SettingsSection, "PageIndex", FForm->pcHost->currentIndex());
  const char *const names[] = {"StartA", "StartB", "StartC", "StartD", "EndA", "EndB", "EndC", "EndD"};
  for (int i = 0; i < 8; ++i)
    TUtilities::SetFormKey(SettingsSection, names[i], std::to_string(Octet(i)->value()));
  TUtilities::SetFormKey(SettingsSection, "Random", FForm->rbRandom->isChecked() ? "1" : "0");
  // Stores the name as typed, not the checked form that ValidateAndApply puts into FHostName.
  TUtilities::SetFormKey(SettingsSection, "HostName", S(FForm->ebHost->text()));
  const bool append = FForm->ckbAppendID->isChecked();
  TUtilities::SetFormKey(SettingsSection, "AppendID", append ? "T" : "F");
  // With ids switched off, zeros replace any range saved earlier.
  TUtilities::SetIntegerFormKey(SettingsSection, "AppendIDStart", append ? FForm->neStartFrom->value() : 0);
  TUtilities::SetIntegerFormKey(SettingsSection, "AppendIDEnd", append ? FForm->neEndAt->value() : 0);
  TUtilities::SetFormKey(SettingsSection, "Pad", append && FForm->ckbPad->isChecked() ? "T" : "F");
}

// Returns false when an entry is refused. Result fields may already have been overwritten by then,
// so they are meaningful only after true. interpretText first commits text still being edited, so
// that value() returns what is on screen.
bool TfmSetHost::ValidateAndApply() {
  for (int i = 0; i < 8; ++i)
    Octet(i)->interpretText();
  FForm->neStartFrom->interpretText();
  FForm->neEndAt->interpretText();

  FStartIP = Format("%d.%d.%d.%d", FForm->neStartA->value(), FForm->neStartB->value(),
                    FForm->neStartC->value(), FForm->neStartD->value());
  FEndIP = Format("%d.%d.%d.%d", FForm->neEndA->value(), FForm->neEndB->value(), FForm->neEndC->value(),
                  FForm->neEndD->value());
  FRandom = FForm->rbRandom->isChecked();
  if (IsHostName() && FForm->ckbAppendID->isChecked()) {
    const int32_t first = FForm->neStartFrom->value();
    const int32_t last = FForm->neEndAt->value();
    // A zero must be stopped here: THostnameGenerator takes a 0 at either end as a request for the
    // bare name and would drop the ids without an error.
    if (first <= 0) {
      ErrorBox(TSetHostRow::StartAtLeastOne, "Start value must at least 1.");
      return false;
    }
    if (last <= 0) {
      ErrorBox(TSetHostRow::EndAtLeastOne, "End value must at least 1.");
      return false;
    }
    if (last < first) {
      ErrorBox(TSetHostRow::StartAfterEnd, "Start value must at less than or equal to end value.");
      return false;
    }
    FAppendID = true;
    FIDRangeStart = first;
    FIDRangeEnd = last;
    FPadID = FForm->ckbPad->isChecked();
  } else {
    FAppendID = false;
    // A 0 to 0 range makes the generator below return the base name alone, leaving id empty.
    FIDRangeStart = 0;
    FIDRangeEnd = 0;
    FPadID = false;
  }
  if (IsHostName()) {
    // The first row's host, the name trimmed as the messages' editors trim a
    // typed host and then the id, is taken as they take it, or refused as they
    // refuse it; the other rows' differ from it in the digits of their id alone.
    const std::string typed = TrimBlanks(S(FForm->ebHost->text()));
    THostnameGenerator names(typed, FIDRangeStart, FIDRangeEnd, FPadID);
    names.Next();
    // For web with ids 8 to 10 padded, the first name is web08 and id is 08. The whole name is
    // checked, then the last two characters are cut off again to leave the base name. This relies
    // on the accepted text still ending in the id.
    const std::string id = names.HostName().substr(typed.size());
    const std::optional<std::string> host = HeaderFieldEntry(
        Q(names.HostName()), THeaderField::Host, FForm->pcHost->tabText(HostNamePage), FHeaderKind);
    if (!host)
      return false;
    FHostName = host->substr(0, host->size() - id.size());
  } else {
    FHostName = S(FForm->ebHost->text());
    // A reversed address range is refused here, so that the dialog stays open
    // with the addresses as typed.
    try {
      // The temporary object is built for its constructor's checks. It passes false even when
      // random order is chosen, which avoids reseeding the shared random source.
      TIPAddressGenerator(FStartIP, FEndIP, false);
    } catch (const EReversedAddressRange &) {
      ErrorBox(TSetHostRow::ReversedRange, "Start address greater than end address");
      return false;
    } catch (const std::exception &e) {
      ErrorText(e.what());
      return false;
    }
  }
  // Reached after every check has passed, so refused entries leave the stored settings as they
  // were.
  SaveSettings();
  return true;
}
