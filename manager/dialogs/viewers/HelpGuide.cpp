/*
 * Shows a PDF file in a free-standing window that owns itself. Construction loads the document
 * before attaching it to the view, so a file that cannot be shown ends in an exception before a
 * window appears. No list of open guides is kept; closing them all looks them up among the
 * application's top-level widgets.
 */
#include "manager/dialogs/viewers/HelpGuide.h"

#include "ui_HelpGuide.h"

#include "manager/services/QtText.h"

#include <QApplication>
#include <QPdfDocument>
#include <QPdfView>
#include <QScreen>
#include <QShortcut>

#include <stdexcept>

TfmHelpGuide::TfmHelpGuide(QWidget *owner, const std::string &fileName)
    : QWidget(owner, Qt::Window), FForm(std::make_unique<Ui::TfmHelpGuide>()),
      FDocument(new QPdfDocument(this)) {
  FForm->setupUi(this);
  // The object must come from new, and a pointer to it is good only until the window closes.
  setAttribute(Qt::WA_DeleteOnClose);
  // The program ends with its main window, not with a guide.
  setAttribute(Qt::WA_QuitOnClose, false);
  const QPdfDocument::Error error = FDocument->load(Q(fileName));
  if (error != QPdfDocument::Error::None)
    throw std::runtime_error("Cannot show the guide " + fileName +
                             " (the file is missing or not a readable PDF)");
  FForm->pdfvHelpFile->setDocument(FDocument);
  FForm->pdfvHelpFile->setPageMode(QPdfView::PageMode::MultiPage);
  FForm->pdfvHelpFile->setZoomMode(QPdfView::ZoomMode::FitToWidth);
  connect(FForm->btnExit, &QPushButton::clicked, this, &TfmHelpGuide::btnExitClick);
  // Escape closes the guide as it closes every other window of the manager.
  auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &TfmHelpGuide::btnExitClick);
}

TfmHelpGuide::~TfmHelpGuide() {
  // The view lets go of the document before the document goes.
  FForm->pdfvHelpFile->setDocument(nullptr);
}

TfmHelpGuide *TfmHelpGuide::Open(const std::string &fileName, QWidget *mainWindow) {
  auto *guide = new TfmHelpGuide(nullptr, fileName);
  // A guide of 600 by 400 over a main window centred at (500, 400) moves to (201, 201): its own
  // centre is (299, 199).
  const QRect over = mainWindow ? mainWindow->frameGeometry()
                                : (guide->screen() ? guide->screen()->availableGeometry() : QRect());
  if (over.isValid())
    guide->move(over.center() - guide->rect().center());
  guide->show();
  return guide;
}

void TfmHelpGuide::CloseAll() {
  // The list is a copy and close() only schedules the deletion, so closing a guide does not
  // disturb the loop.
  for (QWidget *window : QApplication::topLevelWidgets())
    if (auto *guide = qobject_cast<TfmHelpGuide *>(window))
      guide->close();
}

void TfmHelpGuide::btnExitClick() { close(); }
