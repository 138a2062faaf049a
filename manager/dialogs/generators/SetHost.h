#pragma once
// Asks Set Hosts which host fields to hand out: a range of IPv4 addresses, in
// order or at random (address page), or a host name with an optional id that
// counts through a range (host-name page). The page showing at OK decides the
// mode. A host name is refused as the messages' editors refuse a host. The last
// accepted settings are remembered per user and shown next time.
#include "manager/dialogs/BaseModalForm.h"
#include "model/SysLogMessage.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Ui {
class TfmSetHost;
}
class QSpinBox;

// String-table rows of the dialog.
enum class TSetHostRow {
  OK = 1,
  Cancel = 3,
  Box = 214,
  Caption = 277,
  StartAddress = 278,
  EndAddress = 279,
  Random = 280,
  Sequential = 281,
  HostName = 282,
  AppendID = 283,
  StartFrom = 284,
  EndAt = 285,
  PadIDs = 286,
  StartAtLeastOne = 287,
  EndAtLeastOne = 288,
  StartAfterEnd = 289,
  ReversedRange = 462,
};

class TfmSetHost : public TfmBaseModalForm {
  Q_OBJECT

public:
  TfmSetHost(QWidget *owner, int languageId);
  ~TfmSetHost() override;

  static constexpr const char *SettingsSection = "SetHost";
  static constexpr int AddressPage = 0;
  static constexpr int HostNamePage = 1;

  // The kind of message the hosts go into (IETF when they go into both): its
  // header rule decides which host names OK refuses. BSD until set.
  void SetHeaderKind(TSysLogMessageKind AKind) { FHeaderKind = AKind; }

  // The results, read after OK.
  const std::string &StartIP() const { return FStartIP; }
  const std::string &EndIP() const { return FEndIP; }
  bool Random() const { return FRandom; }
  // The base name: on the host-name page as the messages' editors take a typed
  // host (the name with its first id trimmed of blanks, less that id), on the
  // address page as typed.
  const std::string &HostName() const { return FHostName; }
  bool AppendID() const { return FAppendID; }
  // 0 and 0 when no id is appended.
  int32_t IDRangeStart() const { return FIDRangeStart; }
  int32_t IDRangeEnd() const { return FIDRangeEnd; }
  bool PadID() const { return FPadID; }
  // The host-name page is showing.
  bool IsHostName() const;

protected:
  bool ValidateAndApply() override;
  void Localize() override;
  void showEvent(QShowEvent *event) override;
  // "." in an octet moves on to the next one, so a typed address fills the
  // boxes in turn.
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void FormShow();
  void LoadSettings();
  void SaveSettings();
  void EnableIDControls(bool enabled);
  // The octet edits in the order the focus walks them.
  QSpinBox *Octet(int index) const;
  void OctetChanged(int index, const QString &text);
  // Moves the focus to an octet with its text selected, so typing replaces it.
  void EnterOctet(int index);

  std::unique_ptr<Ui::TfmSetHost> FForm;
  // The octet the focus moved into after three digits, until something is
  // typed there: the "." that follows those digits is already taken care of.
  int FMovedOnTo = -1;
  std::string FStartIP;
  std::string FEndIP;
  bool FRandom = false;
  std::string FHostName;
  bool FAppendID = false;
  int32_t FIDRangeStart = 0;
  int32_t FIDRangeEnd = 0;
  bool FPadID = false;
  TSysLogMessageKind FHeaderKind = TSysLogMessageKind::BSD;
  bool FShown = false;
};
