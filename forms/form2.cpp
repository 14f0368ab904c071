// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/form2.h"

#include <QApplication>
#include <QCloseEvent>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>

#include "forms/accessibility.h"
#include "forms/design.h"
#include "platform/qt/screen_twips.h"
#include "platform/qt/x11/wm_hints.h"
#include "stage/stage.h"

namespace forms {

using platform_qt::ToPixels;

Form2::Form2(std::function<void()> ok, Announcer& announcer, std::function<void()> refused,
             std::function<void()> switchPane)
    : ok_(std::move(ok)), announcer_(announcer) {
  setObjectName("Form2");
  setWindowTitle(QStringLiteral("Результаты стрельбы"));
  // A caption and nothing else in the title bar; above other windows. A tool window, since
  // some window managers list a dialog without a parent in the task bar whatever it asks for,
  // and a parent would take it along when the target window is minimised.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowStaysOnTopHint);
  setFixedSize(ToPixels(3390), ToPixels(2250));
  // Shown, it leaves the focus where it was: the target window keeps it, with no race against
  // the window manager's own activation.
  setAttribute(Qt::WA_ShowWithoutActivating);
  placement_ = new WindowPlacement(this, [this](WindowPlacement::Cause c) { Place(c); });
  // A stage takes it in as a panel: then it never has a window of its own.
  if (!stage::StageFromStart()) {
    winId();  // the native window exists, unmapped, so hints can go on before it is shown
    DecorateFrame();
    // Asked for before the controls are made, the frame is known by the time the window is
    // loaded, and it is mapped in its corner.
    placement_->AskFrame();
    placement_->WhenRefused(std::move(refused));
  }

  command1_ = new QPushButton(QStringLiteral("ОК"), this);
  command1_->setObjectName("Command1");
  command1_->setGeometry(ToPixels(818), ToPixels(1744), ToPixels(1755), ToPixels(435));
  command1_->setFont(DesignFont(8.25, true));
  command1_->setDefault(true);
  connect(command1_, &QPushButton::clicked, this, [this] { ok_(); });

  text1_ = new QTextEdit(this);
  text1_->setObjectName("Text1");
  // No label beside it on screen, so a screen reader needs its name given.
  text1_->setAccessibleName(QStringLiteral("Журнал стрельбы"));
  text1_->setGeometry(ToPixels(98), ToPixels(72), ToPixels(3195), ToPixels(1575));
  text1_->setReadOnly(true);
  text1_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text1_->setAcceptRichText(false);
  text1_->setUndoRedoEnabled(false);
  // The design's small default font keeps the log's lines whole; a line wider than the box (the
  // separator) overflows both edges evenly instead of wrapping.
  text1_->setFont(DesignFont(8.25, false));
  text1_->setWordWrapMode(QTextOption::NoWrap);
  // The colour of an inactive window's border, a light grey on the classic desktop, and a text
  // colour fixed with it, so that a dark theme cannot put light text on it.
  QPalette pal = text1_->palette();
  pal.setColor(QPalette::Base, kLogBase);
  pal.setColor(QPalette::Text, kLogText);
  text1_->setPalette(pal);

  // F6 goes back to the target window, as between a program's panes; in a stage the stage's own
  // F6 serves, and these would clash with it.
  for (const QKeySequence& key : {QKeySequence(Qt::Key_F6), QKeySequence(Qt::SHIFT | Qt::Key_F6)}) {
    if (!switchPane) break;
    paneKeys_.push_back(new QShortcut(key, this));
    connect(paneKeys_.back(), &QShortcut::activated, this, switchPane);
  }

  setTabOrder(command1_, text1_);
  command1_->setFocus();
}

void Form2::Load() {
  if (isWindow()) {
    placement_->AwaitFrame();
    PlaceTopRight();
  }
  loaded_ = true;
}

void Form2::DecorateFrame() {
  if (!isWindow()) return;
  platform_qt::SkipTaskbar(this);
  platform_qt::TitleOnlyFrame(this);
}

void Form2::PlaceTopRight() {
  const QRect screen = DesignScreen();
  // By the exact outer width: at a scale of 2 a frame's border may be half a logical pixel.
  placement_->MoveOuterTo(
      QPointF(screen.x() + screen.width() - placement_->ExactOuterSize().width(), screen.y()),
      true);
}

void Form2::Place(WindowPlacement::Cause) {
  // Placed again when the frame first shows its real size or changes shape (window managers
  // decorate in steps), and when the screen changes; between these the user may drag it.
  if (loaded_ && isWindow()) PlaceTopRight();
}

namespace {
// The store keeps CR LF; the box shows lines.
QString Shown(const std::string& text) {
  QString shown = QString::fromStdString(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

// What a screen reader says of an addition: its lines without the separator, as one sentence.
QString Spoken(const std::string& addition) {
  QStringList said;
  for (const QString& line : Shown(addition).split(QLatin1Char('\n'))) {
    const QString words = line.trimmed();
    if (!words.isEmpty() && words.count(QLatin1Char('-')) != words.size()) said << words;
  }
  return said.join(QStringLiteral(". "));
}
}  // namespace

void Form2::SetText(const std::string& text) {
  text_ = text;
  text1_->setPlainText(Shown(text));
  QTextCursor cursor(text1_->document());
  cursor.select(QTextCursor::Document);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  cursor.mergeBlockFormat(centred);
}

void Form2::Append(const std::string& addition) {
  // Each shot's points and the total are said where the player's focus is, on the target.
  announcer_.Say(Spoken(addition));
  // A line break split between the old text and the addition is laid out whole.
  if (!text_.empty() && text_.back() == '\r') {
    SetText(text_ + addition);
    return;
  }
  text_ += addition;
  // New lines take the centred format of the line they break from. In one edit block the cursor
  // does not lay out the last line to find its x, and only the addition is laid out.
  QTextCursor cursor(text1_->document());
  cursor.beginEditBlock();
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(Shown(addition));
  cursor.endEditBlock();
}

void Form2::FocusOk() {
  command1_->setFocus(Qt::ShortcutFocusReason);
}

void Form2::reject() {
  ok_();
}
void Form2::accept() {
  ok_();
}

void Form2::closeEvent(QCloseEvent* e) {
  // No close box; a close from the keyboard hides the window as OK does.
  e->ignore();
  ok_();
}

bool Form2::event(QEvent* e) {
  const bool handled = QDialog::event(e);
  if (e->type() == QEvent::ParentChange && !isWindow()) {
    qDeleteAll(paneKeys_);
    paneKeys_.clear();
  } else if (e->type() == QEvent::Show) {
    // Qt writes its own frame hints as it maps the window: ours go on again right after. The
    // states written before the first map Qt keeps, but many window managers drop them when the
    // window is hidden, and Qt maps a window it brings back from minimised before its own go on:
    // once mapped, the window asks for them again, without reading them back, which would wait
    // behind the window manager's framing of this window.
    if (isWindow()) {
      platform_qt::TitleOnlyFrame(this);
      QMetaObject::invokeMethod(
          this,
          [this] {
            if (!isWindow()) return;
            platform_qt::TitleOnlyFrame(this);
            if (!isVisible()) return;
            platform_qt::SkipTaskbar(this);
            platform_qt::StayAbove(this);
          },
          Qt::QueuedConnection);
    }
  } else if (e->type() == QEvent::WindowStateChange && isWindow() && isMinimized() && isVisible()) {
    // Some window managers minimise it anyway (KDE's draws a button for it). Out of every task
    // bar, a minimised window would be lost, and still counting as shown, the series' end would
    // not bring it back: minimising hides it as OK does.
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (isMinimized() && isVisible()) ok_();
        },
        Qt::QueuedConnection);
  }
  return handled;
}

}  // namespace forms
