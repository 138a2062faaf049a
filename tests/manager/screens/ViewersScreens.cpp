// The log viewer (over a stand-in engine that answers with a sample log) and the
// guide window on the guide beside the executable.
#include "FakeHttpServer.h"
#include "Screens.h"

#include "manager/app/MainWindow.h"
#include "manager/dialogs/viewers/HelpGuide.h"
#include "manager/dialogs/viewers/LogViewer.h"

#include "foundation/Format.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <memory>

namespace {

// Renders the log viewer against a local HTTP server that sends the same generated log for any
// request, and the guide window on the path TfmMain names. The lifetime of the server is what
// separates the two viewer screens: one server is static and outlives its maker, the other is
// destroyed before the window is handed back.
std::string SampleLog() {
  const char *texts[] = {"Quendrel Service Starting",
                         "Log Level: DEBUG",
                         "REST Endpoint Listening On http://0.0.0.0:7200",
                         "Batch \"night run\" Loaded With 120 Messages",
                         "TCP Receiver 127.0.0.1:514 Connected",
                         "Sent 120 Messages To 127.0.0.1:514 In 0.02 Seconds",
                         "GET /Config",
                         "PUT /MessageSet 4 Messages"};
  std::string log;
  // For i = 5 the line reads 08:10:35.185 [0x00005259] ERROR with texts[5]. Seconds wrap at 60, so
  // the lines are not in strict time order.
  for (int i = 0; i < 60; ++i)
    log +=
        Format("2026-Dec-17 08:%.2d:%.2d.%.3d [0x%.8X] %s - %s\r\n", 10 + i / 30, (i * 7) % 60,
               (i * 37) % 1000, 0x5257 + i % 3, i % 11 == 5 ? "ERROR" : "INFO ", texts[i % std::size(texts)]);
  // 08:12:00 is later than any line of the loop, whose minutes stop at 11.
  return log + "2026-Dec-17 08:12:00.000 [0x00005257] INFO  - The newest line: the viewer opens here\r\n";
}

TScreen LogViewer("LogViewer", [](int language) {
  // Static, because main goes on processing the window's events after the maker has returned and
  // the viewer may still ask for the log.
  static TFakeHttpServer engine([](const TFakeRequest &) {
    TFakeResponse response;
    response.Body = SampleLog();
    return response;
  });
  return Window<TfmLogViewer>(nullptr, Format("http://127.0.0.1:%d", engine.Port()), "", "", "", language);
});

// The engine stopped answering after the viewer opened: the note above the log.
TScreen LogViewerSilent("LogViewer-engine-silent", [](int language) {
  auto engine = std::make_shared<TFakeHttpServer>([](const TFakeRequest &) {
    TFakeResponse response;
    response.Body = SampleLog();
    return response;
  });
  auto window = std::make_unique<TfmLogViewer>(nullptr, Format("http://127.0.0.1:%d", engine->Port()), "", "",
                                               "", language);
  // The viewer was built while the server ran; dropping the only owner now makes the refresh below
  // fail.
  engine.reset();
  window->tmRefreshTimer();
  // The refresh outlasts the call that starts it, so its outcome is awaited before the window is
  // handed over.
  while (window->Refreshing())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return std::unique_ptr<QWidget>(std::move(window));
});

TScreen HelpGuide("HelpGuide", [](int) { return Window<TfmHelpGuide>(nullptr, TfmMain::GuideFilePath()); });

} // namespace
