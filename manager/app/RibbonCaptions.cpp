#include "manager/app/RibbonCaptions.h"

#include <QEvent>
#include <QFont>
#include <QLayout>
#include <QMetaObject>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// A caption up to this many characters stays on one line.
constexpr int LongestOneLine = 10;
// More lines than this make the ribbon taller than the buttons' icons warrant.
constexpr int MostLines = 4;
// The captions' type gets at most this many half points smaller.
constexpr int MostSmallerSteps = 3;

int LinesAtFirst(const QString &caption) { return caption.size() > LongestOneLine ? 2 : 1; }

// What the button takes of the ribbon's width.
int TakenWidth(const QToolButton &button) {
  return std::max(button.sizeHint().width(), button.minimumWidth());
}

// The width the page's layout asks for with the buttons' texts as they are now.
// Layouts keep their sizes until the event loop comes round; the fitting needs
// them at once.
int RequiredWidth(QWidget *page) {
  const auto widgets = page->findChildren<QWidget *>();
  for (auto it = widgets.rbegin(); it != widgets.rend(); ++it)
    (*it)->updateGeometry();
  for (QLayout *layout : page->findChildren<QLayout *>())
    layout->invalidate();
  return page->layout() ? page->layout()->sizeHint().width() : 0;
}

} // namespace

TRibbonCaptions::TRibbonCaptions(QTabWidget *ribbon) : QObject(ribbon), FRibbon(ribbon) {
  ribbon->installEventFilter(this);
}

QString TRibbonCaptions::Broken(const QToolButton &button, const QString &caption, int lines) {
  // A line may end at a blank, which the break replaces, or after the hyphen
  // of a compound word, which stays.
  struct TBreak {
    int End;   // where the line before it ends
    int Start; // where the next line starts
  };
  std::vector<TBreak> places;
  for (int i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] == QLatin1Char(' '))
      places.push_back({i, i + 1});
    else if (caption[i] == QLatin1Char('-') && i > 0 && caption[i - 1] != QLatin1Char(' ') &&
             caption[i + 1] != QLatin1Char(' '))
      places.push_back({i + 1, i + 1});
  }
  const int breaks = std::min<int>(lines - 1, static_cast<int>(places.size()));
  if (breaks <= 0)
    return caption;
  const QFontMetrics metrics = button.fontMetrics();
  // Every choice of places; captions have a handful of words.
  std::vector<TBreak> chosen, best;
  int bestWidth = -1;
  std::function<void(size_t)> choose = [&](size_t from) {
    if (static_cast<int>(chosen.size()) == breaks) {
      int widest = 0, start = 0;
      for (size_t i = 0; i <= chosen.size(); ++i) {
        const int end = i < chosen.size() ? chosen[i].End : static_cast<int>(caption.size());
        widest = std::max(widest, metrics.horizontalAdvance(caption.mid(start, end - start)));
        if (i < chosen.size())
          start = chosen[i].Start;
      }
      if (bestWidth < 0 || widest < bestWidth) {
        bestWidth = widest;
        best = chosen;
      }
      return;
    }
    for (size_t i = from; i < places.size(); ++i) {
      chosen.push_back(places[i]);
      choose(i + 1);
      chosen.pop_back();
    }
  };
  choose(0);
  QString shown;
  int start = 0;
  for (const TBreak &at : best) {
    shown += caption.mid(start, at.End - start) + QLatin1Char('\n');
    start = at.Start;
  }
  return shown + caption.mid(start);
}

void TRibbonCaptions::SetCaption(QToolButton *button, const QString &caption) {
  FCaptions.insert(button, caption);
  button->setText(Broken(*button, caption, LinesAtFirst(caption)));
  button->setToolTip(caption);
  button->setAccessibleName(caption);
}

void TRibbonCaptions::Fit() {
  if (!FRibbon->isVisible()) {
    // Nothing is laid out yet: the first showing fits the captions.
    for (auto it = FCaptions.cbegin(); it != FCaptions.cend(); ++it)
      it.key()->setText(Broken(*it.key(), it.value(), LinesAtFirst(it.value())));
    FFittedWidth = -1;
    return;
  }
  FFitting = true;
  const int width = FRibbon->width();
  for (int i = 0; i < FRibbon->count(); ++i)
    FitPage(FRibbon->widget(i), width);
  FFittedWidth = width;
  FFitting = false;
}

void TRibbonCaptions::FitPage(QWidget *page, int width) {
  struct TFitted {
    QToolButton *Button;
    QString Caption;
    int Lines;
    bool Done;
  };
  std::vector<TFitted> buttons;
  for (auto it = FCaptions.cbegin(); it != FCaptions.cend(); ++it)
    if (page->isAncestorOf(it.key()) && it.key()->isVisibleTo(page))
      buttons.push_back({it.key(), it.value(), 0, false});
  // First more lines, then, where a language's words are too long for that,
  // a slightly smaller type for the page's captions.
  for (int smaller = 0; smaller <= MostSmallerSteps; ++smaller) {
    QFont font; // the page's own
    if (smaller > 0) {
      font = page->font();
      if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() - 0.5 * smaller);
      else
        font.setPixelSize(font.pixelSize() - smaller);
    }
    for (TFitted &b : buttons) {
      b.Button->setFont(font);
      b.Lines = LinesAtFirst(b.Caption);
      b.Done = false;
      b.Button->setText(Broken(*b.Button, b.Caption, b.Lines));
    }
    // The widest button that can still give up width takes one more line,
    // until the page fits or none can.
    while (RequiredWidth(page) > width) {
      TFitted *widest = nullptr;
      for (TFitted &b : buttons)
        if (!b.Done && b.Lines < MostLines &&
            (!widest || TakenWidth(*b.Button) > TakenWidth(*widest->Button)))
          widest = &b;
      if (!widest)
        break;
      const int before = TakenWidth(*widest->Button);
      const QString shown = widest->Button->text();
      widest->Button->setText(Broken(*widest->Button, widest->Caption, widest->Lines + 1));
      if (TakenWidth(*widest->Button) < before) {
        ++widest->Lines;
      } else {
        widest->Button->setText(shown);
        widest->Done = true;
      }
    }
    if (RequiredWidth(page) <= width)
      return;
  }
}

bool TRibbonCaptions::eventFilter(QObject *watched, QEvent *event) {
  // A new width breaks the captions again once the ribbon's pages are laid out
  // (on the first showing its buttons are shown after the ribbon itself).
  if (watched == FRibbon && !FFitting && (event->type() == QEvent::Resize || event->type() == QEvent::Show) &&
      FRibbon->width() != FFittedWidth)
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (FRibbon->width() != FFittedWidth)
            Fit();
        },
        Qt::QueuedConnection);
  return QObject::eventFilter(watched, event);
}
