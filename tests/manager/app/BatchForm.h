#pragma once
// For Create Batch Job tests against a real rsyslog: its listeners as the
// engine's receivers, the fields of the batch dialog a test fills in, a modal
// script that fills and accepts it, and the fields of one line rsyslog wrote
// ("tcp pri=.. ts=.. host=.. app=.. pid=.. msgid=.. sd=.. msg=..").
#include "foundation/AsciiText.h"
#include "manager/dialogs/batches/BatchSettings.h"

#include "foundation/Utilities.h"
#include "manager/services/QtText.h"
#include "model/SysLogSvcConfig.h"
#include "tests/support/TestPeers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace batchform {

struct TBatchForm {
  std::string Name;
  bool Repeat = false;
  int RepeatCount = 0;
  int RepeatSeconds = 0;
  int Pattern = 0; // 2: every message to every receiver
  bool Staged = false;
  QDateTime StartAt;
  bool Export = false;
};

// rsyslog's TCP and UDP listeners as the engine's receivers, by the texts a
// configuration holds: a host name and an address.
inline void AddReceivers(TSysLogSvcConfig &config, const peers::TRsyslog &rsyslog) {
  auto tcp = std::make_unique<TSyslogReceiver>();
  tcp->SetName("rsyslog-tcp");
  tcp->SetHost("localhost");
  tcp->SetPort(rsyslog.TcpPort());
  tcp->SetTransport(sltTCP);
  tcp->SetTCPDelimiter(sdlLineFeed);
  config.AddReceiver(std::move(tcp));
  auto udp = std::make_unique<TSyslogReceiver>();
  udp->SetName("rsyslog-udp");
  udp->SetHost("127.0.0.1");
  udp->SetPort(rsyslog.UdpPort());
  udp->SetTransport(sltUDP);
  config.AddReceiver(std::move(udp));
}

// Fills the dialog with every receiver checked and clicks OK.
inline void FillBatchDialog(QDialog &dialog, const TBatchForm &form) {
  dialog.findChild<QLineEdit *>("ebBatchName")->setText(Q(form.Name));
  auto *receivers = dialog.findChild<QListWidget *>("ckReceivers");
  for (int i = 0; i < receivers->count(); ++i)
    receivers->item(i)->setCheckState(Qt::Checked);
  dialog.findChild<QCheckBox *>("ckbBatchRepeat")->setChecked(form.Repeat);
  dialog.findChild<QSpinBox *>("neRepeatCount")->setValue(form.RepeatCount);
  dialog.findChild<QSpinBox *>("neRepeatInterval")->setValue(form.RepeatSeconds);
  dialog.findChild<QComboBox *>("cbReceiverSendPattern")->setCurrentIndex(form.Pattern);
  dialog.findChild<QTabWidget *>("pcBatchRepeat")
      ->setCurrentIndex(form.Staged ? TfmBatchSettings::StagedPage : TfmBatchSettings::RepeatPage);
  if (form.Staged) {
    dialog.findChild<QDateEdit *>("dtStartAtDate")->setDate(form.StartAt.date());
    dialog.findChild<QTimeEdit *>("dtStartAtTime")->setTime(form.StartAt.time());
  }
  dialog.findChild<QCheckBox *>("ckbBatchExport")->setChecked(form.Export);
  dialog.findChild<QPushButton *>("btnOK")->click();
}

// One received line's fields by name, "input" the listener's name.
inline std::map<std::string, std::string> Fields(const std::string &line) {
  std::map<std::string, std::string> out;
  const size_t msg = line.find(" msg=");
  out["input"] = line.substr(0, line.find(' '));
  out["msg"] = TrimBlanks(line.substr(msg + 5));
  for (const char *key : {"pri", "ts", "host", "app", "pid"}) {
    const std::string mark = std::string(" ") + key + "=";
    const size_t at = line.find(mark);
    if (at != std::string::npos && at < msg)
      out[key] = line.substr(at + mark.size(), line.find(' ', at + mark.size()) - at - mark.size());
  }
  return out;
}

// The lines holding a part.
inline size_t Count(const std::vector<std::string> &lines, const std::string &part) {
  return static_cast<size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string &l) { return l.find(part) != std::string::npos; }));
}

} // namespace batchform
