// The main window with a few messages of each kind and its start-up log lines.
#include "Screens.h"

#include "foundation/FileLogger.h"
#include "manager/app/MainWindow.h"
#include "manager/app/MessageGrid.h"

namespace {

// A few messages of each kind, so the grid shows its columns filled.
TSysLogMessageCollection SampleMessages() {
  TSysLogMessageCollection messages;
  auto add = [&messages](std::unique_ptr<TBaseSysLogMessage> message, const char *category) {
    message->SetCategory(category);
    messages.Add(std::move(message));
  };
  auto bsd = [](const char *wire) {
    auto message = std::make_unique<TBSDSysLogMessage>();
    message->SetEncodedMessage(wire);
    return message;
  };
  auto ietf = [](const char *wire) {
    auto message = std::make_unique<TIETFSysLogMessage>();
    message->SetEncodedMessage(wire);
    return message;
  };
  add(bsd("<38>Mar  4 05:06:07 10.0.0.10 sshd[4242]: Accepted publickey for admin from 10.0.0.77"), "Auth");
  add(bsd("<86>Mar  4 05:06:09 10.0.0.9 sudo[4250]: admin : TTY=pts/0 ; COMMAND=/usr/bin/systemctl"), "Auth");
  add(ietf("<165>1 2025-03-04T05:06:07.123+01:00 web01 nginx 4711 ACCESS [origin ip=\"10.0.0.1\"] "
           "GET /index.html 200"),
      "Web");
  add(ietf("<163>1 2025-03-04T05:07:00.000Z db01 postgres 812 - - connection limit reached"), "Database");
  auto text = std::make_unique<TBSDSysLogMessage>();
  text->SetMessageContent("CEF:0|Vendor|Product|1.0|100|Port scan detected|8|src=10.0.0.66");
  text->SetSendMessageOnly(true);
  add(std::move(text), "Raw");
  return messages;
}

std::unique_ptr<TfmMain> MainWindow(int language) {
  auto window = std::make_unique<TfmMain>();
  // The window sets the level from its (absent) settings file; the screens
  // keep the terminal to warnings.
  TFileLogger::SetFileLogLevel(LOG_WARN);
  window->SetLanguage(language);
  window->Grid().Model().ReplaceMessages(SampleMessages());
  // The log pane as the start-up leaves it.
  for (const char *line :
       {"Application Started. Version: 1.0.0.1",
        "Found application config file /var/lib/Velquist/Quendrel/Manager/QuestroConfig.xml.",
        "SysLog Service installed and running."})
    window->WriteLogLine(TFileLogger::FormatLine(LOG_INFO, line));
  return window;
}

TScreen Main("Main", [](int language) { return std::unique_ptr<QWidget>(MainWindow(language)); });

// Grouped by category, then by type, two messages selected in two groups.
TScreen MainGrouped("MainGrouped", [](int language) {
  std::unique_ptr<TfmMain> window = MainWindow(language);
  TMessageGrid &grid = window->Grid();
  grid.SetGroupColumns({TMessageGridModel::colCategory, TMessageGridModel::colMsgType});
  grid.SelectListIndexes({1, 2}, 2);
  return std::unique_ptr<QWidget>(std::move(window));
});

} // namespace
