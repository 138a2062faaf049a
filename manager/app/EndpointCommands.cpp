/*
 * Turns the ribbon buttons and the receiver submenus into REST requests, and shows or logs what
 * comes of them. A query replaces FSvcCfg and then rebuilds the Send To and Export menus, whose
 * items carry either a receiver's index in that configuration or one of two negative tags.
 * SendMessageSet resolves such a tag against the same FSvcCfg, so configuration and menus must
 * change together. Each command runs inside Guarded, and those that contact the endpoint
 * themselves load its settings afresh first, so changed settings apply from the next command on.
 */
#include "manager/app/EndpointCommands.h"
#include "foundation/AsciiText.h"

#include "ui_MainWindow.h"

#include "manager/app/MainWindow.h"
#include "manager/app/MessageGrid.h"

#include "manager/dialogs/batches/BatchManager.h"
#include "manager/dialogs/engine/SvcConfigSource.h"
#include "manager/dialogs/engine/VarnelConfigEdit.h"
#include "manager/dialogs/pickers/ReceiverSelect.h"
#include "manager/services/AnswerService.h"
#include "manager/services/EndPointCall.h"
#include "manager/services/EndPointClient.h"
#include "manager/services/FileFilter.h"
#include "manager/services/HostFaultText.h"
#include "manager/services/JsonUtils.h"
#include "manager/services/MyConfig.h"
#include "manager/services/StringTable.h"

#include "foundation/FileLogger.h"
#include "foundation/Format.h"
#include "foundation/Utilities.h"
#include "foundation/platform/AtomicFile.h"
#include "manager/services/QtText.h"
#include "model/RecordText.h"
#include "model/SysLogMessage.h"

#include <QAction>
#include <QMenu>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace {

QString MenuText(const std::string &text) {
  // A receiver's name is shown as it is: "&" is no mnemonic.
  return Q(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

std::string Endpoint(const TQuestroConfig &settings) {
  return Format("%s:%d", settings.EndPoint(), static_cast<int>(settings.Port));
}

// The host:port of the engine's refusal of a destination that none of its
// receivers has ("Unknown destination HOST:PORT: no receiver has that host and
// port"): the receiver list shown is older than the engine's configuration.
std::optional<std::string> UnknownDestination(const std::string &responseText) {
  static constexpr std::string_view Start = "Unknown destination ";
  static constexpr std::string_view End = ": no receiver has that host and port";
  // The phrase may stand anywhere in the response, so the text around it does not matter. With
  // "Unknown destination logs:514: no receiver has that host and port" at the start, from is 20
  // and end is 28, which gives "logs:514". End begins with a colon and the words after it, so the
  // colon before the port does not end the match early.
  const size_t start = responseText.find(Start);
  if (start == std::string::npos)
    return std::nullopt;
  const size_t from = start + Start.size();
  const size_t end = responseText.find(End, from);
  if (end == std::string::npos)
    return std::nullopt;
  return responseText.substr(from, end - from);
}

} // namespace

TEndpointCommands::TEndpointCommands(TWindow window, QObject *parent)
    : QObject(parent), FWindow(std::move(window)) {
  // Before the first query there is nothing to send to.
  if (FWindow.SendTo)
    FWindow.SendTo->menuAction()->setVisible(false);
}

TEndpointCommands::~TEndpointCommands() = default;

// The callbacks keep a reference to the window. That holds because the commands object is created
// as the window's child and is deleted with it.
TEndpointCommands *TEndpointCommands::Install(TfmMain &window) {
  TWindow parts;
  parts.Window = &window;
  parts.SendTo = window.SendToMenu();
  parts.Export = window.ExportMenu();
  parts.BatchJob = window.Form().ppmiBatchJob;
  parts.LanguageID = [&window] { return window.LanguageID(); };
  parts.SelectedMessages = [&window] { return window.SelectedMessages(); };
  parts.SetEndpointStatus = [&window](const std::string &endpoint) { window.SetStatusEndpoint(endpoint); };
  auto *commands = new TEndpointCommands(std::move(parts), &window);

  Ui::TfmMain &form = window.Form();
  // Only the ribbon buttons are connected here. The items of Send To and Export do not exist yet;
  // BuildReceiverMenus connects each one as it creates it.
  window.ConnectCommand(form.btnConnect, [commands] { commands->btnConnectClick(); });
  window.ConnectCommand(form.btnReconfigure, [commands] { commands->btnReconfigureClick(); });
  window.ConnectCommand(form.btnQueryBatches, [commands] { commands->btnQueryBatchesClick(); });
  window.ConnectCommand(form.btnServiceSettings, [commands] { commands->btnServiceSettingsClick(); });
  return commands;
}

int TEndpointCommands::LanguageID() const {
  // A missing callback, or a language the string table does not know, falls back to language 1, so
  // Row is not asked for an unknown language.
  const int id = FWindow.LanguageID ? FWindow.LanguageID() : 1;
  return TStringTable::IsLanguage(id) ? id : 1;
}

std::string TEndpointCommands::Row(TEndpointCommandsRow n) const {
  return TStringTable::Row(LanguageID(), static_cast<int>(n));
}

void TEndpointCommands::ShowError(const std::string &text) const {
  TAnswerService::Current().ShowError(FWindow.Window, text);
}

TEndpointCall TEndpointCommands::Call() const { return TEndpointCall(FWindow.Window, LanguageID()); }

// A command that arrives while a request waits is dropped, not queued. Because this is the one
// place that catches, a command's code can throw at any step and rely on the steps after it not
// running.
void TEndpointCommands::Guarded(const std::function<void()> &command) const {
  // No command starts while a request waits for its answer.
  if (TEndpointCall::Waiting())
    return;
  try {
    command();
  } catch (const TRequestCancelled &) {
    // A dialog's opening read was cancelled: it did not open, and that was logged.
  } catch (const std::exception &e) {
    ShowError(FailureText(e, LanguageID()));
  }
}

// Works on clones, so the grid's own messages keep the send-to lists they had. Three messages and
// two destinations give a set of three entries, each listing both destinations.
TJSONObject TEndpointCommands::MessageSet(const std::vector<const TBaseSysLogMessage *> &messages,
                                          const std::vector<TDestinationHost> &destinations) {
  TJSONArray set;
  for (const TBaseSysLogMessage *message : messages) {
    std::unique_ptr<TBaseSysLogMessage> copy = message->Clone();
    // The clone brings along the message's earlier destinations; without this they would be sent
    // together with the chosen ones.
    copy->ClearSendTo();
    for (const TDestinationHost &destination : destinations)
      copy->AddSendTo(std::make_unique<TDestinationHost>(destination));
    set.Add(copy->ToJSONObject());
  }
  TJSONObject document;
  document.AddPair("messageSet", std::move(set));
  return document;
}

// ---------------------------------------------------------------- Query

void TEndpointCommands::btnConnectClick() {
  Guarded([this] { Query(false); });
}

// Fetches the configuration and puts it in place only after a 200 answer that could be read. A
// request without a body, another response code or unreadable JSON leaves FSvcCfg and both menus
// as they were.
void TEndpointCommands::Query(bool afterReconfigure) {
  TQuestroConfig settings;
  settings.LoadConfig();
  if (FWindow.SetEndpointStatus)
    FWindow.SetEndpointStatus(Endpoint(settings));
  LogInfo("Retrieving configuration info from service on %s", Endpoint(settings));
  TEndpointClient client(settings.EndPoint(), settings.Port, settings.UserName, settings.Password, "Config");
  // After a reconfigure the request goes through GetThroughRestart, which is handed the logging
  // function to use; the plain query logs once and gets once.
  const std::optional<std::string> body =
      Call().Run(client, TEndpointClient::TVerb::Get, [afterReconfigure](TEndpointClient &c) {
        const auto logGet = [](const TEndpointClient &request) { LogInfo("GET %s", request.FullURL()); };
        if (afterReconfigure)
          return TEndpointCall::GetThroughRestart(c, logGet);
        logGet(c);
        return c.Get();
      });
  // No body means the request did not run to an answer, so the response code is not looked at.
  if (!body)
    return;
  if (client.ResponseCode() != 200) {
    LogError("Error retreiving config. Error Code %d: %s", client.ResponseCode(), client.ResponseText());
    Call().ShowFailure(client);
    return;
  }
  // Read into a configuration of its own: an answer that cannot be applied
  // leaves the one from the last query in place.
  auto config = std::make_unique<TSysLogSvcConfig>();
  config->SetAsJSONString(*body);
  FSvcCfg = std::move(config);
  // The menus are rebuilt right after the swap because their items hold indexes into the receiver
  // list. Items left from the old configuration could point at a different receiver or past the
  // end of the new list.
  ClearReceiverMenus();
  BuildReceiverMenus();
  if (FWindow.BatchJob)
    FWindow.BatchJob->setVisible(true);
  LogInfo("Retrieved configuration info from service on %s", Endpoint(settings));
  LogConfiguration(*FSvcCfg);
}

void TEndpointCommands::LogConfiguration(const TSysLogSvcConfig &config) const {
  // Everything but the password.
  LogInfo("  REST Endpoint: %s:%d", config.IP(), static_cast<int>(config.Port()));
  LogInfo("  REST Protocol: %s", config.Protocol());
  LogInfo("  Log Level:    %s", TFileLogger::LogLevelToString(config.LogLevel()));
  const TSyslogReceiverList &receivers = config.Receivers();
  LogInfo("  Receiver Count: %d", receivers.Count());
  for (int i = 0; i < receivers.Count(); ++i) {
    const TSyslogReceiver &r = receivers[i];
    LogInfo("    Receiver[%d] Name = %s", i, r.Name());
    LogInfo("    Receiver[%d] Host = %s", i, r.Host());
    LogInfo("    Receiver[%d] Port = %d", i, static_cast<int>(r.Port()));
    LogInfo("    Receiver[%d] Transport = %s", i, TransportToString(r.Transport()));
    // The delimiter and connection settings describe a TCP stream, so they are left out for a UDP
    // receiver.
    if (r.Transport() != sltUDP) {
      LogInfo("    Receiver[%d] Delimiter = %s", i, DelimiterToString(r.TCPDelimiter()));
      LogInfo("    Receiver[%d] Persistent TCP Connection = %s", i,
              recordtext::BoolText(r.PersistentConnection()));
      LogInfo("    Receiver[%d] NoDelimOnLast = %s", i, recordtext::BoolText(r.NoDelimOnLast()));
    }
    // A blank header counts as no forwarding; the IP list is then not logged, even if it has
    // entries.
    if (IsBlank(r.ForwardHeader())) {
      LogInfo("    Receiver[%d] ForwardedHeader = None", i);
    } else {
      // The separator goes in front of every address but the first, so two entries a and b become
      // "a, b" with nothing trailing.
      std::string ips;
      for (const std::string &ip : r.ForwardIPList())
        ips += (ips.empty() ? "" : ", ") + ip;
      LogInfo("    Receiver[%d] ForwardedHeader = %s", i, r.ForwardHeader());
      LogInfo("    Receiver[%d] Forward IP List = %s", i, ips);
    }
  }
}

void TEndpointCommands::ClearReceiverMenus() {
  for (QMenu *menu : {FWindow.SendTo, FWindow.Export})
    if (menu) {
      // Clearing deletes the items the menu owns and their connections with them, so no old item
      // can still call SendMessageSet with an outdated index.
      menu->clear();
      menu->menuAction()->setVisible(false);
    }
}

// Expects empty menus: it only appends, so calling it without ClearReceiverMenus first would list
// the receivers twice.
void TEndpointCommands::BuildReceiverMenus() {
  if (!FSvcCfg)
    return;
  const TSyslogReceiverList &receivers = FSvcCfg->Receivers();
  for (QMenu *menu : {FWindow.SendTo, FWindow.Export}) {
    if (!menu)
      continue;
    const bool exportFlag = menu == FWindow.Export;
    // One function fills both menus, and the items differ only in exportFlag. The connected lambda
    // copies tag and exportFlag because it runs long after these locals are gone.
    auto add = [&](const QString &caption, int tag) {
      QAction *item = menu->addAction(caption);
      item->setData(tag);
      connect(item, &QAction::triggered, this, [this, tag, exportFlag] { SendMessageSet(tag, exportFlag); });
    };
    // The two general items use the negative tags, which cannot collide with a receiver's index,
    // since those start at 0.
    add(MenuText(Row(TEndpointCommandsRow::AllReceivers)), TagAllReceivers);
    add(MenuText(Row(TEndpointCommandsRow::SelectedReceivers)), TagSelectedReceivers);
    // The tag is the position in the receiver list. The first receiver, named Main on host logs
    // and port 514, shows as "Main (logs:514)" with tag 0.
    for (int i = 0; i < receivers.Count(); ++i)
      add(MenuText(Format("%s (%s:%d)", receivers[i].Name(), receivers[i].Host(),
                          static_cast<int>(receivers[i].Port()))),
          i);
    // Without receivers the two general items are still added, but the submenu stays hidden.
    menu->menuAction()->setVisible(receivers.Count() > 0);
  }
}

// ---------------------------------------------------------------- Send To, Export

std::optional<std::vector<std::string>> TEndpointCommands::SelectReceivers() {
  // Needs FSvcCfg to be set, which SendMessageSet checks before calling. An empty optional means
  // the picker was not accepted, which is different from an accepted picker that returns an empty
  // list.
  std::vector<std::string> lines;
  const TSyslogReceiverList &receivers = FSvcCfg->Receivers();
  for (int i = 0; i < receivers.Count(); ++i)
    lines.push_back(
        TfmReceiverSelect::ReceiverLine(receivers[i].Name(), receivers[i].Host(), receivers[i].Port()));
  TfmReceiverSelect picker(FWindow.Window, lines, LanguageID());
  if (picker.ShowModal() != QDialog::Accepted)
    return std::nullopt;
  return picker.SelectedHosts();
}

// Works in stages: the tag becomes host and port texts, the texts become destinations, and these
// are written into copies of the selected messages. Only the last stage differs, a file for Export
// and a POST for Send To, so both carry the same document.
void TEndpointCommands::SendMessageSet(int tag, bool exportFlag) {
  Guarded([&] {
    if (!FSvcCfg)
      return;
    TQuestroConfig settings;
    settings.LoadConfig();
    const std::vector<const TBaseSysLogMessage *> messages =
        FWindow.SelectedMessages ? FWindow.SelectedMessages() : std::vector<const TBaseSysLogMessage *>();
    // Checked before the receivers are worked out, so nobody has to choose receivers in the picker
    // only to learn that no message is selected.
    if (messages.empty()) {
      ShowError(Row(TEndpointCommandsRow::SelectMessage));
      return;
    }
    std::vector<std::string> texts;
    const TSyslogReceiverList &receivers = FSvcCfg->Receivers();
    // Each branch yields lines for ReadReceiverLine, in receiver list order for all receivers and
    // in the picker's order for chosen ones. An index outside the current list adds no line.
    if (tag == TagAllReceivers) {
      for (int i = 0; i < receivers.Count(); ++i)
        texts.push_back(Format("%s:%d", receivers[i].Host(), static_cast<int>(receivers[i].Port())));
    } else if (tag == TagSelectedReceivers) {
      auto chosen = SelectReceivers();
      if (!chosen)
        return;
      texts = std::move(*chosen);
    } else if (tag >= 0 && tag < receivers.Count()) {
      texts.push_back(Format("%s:%d", receivers[tag].Host(), static_cast<int>(receivers[tag].Port())));
    }
    std::vector<TDestinationHost> destinations;
    std::string leftOut;
    // The two kinds of failure are handled differently: a host fault drops that one receiver and
    // goes on, while any other exception ends the whole command before anything is sent or
    // written.
    for (const std::string &text : texts) {
      try {
        destinations.push_back(ReadReceiverLine(text));
      } catch (const EReceiverHostError &e) {
        // A receiver whose host the engine cannot address (one kept from an older
        // configuration) is left out; the others still get the messages.
        LogWarn("Receiver %s left out: %s", text, ReceiverHostFaultText(e.Fault()));
        // Collected one line per receiver, so that a single box after the loop names all that were
        // left out.
        leftOut += Format("\r\n%s: %s", text, HostFaultText(LanguageID(), e.Fault()));
      } catch (const std::exception &e) {
        // Nothing is sent: the operator hears why where they are looking.
        const std::string error =
            Format("Error Creating Destination Host for %s: %s", text, std::string(e.what()));
        LogError(error);
        ShowError(error);
        return;
      }
    }
    if (!leftOut.empty())
      ShowError(Row(TEndpointCommandsRow::ReceiversLeftOut) + leftOut);
    // Stops when there were receivers but none could be used. A list that was empty from the start
    // passes this test and goes on without destinations.
    if (destinations.empty() && !texts.empty())
      return;
    const TJSONObject document = MessageSet(messages, destinations);

    if (exportFlag) {
      TFileChoice choice;
      // The folder of the last export is offered again; when none is stored, the choice keeps its
      // own default folder.
      const std::string lastDir = TUtilities::GetFormKey("Main", "LastExportFileDir");
      if (!IsBlank(lastDir))
        choice.InitialDir = lastDir;
      choice.DefaultExt = "json";
      choice.Filter = FileFilter(LanguageID(), JsonFilter);
      const auto file = TAnswerService::Current().ChooseSaveFile(FWindow.Window, choice);
      if (!file)
        return;
      // Stored before the file is written, so the folder is remembered even if the write then
      // throws and ends in the error box.
      TUtilities::SetFormKey("Main", "LastExportFileDir",
                             std::filesystem::path(*file).parent_path().string());
      atomicfile::WriteFileAtomically(*file, IndentedJsonText(document), 0644);
      return;
    }

    TEndpointClient client(settings.EndPoint(), settings.Port, settings.UserName, settings.Password,
                           "MessageSet");
    LogInfo("POST %s", client.FullURL());
    // Built here instead of through Call(), because this request needs its own setting for what
    // follows a cancel.
    const TEndpointCall call(FWindow.Window, LanguageID(), TEndpointCall::TAfterCancel::Messages);
    if (!call.Post(client, document.ToJSON()))
      return;
    if (client.ResponseCode() == 200) {
      LogInfo("Posted %d message(s) to engine for distribution to %d host(s).",
              static_cast<int>(messages.size()), static_cast<int>(destinations.size()));
      return;
    }
    LogError("Error posting message set to %s. Error Code %d: %s", client.FullURL(), client.ResponseCode(),
             client.ResponseText());
    // This refusal means the menus are out of date, so it gets a text of its own that names the
    // receiver and points to Query. Every other failure falls through to the general box below.
    if (const std::optional<std::string> unknown = UnknownDestination(client.ResponseText())) {
      ShowError(FormatRow(
          TStringTable::RowOr(LanguageID(), static_cast<int>(TEndpointCommandsRow::UnknownDestination),
                              "the engine has no receiver %s; Query to refresh the receiver list")
              .c_str(),
          *unknown));
      return;
    }
    Call().ShowFailure(client);
  });
}

// ---------------------------------------------------------------- Reload, dialogs

void TEndpointCommands::btnReconfigureClick() {
  // Posts to the same Config resource that Query reads, with an empty body. FSvcCfg and the
  // receiver menus are not touched, so they show the former state until the next query.
  Guarded([this] {
    TQuestroConfig settings;
    settings.LoadConfig();
    LogInfo("Sending config reload command to endpoint on %s", Endpoint(settings));
    TEndpointClient client(settings.EndPoint(), settings.Port, settings.UserName, settings.Password,
                           "Config");
    LogInfo("POST %s", client.FullURL());
    // The order matters: the response code is read only once Post has reported an answer. A
    // request that was not completed and a successful one both end here without a box.
    if (!Call().Post(client, std::string()) || client.ResponseCode() == 200)
      return;
    LogError("Error reloading config. Error Code %d: %s", client.ResponseCode(), client.ResponseText());
    Call().ShowFailure(client);
  });
}

void TEndpointCommands::btnServiceSettingsClick() {
  Guarded([this] {
    // The inner block destroys the source dialog before the editor opens; only the choice it made
    // is kept.
    bool service = false;
    {
      TfmSvcConfigSource source(FWindow.Window, LanguageID());
      if (source.ShowModal() != QDialog::Accepted)
        return;
      service = source.Service();
    }
    TQuestroConfig settings;
    settings.LoadConfig();
    TfmVarnelConfigEdit editor(FWindow.Window, service, settings.EndPoint(), settings.UserName,
                               settings.Password, settings.Port, LanguageID());
    const int result = TAnswerService::Current().RunModal(editor);
    // Only an accepted edit of the service's own configuration calls for a new query, so that the
    // menus match what the engine now has. Query runs directly here, since this code is already
    // inside Guarded.
    if (service && result == QDialog::Accepted)
      Query(true);
  });
}

void TEndpointCommands::btnQueryBatchesClick() {
  Guarded([this] {
    // The manager gets only the window and the language, not the endpoint settings, and nothing
    // here depends on how it is closed.
    TfmBatchManager manager(FWindow.Window, LanguageID());
    manager.ShowModal();
  });
}
