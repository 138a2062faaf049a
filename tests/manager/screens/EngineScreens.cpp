// The engine's windows: the configuration source chooser and editor, the
// receiver editor and IP entry, the batch manager, the busy box of a long
// request, and the pickers.
#include "Screens.h"

#include "FakeHttpServer.h"

#include "manager/dialogs/batches/BatchManager.h"
#include "manager/dialogs/engine/IPEntry.h"
#include "manager/dialogs/engine/ReceiverEdit.h"
#include "manager/dialogs/engine/SvcConfigSource.h"
#include "manager/dialogs/engine/VarnelConfigEdit.h"
#include "manager/dialogs/pickers/CategorySelect.h"
#include "manager/dialogs/pickers/CodeSelect.h"
#include "manager/dialogs/pickers/ProcessSettings.h"
#include "manager/dialogs/pickers/ReceiverSelect.h"
#include "manager/services/EndPointCall.h"
#include "manager/services/MyConfig.h"

#include "foundation/Utilities.h"
#include "model/BatchSettings.h"

#include <QProgressDialog>
#include <QTableView>

#include <filesystem>
#include <fstream>

namespace {

// Builds the engine's windows with sample data, each as a named screen whose function takes a
// language and hands back the window. Whatever a window reads when it opens, such as form keys, an
// exported file, the settings or a server's answer, is put in place before the window is made.
// SampleReceiver and SampleConfig supply the receivers, and the batch manager gets its list from a
// small local server that lives only as long as the function runs.
TSyslogReceiver SampleReceiver(const std::string &name, const std::string &host, uint16_t port,
                               TSysLogTransport transport) {
  TSyslogReceiver r;
  r.SetName(name);
  r.SetHost(host);
  r.SetPort(port);
  r.SetTransport(transport);
  return r;
}

// The three receivers use UDP, TLS and TCP with different options, so the editor's list shows rows
// that differ.
TSysLogSvcConfig SampleConfig() {
  TSysLogSvcConfig config;
  config.SetIP("0.0.0.0");
  config.SetPort(7200);
  config.SetOutboundQueueCountThreshold(500);
  config.SetOutboundQueueSecondsThreshold(5);
  config.AddReceiver(std::make_unique<TSyslogReceiver>(SampleReceiver("rsyslog", "10.1.0.20", 514, sltUDP)));
  TSyslogReceiver siem = SampleReceiver("SIEM TLS", "siem.example.net", 6514, sltTLSv1_2);
  siem.SetPersistentConnection(true);
  siem.SetForwardHeader("X-Forwarded-For:");
  // ForwardIPList gives access to the receiver's own list, so assigning to it changes the
  // receiver. This has to happen before the copy is added to the configuration below.
  siem.ForwardIPList() = {"192.0.2.10", "192.0.2.11"};
  config.AddReceiver(std::make_unique<TSyslogReceiver>(siem));
  TSyslogReceiver tcp = SampleReceiver("collector", "10.1.0.30", 601, sltTCP);
  tcp.SetNoDelimOnLast(true);
  config.AddReceiver(std::make_unique<TSyslogReceiver>(tcp));
  return config;
}

TScreen SvcConfigSource("SvcConfigSource",
                        [](int language) { return Window<TfmSvcConfigSource>(nullptr, language); });

TScreen VarnelConfigEdit("VarnelConfigEdit", [](int language) {
  // File mode on an exported configuration.
  const std::string file = (std::filesystem::temp_directory_path() / "quendrel-screens-engine.json").string();
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the window reads it.
  std::ofstream(file) << SampleConfig().AsJSONString();
  // The window is not given the file name as an argument; it finds the file through this key.
  TUtilities::SetFormKey(TfmVarnelConfigEdit::SettingsSection, "FileName", file);
  auto window = Window<TfmVarnelConfigEdit>(nullptr, false, "http://127.0.0.1", "", "", 7200, language);
  // Removed once the window exists, because the contents are loaded by then.
  std::filesystem::remove(file);
  window->resize(900, 560);
  return window;
});

TScreen ReceiverEdit("ReceiverEdit", [](int language) {
  TSyslogReceiver receiver = SampleReceiver("SIEM TLS", "siem.example.net", 6514, sltTLSv1_2);
  receiver.SetTCPDelimiter(sdlLineFeed);
  receiver.SetForwardHeader("X-Forwarded-For:");
  receiver.ForwardIPList() = {"192.0.2.10", "192.0.2.11"};
  return Window<TfmReceiverEdit>(nullptr, &receiver, language);
});

// A null receiver opens the editor for a new one, with nothing filled in.
TScreen ReceiverEditNew("ReceiverEdit-new",
                        [](int language) { return Window<TfmReceiverEdit>(nullptr, nullptr, language); });

TScreen IPEntry("IPEntry", [](int language) { return Window<TfmIPEntry>(nullptr, "192.0.2.10", language); });

TScreen BatchManager("BatchManager", [](int language) {
  TBatchSettingsList list;
  // Two batches with the same three receivers, one of them with a longer host name and a
  // five-digit port.
  for (const char *name : {"nightly firewall", "auth failures"}) {
    auto batch = std::make_unique<TBatchSettings>();
    batch->SetBatchName(name);
    batch->SetBatchRepeatInterval(60);
    batch->SetMsgCount(250);
    batch->SetBatchCreated(EncodeDateTime(2026, 12, 17, 7, 30, 0, 0));
    batch->AddReceiver(std::make_unique<TDestinationHost>("", "10.1.0.20", 514));
    batch->AddReceiver(std::make_unique<TDestinationHost>("", "siem.example.net", 6514));
    batch->AddReceiver(std::make_unique<TDestinationHost>("", "collector-02.example.net", 10514));
    list.AddSettings(std::move(batch));
  }
  const std::string body = list.AsJSONString();
  // The text is captured by value, and every request gets the same list whatever its path.
  TFakeHttpServer engine([body](const TFakeRequest &) {
    TFakeResponse response;
    response.Body = body;
    return response;
  });
  TQuestroConfig settings;
  // The server picks its port at run time, so it is saved into the settings before the window is
  // made, which looks up the engine there. Address and protocol keep the record's starting values.
  settings.Port = static_cast<uint16_t>(engine.Port());
  settings.SaveConfig();
  // The batches have to be fetched during construction, since the server is gone when this
  // function returns.
  auto window = std::make_unique<TfmBatchManager>(nullptr, language);
  // Selects the first batch, so the screen shows the window with a current row.
  window->findChild<QTableView *>("tvBatches")->selectRow(0);
  return std::unique_ptr<QWidget>(std::move(window));
});

// A request that runs long, over the main window; one that changes something
// says what Cancel leaves to the engine.
TScreen BusyBox("BusyBox", [](int language) {
  return TEndpointCall::MakeBusyBox(nullptr, "GET http://127.0.0.1:7200/Config", language);
});
// A POST may already have taken effect when the operator cancels, so this box carries an extra
// note, chosen by the verb and by what the request leaves behind.
TScreen BusyBoxSendTo("BusyBox-send-to", [](int language) {
  return TEndpointCall::MakeBusyBox(nullptr, "POST http://127.0.0.1:7200/MessageSet", language,
                                    TEndpointCall::CancelNote(TEndpointClient::TVerb::Post,
                                                              TEndpointCall::TAfterCancel::Messages,
                                                              language));
});

TScreen ProcessSettings("ProcessSettings", [](int language) {
  // The dialog takes only a language, so its sample values are passed through the form keys.
  TUtilities::SetFormKey(TfmProcessSettings::SettingsSection, "Process", "sshd");
  TUtilities::SetFormKey(TfmProcessSettings::SettingsSection, "ProcessID", "-1");
  return Window<TfmProcessSettings>(nullptr, language);
});

TScreen SeveritySelect("SeveritySelect",
                       [](int language) { return Window<TfmSeveritySelect>(nullptr, language); });
TScreen FacilitySelect("FacilitySelect",
                       [](int language) { return Window<TfmFacilitySelect>(nullptr, language); });
TScreen CategorySelect("CategorySelect",
                       [](int language) { return Window<TfmCategorySelect>(nullptr, language); });

TScreen ReceiverSelect("ReceiverSelect", [](int language) {
  // The lines are made with the dialog's own ReceiverLine, so they have the form it expects.
  const std::vector<std::string> lines = {
      TfmReceiverSelect::ReceiverLine("rsyslog", "10.1.0.20", 514),
      TfmReceiverSelect::ReceiverLine("SIEM TLS", "siem.example.net", 6514),
      TfmReceiverSelect::ReceiverLine("collector", "10.1.0.30", 601)};
  return Window<TfmReceiverSelect>(nullptr, lines, language);
});

} // namespace
