/*
 * Gathers the settings of a replay batch from a form and turns them into the TReplayBatch that a
 * caller's function takes. The constructor lists the receivers and fills the fields from stored
 * form keys. Both OK and the JSON preview go through ApplyBatchSettings, which checks the entries
 * and rebuilds the batch settings from the widgets; OK alone then stores the fields and hands the
 * batch over. Each receiver's parsed host, port and fault travel as item data on its list row, so
 * the row's text is for display. Host names are looked up on pool threads, and their addresses
 * come back to the GUI thread to complete that text.
 */
#include "manager/dialogs/batches/BatchSettings.h"
#include "foundation/AsciiText.h"
#include "manager/services/QtText.h"

#include "ui_BatchSettings.h"

#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Utilities.h"
#include "foundation/platform/IpAddress.h"
#include "manager/dialogs/batches/JsonPreview.h"
#include "manager/services/HostFaultText.h"
#include "model/RecordText.h"

#include <QApplication>
#include <QGroupBox>
#include <QListWidgetItem>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Item data of a receiver: the configured host text and the port, or why its
// line does not read (empty when it does).
constexpr int HostRole = Qt::UserRole;
constexpr int PortRole = Qt::UserRole + 1;
constexpr int FaultRole = Qt::UserRole + 2;

} // namespace

// The order of the steps matters: Localize captions the preview button, so the button exists
// before UseLanguage, and the language is set before receivers are added because their fault texts
// are made with LanguageID().
TfmBatchSettings::TfmBatchSettings(QWidget *owner, const std::vector<std::string> &receiverLines,
                                   int languageId)
    : TfmBaseModalForm(owner), FForm(std::make_unique<Ui::TfmBatchSettings>()),
      FReplayBatch(std::make_unique<TReplayBatch>()) {
  setObjectName(QStringLiteral("fmBatchSettings"));
  SetUpForm(*FForm);

  FbtnJsonPreview = AddBarButton(QStringLiteral("&Preview Json"), QStringLiteral("btnJsonPreview"));
  connect(FbtnJsonPreview, &QPushButton::clicked, this, &TfmBatchSettings::btnJsonPreviewClick);
  UseLanguage(languageId);

  // Starting choices for the combo boxes. LoadSettings replaces the unit and the framing in every
  // case, but leaves the send pattern set here when the stored number is outside 0 to 2.
  FForm->cbBatchRepeatUnit->setCurrentIndex(WireValue(TBatchRepeatUnit::Days));
  FForm->cbReceiverSendPattern->setCurrentIndex(WireValue(TReceiverSendPattern::Sequential));
  FForm->cbFraming->setCurrentIndex(0);

  for (const auto &line : receiverLines)
    AddReceiverItem(line);
  // A single receiver is ticked in advance, even when its line did not read; ApplyBatchSettings
  // then refuses it with its fault text.
  if (FForm->ckReceivers->count() == 1)
    FForm->ckReceivers->item(0)->setCheckState(Qt::Checked);
  LoadSettings();
}

TfmBatchSettings::~TfmBatchSettings() = default;

// Some rows serve two widgets: Repeat captions both the check box and the tab, and RepeatEvery and
// Randomize are each used twice as well, so a changed row shows in both places.
void TfmBatchSettings::Localize() {
  SetCaption(this, TBatchSettingsRow::Caption, TEmptyRow::Keep);
  SetCaption(btnOK(), TBatchSettingsRow::OK, TEmptyRow::Keep);
  SetCaption(btnCancel(), TBatchSettingsRow::Cancel, TEmptyRow::Keep);
  SetCaption(gbModal(), TBatchSettingsRow::Box, TEmptyRow::Keep);
  SetCaption(FForm->lbBatchName, TBatchSettingsRow::Name, TEmptyRow::Keep);
  SetCaption(FForm->ckbBatchRepeat, TBatchSettingsRow::Repeat, TEmptyRow::Keep);
  SetCaption(FForm->lbRepeatCount, TBatchSettingsRow::RepeatCount, TEmptyRow::Keep);
  SetCaption(FForm->tsRepeat, TBatchSettingsRow::Repeat, TEmptyRow::Keep);
  SetCaption(FForm->lbRepeatEvery, TBatchSettingsRow::RepeatEvery, TEmptyRow::Keep);
  SetCaption(FForm->ckbBatchRepeatRandomize, TBatchSettingsRow::Randomize, TEmptyRow::Keep);
  SetCaption(FForm->tsBatchTime, TBatchSettingsRow::Staged, TEmptyRow::Keep);
  SetCaption(FForm->lbStartFrom, TBatchSettingsRow::StartFrom, TEmptyRow::Keep);
  SetCaption(FForm->lbRepeatEveryStaged, TBatchSettingsRow::RepeatEvery, TEmptyRow::Keep);
  SetCaption(FForm->ckbCronJob, TBatchSettingsRow::CronJob, TEmptyRow::Keep);
  SetCaption(FForm->gbMessageSendInterval, TBatchSettingsRow::MessageInterval, TEmptyRow::Keep);
  SetCaption(FForm->ckbMessageSendRandomize, TBatchSettingsRow::Randomize, TEmptyRow::Keep);
  SetCaption(FForm->ckbRandomizeMessageOrder, TBatchSettingsRow::MessageOrder, TEmptyRow::Keep);
  SetCaption(FForm->lbSyslogReceivers, TBatchSettingsRow::Receivers, TEmptyRow::Keep);
  SetCaption(FForm->lbReceiverSendPattern, TBatchSettingsRow::SendPattern, TEmptyRow::Keep);
  SetCaption(FForm->lbFraming, TBatchSettingsRow::Framing, TEmptyRow::Keep);
  SetCaption(FbtnJsonPreview, TBatchSettingsRow::JsonPreview, TEmptyRow::Keep);
}

// Gives the first IPv4 address of the host as dotted text, or an empty string when there is none.
// It runs on a pool thread, possibly after the dialog is gone, so it must not touch widgets or
// members.
std::string TfmBatchSettings::ResolveHostToIPv4(const std::string &host) {
  // Another numeric form than the plain dotted quad would show another address.
  if (const TReceiverHostFault fault = NumericHostFault(host); fault != TReceiverHostFault::None) {
    LogFatal("Host %s refused: %s", host, ReceiverHostFaultText(fault));
    return std::string();
  }
  // Asking for AF_INET alone is what makes the cast to sockaddr_in below valid and INET_ADDRSTRLEN
  // long enough. Naming one socket type keeps the resolver from listing the same address once per
  // type.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo *found = nullptr;
  const int code = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  // A failed lookup hands over no list, so this path returns without freeing one; each path after
  // it must reach freeaddrinfo.
  if (code != 0) {
    LogFatal("GetHostByName failed with error code %d: %s", code, ::gai_strerror(code));
    return std::string();
  }
  std::string result;
  if (found == nullptr || found->ai_addr == nullptr) {
    LogFatal("No IP Address found for host %s", host);
  } else {
    char text[INET_ADDRSTRLEN] = {};
    const auto *address = reinterpret_cast<const sockaddr_in *>(found->ai_addr);
    if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr)
      result = text;
  }
  ::freeaddrinfo(found);
  return result;
}

void TfmBatchSettings::AddReceiverItem(const std::string &line) {
  const size_t mark = line.find(ReceiverSeparator);
  const std::string name = line.substr(0, mark);
  const std::string address = mark == std::string::npos ? std::string() : line.substr(mark + 1);
  // The last colon divides host from port, so a host that holds colons itself stays whole:
  // "::1:514" gives "::1" and "514". Without a colon the whole address is the host and the port is
  // empty.
  const size_t colon = address.rfind(':');
  const std::string host = address.substr(0, colon);
  const std::string port = colon == std::string::npos ? std::string() : address.substr(colon + 1);
  // Captures copies, not references: the queued call below uses it after this method has returned.
  auto itemText = [name, host, port](const std::string &ip) {
    return Q(Format("%s (%s/%s):%s", name, host, ip, port));
  };
  // A receiver whose line does not read is listed as it came, and refused when
  // it is ticked at OK; its host is never looked up.
  std::string fault;
  TDestinationHost destination;
  // The pieces cut above serve the display only; this reading decides whether the receiver is
  // usable. When it throws, destination keeps its default host and port, and the fault text marks
  // the item.
  try {
    destination = ReadReceiverLine(address);
  } catch (const recordtext::EFieldValueError &e) {
    fault = ReceiverLineFaultText(LanguageID(), e);
  }
  // An address written as one needs no resolver.
  const bool isAddress = fault.empty() && IsIpAddressLiteral(host);
  // Giving the list as parent appends the item at once, which is why its row is the count less one
  // further down.
  auto *item = new QListWidgetItem(itemText(isAddress ? host : std::string()), FForm->ckReceivers);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Unchecked);
  item->setSizeHint(QSize(0, CheckListRowHeight));
  // The host is kept as configured and not as the looked-up address, so the batch does not depend
  // on the lookup having finished or succeeded.
  item->setData(HostRole, Q(destination.Host()));
  item->setData(PortRole, static_cast<int>(destination.Port()));
  item->setData(FaultRole, Q(fault));
  if (isAddress || !fault.empty())
    return;
  // A name may keep the resolver waiting for seconds: it is looked up on a pool
  // thread, and the item shows the address once it is known. The answer goes
  // through the application, which outlives the pool's work, to this window's
  // thread; one that comes once the dialog is gone finds no list and is dropped.
  QPointer<QListWidget> list(FForm->ckReceivers);
  // The row number can be checked against the count when the answer arrives, which an item pointer
  // could not. It names the right item only as long as rows are neither removed nor reordered.
  const int row = list->count() - 1;
  QThreadPool::globalInstance()->start([list, row, host, itemText] {
    const std::string ip = ResolveHostToIPv4(host);
    // The list pointer is tested inside the queued call, on the thread that also destroys the
    // widget, so the list cannot vanish between the test and the use.
    QMetaObject::invokeMethod(
        qApp,
        [list, row, ip, itemText] {
          if (list && row < list->count())
            list->item(row)->setText(itemText(ip));
        },
        Qt::QueuedConnection);
  });
}

// Fills the fields from the keys SaveSettings writes; the names must match there. Numbers that
// serve as an index are checked against their range first, since a stored value may not fit the
// form.
void TfmBatchSettings::LoadSettings() {
  // Only the exact text BoolText gives for true ticks a box; any other stored text leaves it
  // unticked.
  auto flag = [](const char *name) {
    return TUtilities::GetFormKey(SettingsSection, name) == recordtext::BoolText(true);
  };
  auto number = [](const char *name, int def) {
    return TUtilities::StrToIntDef(TUtilities::GetFormKey(SettingsSection, name), def);
  };
  FForm->ckbBatchRepeat->setChecked(flag("BatchRepeat"));
  FForm->neRepeatInterval->setValue(number("RepeatInterval", 0));
  FForm->ckbBatchRepeatRandomize->setChecked(flag("BatchRepeatRandomize"));
  FForm->ckbRandomizeMessageOrder->setChecked(flag("RandomizeMessageOrder"));
  const int pattern = number("ReceiverSendPattern", 0);
  if (pattern >= 0 && pattern <= 2)
    FForm->cbReceiverSendPattern->setCurrentIndex(pattern);
  FForm->neMessageSendInterval->setValue(number("MessageSendInterval", 0));
  FForm->ckbMessageSendRandomize->setChecked(flag("MessageSendRandomize"));
  const int tab = number("RepeatTab", 0);
  // A stored page number the tab control does not have falls back to RepeatPage.
  FForm->pcBatchRepeat->setCurrentIndex(tab >= 0 && tab < FForm->pcBatchRepeat->count() ? tab : RepeatPage);

  // With the default of 0 for year, month and day the date is invalid, so a start that was never
  // stored leads to the present moment below.
  const QDate date(number("StartYear", 0), number("StartMonth", 0), number("StartDay", 0));
  const int hour = number("StartHour", 0);
  const int minute = number("StartMinute", 0);
  // Only hour and minute are stored, so a start saved as 14:30:25 comes back as 14:30:00.
  if (date.isValid() && QTime::isValid(hour, minute, 0)) {
    FForm->dtStartAtDate->setDate(date);
    FForm->dtStartAtTime->setTime(QTime(hour, minute, 0));
  } else {
    const QDateTime now = QDateTime::currentDateTime();
    FForm->dtStartAtDate->setDate(now.date());
    FForm->dtStartAtTime->setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
  }
  FForm->neDayRepeat->setValue(number("DayRepeat", 1));
  const int unit = number("RepeatUnit", 2);
  // A unit outside 0 to 2 becomes 2: a stored 5 selects index 2, while a stored 0 is kept.
  FForm->cbBatchRepeatUnit->setCurrentIndex(unit >= 0 && unit <= 2 ? unit : 2);
  FForm->neRepeatCount->setValue(number("RepeatCount", 0));
  const int framing = number("Framing", 0);
  FForm->cbFraming->setCurrentIndex(framing >= 0 && framing <= 1 ? framing : 0);
}

// Stores the fields for the next opening. The batch name and the ticked receivers are not among
// the keys.
void TfmBatchSettings::SaveSettings() {
  auto set = [](const char *name, const std::string &value) {
    TUtilities::SetFormKey(SettingsSection, name, value);
  };
  auto flag = [](bool value) { return std::string(recordtext::BoolText(value)); };
  set("BatchRepeat", flag(FForm->ckbBatchRepeat->isChecked()));
  set("RepeatInterval", std::to_string(FForm->neRepeatInterval->value()));
  set("BatchRepeatRandomize", flag(FForm->ckbBatchRepeatRandomize->isChecked()));
  set("RandomizeMessageOrder", flag(FForm->ckbRandomizeMessageOrder->isChecked()));
  set("ReceiverSendPattern", std::to_string(FForm->cbReceiverSendPattern->currentIndex()));
  set("MessageSendInterval", std::to_string(FForm->neMessageSendInterval->value()));
  set("MessageSendRandomize", flag(FForm->ckbMessageSendRandomize->isChecked()));
  set("RepeatTab", std::to_string(FForm->pcBatchRepeat->currentIndex()));
  // The start and day-repeat keys are written only while the staged page is showing; OK on the
  // other page leaves the start stored earlier as it was.
  if (FForm->pcBatchRepeat->currentIndex() == StagedPage) {
    const QDate date = FForm->dtStartAtDate->date();
    const QTime time = FForm->dtStartAtTime->time();
    set("StartYear", std::to_string(date.year()));
    set("StartMonth", std::to_string(date.month()));
    set("StartDay", std::to_string(date.day()));
    set("StartHour", std::to_string(time.hour()));
    set("StartMinute", std::to_string(time.minute()));
    set("DayRepeat", std::to_string(FForm->neDayRepeat->value()));
    set("RepeatUnit", std::to_string(FForm->cbBatchRepeatUnit->currentIndex()));
  }
  set("RepeatCount", std::to_string(FForm->neRepeatCount->value()));
  set("Framing", std::to_string(FForm->cbFraming->currentIndex()));
}

// Stops at the first fault with a message and returns false before the batch settings are touched.
// The order is name, then at least one tick, then the faults of the ticked receivers.
bool TfmBatchSettings::ApplyBatchSettings() {
  // Enter or a shortcut can lead here while a field still has the focus and holds unfinished text;
  // this settles the text into a value before the values are read. The casts give the number and
  // date edits one common type for the list.
  for (QAbstractSpinBox *edit : {static_cast<QAbstractSpinBox *>(FForm->neRepeatCount),
                                 static_cast<QAbstractSpinBox *>(FForm->neRepeatInterval),
                                 static_cast<QAbstractSpinBox *>(FForm->neDayRepeat),
                                 static_cast<QAbstractSpinBox *>(FForm->neMessageSendInterval),
                                 static_cast<QAbstractSpinBox *>(FForm->dtStartAtDate),
                                 static_cast<QAbstractSpinBox *>(FForm->dtStartAtTime)})
    edit->interpretText();

  const std::string name = S(FForm->ebBatchName->text());
  if (IsBlank(name)) {
    ErrorBox(TBatchSettingsRow::NoName, "You must enter a batch name.");
    return false;
  }
  bool anyReceiver = false;
  for (int i = 0; i < FForm->ckReceivers->count(); ++i)
    anyReceiver = anyReceiver || FForm->ckReceivers->item(i)->checkState() == Qt::Checked;
  if (!anyReceiver) {
    ErrorBox(TBatchSettingsRow::NoReceiver, "You must select a Syslog receiver.");
    return false;
  }
  // Only ticked receivers are held to their fault, so one unreadable line does not block a batch
  // that leaves it out.
  for (int i = 0; i < FForm->ckReceivers->count(); ++i) {
    const QListWidgetItem *item = FForm->ckReceivers->item(i);
    const QString fault = item->data(FaultRole).toString();
    if (item->checkState() == Qt::Checked && !fault.isEmpty()) {
      ErrorText(Format("%s: %s", S(item->text()), S(fault)));
      return false;
    }
  }

  // Fresh settings every time: nothing an earlier preview on the other page set
  // may reach the batch that is sent.
  TBatchSettings &settings = FReplayBatch->Settings();
  settings = TBatchSettings();
  settings.SetBatchName(name);
  // Without repeat the interval is -1, and both pages below set an interval only when repeat is
  // ticked, so a 3 left in the edit does not replace it.
  const bool repeat = FForm->ckbBatchRepeat->isChecked();
  if (!repeat)
    settings.SetBatchRepeatInterval(-1);
  // The page showing decides which fields count. The staged page supplies the interval with its
  // unit and a start time; the other page leaves unit and start time as a new TBatchSettings has
  // them.
  if (FForm->pcBatchRepeat->currentIndex() == StagedPage) {
    if (repeat) {
      settings.SetBatchRepeatInterval(FForm->neDayRepeat->value());
      settings.SetBatchRepeatUnit(FForm->cbBatchRepeatUnit->currentIndex());
      settings.SetBatchRepeatCount(FForm->neRepeatCount->value());
    }
    const QDate date = FForm->dtStartAtDate->date();
    const QTime time = FForm->dtStartAtTime->time();
    settings.SetBatchStartTime(
        EncodeDateTime(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(), 0));
    settings.SetCronJob(FForm->ckbCronJob->isChecked());
  } else {
    if (repeat) {
      settings.SetBatchRepeatInterval(FForm->neRepeatInterval->value());
      settings.SetBatchRepeatCount(FForm->neRepeatCount->value());
    }
    // A cron tick left on the form does not count unless the staged page is showing.
    settings.SetCronJob(false);
  }
  settings.SetRandomizeBatchRepeatInterval(FForm->ckbBatchRepeatRandomize->isChecked());
  settings.SetMessageInterval(FForm->neMessageSendInterval->value());
  settings.SetRandomizeMessageInterval(FForm->ckbMessageSendRandomize->isChecked());
  settings.SetRandomizeMessageOrder(FForm->ckbRandomizeMessageOrder->isChecked());
  settings.SetFraming(FForm->cbFraming->currentIndex());

  settings.ClearReceivers();
  // No ticked item has a fault by now, so host and port are the ones ReadReceiverLine gave.
  // Receivers are added in list order.
  for (int i = 0; i < FForm->ckReceivers->count(); ++i) {
    const QListWidgetItem *item = FForm->ckReceivers->item(i);
    if (item->checkState() != Qt::Checked)
      continue;
    const std::string host = S(item->data(HostRole).toString());
    const auto port = static_cast<uint16_t>(item->data(PortRole).toInt());
    settings.AddReceiver(std::make_unique<TDestinationHost>("", host, port));
  }
  settings.SetReceiverSendPattern(FForm->cbReceiverSendPattern->currentIndex());
  return true;
}

// The fields are stored before the taker is asked, so they are kept even when it refuses the
// batch. Without a taker the result is true.
bool TfmBatchSettings::ValidateAndApply() {
  if (!ApplyBatchSettings())
    return false;
  FExportToFile = FForm->ckbBatchExport->isChecked();
  SaveSettings();
  return !FTaker || FTaker(*FReplayBatch, FExportToFile);
}

// The preview passes the same checks as OK and overwrites the same batch settings, but stores no
// fields and calls no taker; a later OK builds the settings anew.
void TfmBatchSettings::btnJsonPreviewClick() {
  if (!ApplyBatchSettings())
    return;
  TfmJsonPreview preview(nullptr, S(windowTitle()), FReplayBatch->Settings().ToJSONObject().Format(2),
                         FLanguageID);
  preview.ShowModal();
}
