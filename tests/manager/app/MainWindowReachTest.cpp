// Every window of the manager opens from the running main window: each ribbon
// button and grid menu item that opens a dialog opens the one it names, and the
// dialogs that open further dialogs (the engine configuration editor, the
// receiver editor, the IETF editor, the structured-data editor, the batch
// settings) open theirs, each in the language the window is in. The engine is
// a stand-in on a loopback port.
#include "manager/app/EndpointCommands.h"
#include "manager/app/MainWindow.h"
#include "manager/app/MessageGrid.h"

#include "FakeHttpServer.h"
#include "GuiTest.h"
#include "RunningService.h"
#include "WindowCaptions.h"
#include "foundation/Utilities.h"
#include "model/BatchSettings.h"
#include "model/SysLogSvcConfig.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using TKind = TRecordingAnswerService::TKind;

// A dialog the walk expects, and what it does inside it before cancelling: open
// the next dialog of the chain, or nothing.
struct TStep {
  const char *Class;
  std::function<void(QDialog &)> Inside;
};

// A button or menu item of the main window and the dialogs it leads to, in order.
struct TRoute {
  const char *Trigger;
  std::vector<TStep> Dialogs;
};

// Whether a person can get at the item: it sits on a menu of the window or on
// the right-click menu of one of its controls.
bool OnAMenu(const QWidget &window, QAction *action) {
  for (const QWidget *widget : window.findChildren<QWidget *>())
    if ((qobject_cast<const QMenu *>(widget) || widget->contextMenuPolicy() == Qt::ActionsContextMenu) &&
        widget->actions().contains(action))
      return true;
  return false;
}

// Clicks the button or triggers the menu item of that name.
void Trigger(QWidget &window, const char *name) {
  if (auto *button = window.findChild<QAbstractButton *>(QString::fromUtf8(name))) {
    EXPECT_FALSE(button->isHidden()) << name;
    button->click();
  } else if (auto *action = window.findChild<QAction *>(QString::fromUtf8(name))) {
    EXPECT_TRUE(OnAMenu(window, action)) << name << " is on no menu";
    action->trigger();
  } else {
    ADD_FAILURE() << "no " << name;
  }
}

auto Open(const char *name) {
  return [name](QDialog &dialog) { Trigger(dialog, name); };
}

class MainWindowReachTest : public TGuiTest {
protected:
  void SetUp() override {
    TUtilities::SetFormKey("MainForm", "LanguageID", "");
    TQuestroConfig settings;
    settings.Port = static_cast<uint16_t>(Endpoint.Port());
    settings.SaveConfig();
    auto receiver = std::make_unique<TSyslogReceiver>();
    receiver->SetName("siem");
    receiver->SetHost("siem.test");
    receiver->SetPort(514);
    TSysLogSvcConfig config;
    config.AddReceiver(std::move(receiver));
    ConfigBody = config.AsJSONString();

    TSysLogMessageCollection messages;
    for (const char *text : {"first", "second"}) {
      auto message = std::make_unique<TBSDSysLogMessage>();
      message->SetHost("host1");
      message->SetMessageContent(text);
      messages.Add(std::move(message));
    }
    Window.Grid().Model().ReplaceMessages(std::move(messages));
    Show(Window);
  }

  // Follows a route: each dialog met is recorded by class, with its captions
  // in Met, and, unless its step accepts it, cancelled.
  std::vector<std::string> Follow(const TRoute &route) {
    std::vector<std::string> met;
    Met.clear();
    for (const TStep &step : route.Dialogs)
      Answers->ModalScripts.push_back([this, &met, step](QDialog &dialog) {
        met.push_back(dialog.metaObject()->className());
        Met.push_back(windowcaptions::Captions(dialog));
        if (met.back() == step.Class && step.Inside)
          step.Inside(dialog);
      });
    QTableView *grid = Window.tvMessages();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    grid->selectAll();
    Trigger(Window, route.Trigger);
    Answers->ModalScripts.clear();
    return met;
  }

  // Queries the engine, so that Send To and Create Batch Job have receivers,
  // and names the Send To item for the selected receivers.
  void Query() {
    Window.RibbonButton("btnConnect")->click();
    ASSERT_TRUE(Errors().empty()) << Errors().front();
    ASSERT_NE(Window.EndpointCommands().SvcCfg(), nullptr);
    QAction *selectedReceivers = nullptr;
    for (QAction *item : Window.SendToMenu()->actions())
      if (item->data().toInt() == -1)
        selectedReceivers = item;
    ASSERT_NE(selectedReceivers, nullptr);
    selectedReceivers->setObjectName(QStringLiteral("SendToSelectedReceivers"));
  }

  // Every button or menu item of the window that opens a dialog, with the
  // dialogs behind it.
  static std::vector<TRoute> Routes() {
    auto chooseFile = [](QDialog &dialog) {
      Find<QRadioButton>(dialog, "rbFile")->setChecked(true);
      Trigger(dialog, "btnOK");
    };
    auto preview = [](QDialog &dialog) {
      Find<QLineEdit>(dialog, "ebBatchName")->setText("walk");
      Find<QListWidget>(dialog, "ckReceivers")->item(0)->setCheckState(Qt::Checked);
      Trigger(dialog, "btnJsonPreview");
    };
    return {
        {"btnQuestroSettings", {{"TfmConfigEdit", nullptr}}},
        {"btnServiceSettings",
         {{"TfmSvcConfigSource", chooseFile},
          {"TfmVarnelConfigEdit", Open("ppmiNew")},
          {"TfmReceiverEdit", Open("ppmiNew")},
          {"TfmIPEntry", nullptr}}},
        {"btnQueryBatches", {{"TfmBatchManager", nullptr}}},
        {"btnLogFile", {{"TfmLogViewer", nullptr}}},
        {"btnCategory", {{"TfmCategorySelect", nullptr}}},
        {"btnSetHosts", {{"TfmSetHost", nullptr}}},
        {"btnSeverity", {{"TfmSeveritySelect", nullptr}}},
        {"btnFacility", {{"TfmFacilitySelect", nullptr}}},
        {"btnSetTimestamp", {{"TfmSetTimeStamp", nullptr}}},
        {"btnSetProcess", {{"TfmProcessSettings", nullptr}}},
        {"ppmiBSDMessage", {{"TfmMessageEdit", nullptr}}},
        {"ppmiIETFMessage",
         {{"TfmIETFMessageEdit", Open("ppmiNew")},
          {"TfmStructuredDataEdit", Open("btnIDSelect")},
          {"TfmINAStructuredDataIDSelect", nullptr}}},
        {"ppmiTextOnlyMessage", {{"TfmTextTranslator", nullptr}}},
        {"ppmiTranslateText", {{"TfmTextTranslator", nullptr}}},
        {"ppmiEdit", {{"TfmMessageEdit", nullptr}}},
        {"ppmiBatchJob", {{"TfmBatchSettings", preview}, {"TfmJsonPreview", nullptr}}},
        {"SendToSelectedReceivers", {{"TfmReceiverSelect", nullptr}}},
    };
  }

  std::vector<windowcaptions::TCaptions> Met;
  std::string ConfigBody;
  TFakeHttpServer Endpoint{[this](const TFakeRequest &request) {
    TFakeResponse response;
    if (request.Method == "GET" && request.Target.find("Config") != std::string::npos)
      response.Body = ConfigBody;
    else if (request.Method == "GET" && request.Target.find("Batch") != std::string::npos)
      response.Body = TBatchSettingsList().AsJSONString();
    else if (request.Method == "GET")
      response.Body = "a log line\r\n";
    return response;
  }};
  TScopedRunningService FRunningService;
  TfmMain Window;
};

TEST_F(MainWindowReachTest, EveryDialogOpensFromTheWindow) {
  Query();
  for (const TRoute &route : Routes()) {
    SCOPED_TRACE(route.Trigger);
    std::vector<std::string> expected;
    for (const TStep &step : route.Dialogs)
      expected.push_back(step.Class);
    const size_t errors = Errors().size();
    EXPECT_EQ(Follow(route), expected);
    EXPECT_EQ(Errors().size(), errors) << Errors().back();
  }

  // The message files go through the file chooser.
  for (const char *trigger : {"btnLoadFromFile", "btnAppendFromFile", "ppmiSaveToFile"}) {
    SCOPED_TRACE(trigger);
    const size_t before = Answers->Asked.size();
    Trigger(Window, trigger);
    ASSERT_EQ(Answers->Asked.size(), before + 1);
    EXPECT_TRUE(Answers->Asked.back().Kind == TKind::OpenFile ||
                Answers->Asked.back().Kind == TKind::SaveFile);
  }
}

TEST_F(MainWindowReachTest, EveryDialogSpeaksTheWindowsLanguage) {
  // Each dialog as the window opens it in English, then in each language: it
  // shows a caption wherever the English one does, and is not English
  // throughout (the log viewer keeps only its Close button's form text).
  Query();
  std::map<std::string, std::vector<windowcaptions::TCaptions>> english;
  for (const TRoute &route : Routes()) {
    Follow(route);
    english[route.Trigger] = Met;
  }
  for (int language : {2, 3, 4, 5}) {
    Window.SetLanguage(language);
    for (const TRoute &route : Routes()) {
      SCOPED_TRACE(testing::Message() << route.Trigger << " in language " << language);
      const std::vector<std::string> met = Follow(route);
      ASSERT_EQ(Met.size(), english[route.Trigger].size());
      for (size_t i = 0; i < Met.size(); ++i)
        EXPECT_TRUE(windowcaptions::ExpectShownAsInEnglish(english[route.Trigger][i], Met[i]))
            << met[i] << " shows English throughout";
    }
  }
}

} // namespace
