// SPDX-License-Identifier: GPL-3.0-or-later
// The three windows on the offscreen platform: design, menu, keys, hiding and the about window.
#include <QtTest>

#include <qpa/qwindowsysteminterface.h>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "forms/accessibility.h"
#include "forms/click_overlay.h"
#include "forms/control_pictures.h"
#include "forms/form2.h"
#include "forms/form7.h"
#include "forms/version_text.h"
#include "platform/numeric.h"
#include "platform/qt/screen_twips.h"
#include "qtest_std.h"
#include "events_seen.h"
#include "testing/form1_probe.h"

namespace {
struct Item {
  QString name;
  QString caption;
  bool separator;
  bool checkable;
  bool checked;
};

// The menu as a flat list, submenus' items following their submenu's own entry.
void Flatten(QMenu* menu, QList<Item>& out) {
  for (QAction* a : menu->actions()) {
    out.append({a->menu() ? a->menu()->objectName() : a->objectName(),
                a->menu() ? a->menu()->title() : a->text(), a->isSeparator(), a->isCheckable(),
                a->isChecked()});
    if (a->menu()) Flatten(a->menu(), out);
  }
}

// Runs `step` from inside the event loop that the next blocking call (a series, a modal window)
// runs, then that call returns.
void Soon(std::function<void()> step) {
  QTimer::singleShot(0, step);
}

void PressKey(QWidget* w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
}

// Contrast ratio of two colours by their relative luminance, 1 to 21.
double Contrast(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette DarkPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(53, 53, 53));
  p.setColor(QPalette::WindowText, QColor(240, 240, 240));
  p.setColor(QPalette::Base, QColor(36, 36, 36));
  p.setColor(QPalette::Text, QColor(240, 240, 240));
  p.setColor(QPalette::Button, QColor(60, 60, 60));
  p.setColor(QPalette::ButtonText, QColor(240, 240, 240));
  return p;
}

struct LoadedForm {
  LoadedForm() {
    form.Load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
  }
  Form1Probe form;
};

// Runs `shots` inside a series begun as the menu begins one, then cancels the series.
void InSeries(LoadedForm& f, const std::function<void()>& shots) {
  Soon([&] {
    shots();
    f.form.GameLogic().CancelShooting();
  });
  f.form.GameLogic().StartShooting();
}

// A screen reader's view of a widget's accessible children: role and name of each.
QStringList Children(QObject* object) {
  QStringList out;
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
  for (int i = 0; iface && i < iface->childCount(); ++i) {
    QAccessibleInterface* c = iface->child(i);
    out << QStringLiteral("%1 %2").arg(int(c->role()), 0, 16).arg(c->text(QAccessible::Name));
  }
  return out;
}
}  // namespace

class TestForms : public QObject {
  Q_OBJECT
 private slots:
  void menuAsDesigned();
  void startUpGeometry();
  void startUpState();
  void targetShowsFaceAndHoles();
  void shotRepaintsItsHoleOnly();
  void crosshairFollowsThePointer();
  void pointerIsThePictureGiven();
  void escIdleChangesNothing();
  void escInSeriesEndsIt();
  void resultsHideKeys_data();
  void resultsHideKeys();
  void resultsMenuItemTwice();
  void resultsCloseRequestIsOk();
  void aboutWindow();
  void closeObeyedWithAboutOpen();
  void versionLine_data();
  void versionLine();
  void exitEndsProgram();
  void textContrast_data();
  void textContrast();
  void keyboardOpensMenu();
  void shotsAreSaid_data();
  void shotsAreSaid();
  void screenReaderTree();
  void f6ToResultsAndBack();
  void pressCodes_data();
  void pressCodes();
};

void TestForms::menuAsDesigned() {
  LoadedForm f;
  QList<Item> items;
  Flatten(&f.form.PopupMenu(), items);
  const QList<Item> expected{
      {"mnuGameStart", "Начать стрельбу", false, false, false},
      {"mnuGame3", "", true, false, false},
      {"mnuGameSery", "Серия", false, false, false},
      {"mnuGameSery1(0)", "3 выстрела", false, true, true},
      {"mnuGameSery1(1)", "5 выстрелов", false, true, false},
      {"mnuGameSery1(2)", "10 выстрелов", false, true, false},
      {"MnuGameLevel", "Сложность", false, false, false},
      {"MnuGameLevel1(0)", "Новичок", false, true, true},
      {"MnuGameLevel1(1)", "Специалист", false, true, false},
      {"MnuGameLevel1(2)", "Профессионал ", false, true, false},
      {"mnuGame9", "", true, false, false},
      {"MnuGameSound", "Звук", false, true, true},
      {"mnuGame11", "", true, false, false},
      {"MnuGameRez", "Результаты стрельбы", false, true, true},
      {"mnuGame1", "", true, false, false},
      {"MnuGameAbout", "О Программе...", false, false, false},
      {"mnuGame12", "", true, false, false},
      {"MnuGameExit", "Выход", false, false, false},
  };
  QCOMPARE(items.size(), expected.size());
  for (qsizetype i = 0; i < items.size(); ++i) {
    QCOMPARE(items[i].name, expected[i].name);
    QCOMPARE(items[i].caption, expected[i].caption);
    QCOMPARE(items[i].separator, expected[i].separator);
    QCOMPARE(items[i].checkable, expected[i].checkable);
    QCOMPARE(items[i].checked, expected[i].checked);
  }
  QCOMPARE(f.form.PopupMenu().title(), QString("Игра"));
  // The cancel item exists but is in no menu the user can reach.
  auto* cancel = f.form.findChild<QMenu*>("MnuCancel");
  QVERIFY(cancel);
  QCOMPARE(cancel->actions().value(0)->text(), QString("Отменить стрельбу"));
  for (const Item& i : items) QVERIFY(i.caption != "Отменить стрельбу");
}

void TestForms::startUpGeometry() {
  LoadedForm f;
  QCOMPARE(f.form.windowTitle(), QString("Мельтар "));
  QVERIFY(f.form.windowFlags() & Qt::WindowStaysOnTopHint);
  QVERIFY(!(f.form.windowFlags() & Qt::WindowMaximizeButtonHint));
  QVERIFY(f.form.windowFlags() & Qt::WindowMinimizeButtonHint);
  QVERIFY(f.form.windowFlags() & Qt::WindowCloseButtonHint);
  // The face and the overlay fill the client area exactly; the centre is half of it.
  const QSize client = f.form.size();
  QCOMPARE(f.form.Image1().geometry(), QRect(QPoint(0, 0), client));
  QCOMPARE(f.form.Image5().geometry(), QRect(QPoint(0, 0), client));
  const auto& s = f.form.GameLogic().State();
  QCOMPARE(int(s.CenterX), int(platform::ToInt16(platform_qt::ToTwips(client.width()) / 2.0)));
  QCOMPARE(int(s.CenterY), int(platform::ToInt16(platform_qt::ToTwips(client.height()) / 2.0)));
  // The storage controls lie outside the client area.
  for (const char* name :
       {"Image3(0)", "Image3(1)", "Image3(2)", "Image4(0)", "Image2", "Command1"}) {
    auto* w = f.form.findChild<QWidget*>(name);
    QVERIFY2(w, name);
    QVERIFY2(!QRect(QPoint(0, 0), client).intersects(w->geometry()), name);
  }
  // The overlay is in front of the face.
  QCOMPARE(f.form.Image5().parentWidget(), f.form.Image1().parentWidget());
  const QObjectList& kids = f.form.Image1().parentWidget()->children();
  QVERIFY(kids.indexOf(&f.form.Image5()) > kids.indexOf(&f.form.Image1()));
  // The results window stands at the top-right corner of the screen.
  const QRect screen = f.form.screen()->geometry();
  const QRect outer = f.form.Results().frameGeometry();
  QCOMPARE(outer.top(), screen.top());
  QCOMPARE(outer.right(), screen.right());
  QVERIFY(f.form.Results().isVisible());
}

void TestForms::startUpState() {
  LoadedForm f;
  QVERIFY(f.form.MnuGameRez()->isChecked());
  QVERIFY(f.form.MnuGameSound()->isChecked());
  QCOMPARE(f.form.Results().Text(),
           std::string("Серия: 3 выстрела\r\nСложность: Новичок (коэф. 1)\r\n"
                       "Максимальное количество очков: 30\r\n") +
               std::string(63, '-') + "\r\n");
  QCOMPARE(f.form.ResultsLog()->toPlainText(),
           QString("Серия: 3 выстрела\nСложность: Новичок (коэф. 1)\n"
                   "Максимальное количество очков: 30\n") +
               QString(63, '-') + "\n");
  QVERIFY(f.form.ResultsLog()->isReadOnly());
  // Every line is centred, also those appended by shots and the footer.
  f.form.GameLogic().AppendShotEntry(10);
  f.form.GameLogic().AppendSeriesFooter();
  const QString shown = f.form.ResultsLog()->toPlainText();
  QCOMPARE(shown, QString::fromStdString(f.form.Results().Text()).replace("\r\n", "\n"));
  QVERIFY(shown.endsWith(QString(63, '-') + "\n10 \n" + QString(63, '-') + "\nНабрано очков: 0"));
  int blocks = 0;
  for (QTextBlock b = f.form.ResultsLog()->document()->begin(); b.isValid(); b = b.next()) {
    QCOMPARE(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    ++blocks;
  }
  QCOMPARE(blocks, 7);
  // A rewrite that is no append replaces the whole box.
  f.form.GameLogic().SelectSeries(1);
  QVERIFY(f.form.ResultsLog()->toPlainText().startsWith("Серия: 5 выстрелов\n"));
  QCOMPARE(f.form.ResultsLog()->document()->blockCount(), 5);
  QCOMPARE(f.form.ResultsLog()->document()->firstBlock().blockFormat().alignment() &
               Qt::AlignHorizontal_Mask,
           Qt::AlignHCenter);
}

void TestForms::targetShowsFaceAndHoles() {
  LoadedForm f;
  const QImage before = f.form.grab().toImage();
  const QPoint centre(before.width() / 2, before.height() / 2);
  QCOMPARE(QColor(before.pixel(centre)), QColor(Qt::red));
  QCOMPARE(QColor(before.pixel(2, 2)), QColor(Qt::white));
  // A shot at the centre lays a near-black hole over the bull, under the overlay.
  QImage after;
  InSeries(f, [&] {
    const auto& s = f.form.GameLogic().State();
    f.form.GameLogic().TargetMouseDown(1, 0, s.CenterX, s.CenterY);
    after = f.form.grab().toImage();
  });
  const QColor hole(after.pixel(centre.x(), centre.y() + 1));
  QVERIFY2(hole.red() < 60 && hole.green() < 60, qPrintable(hole.name()));
  // Another level's face replaces the first, holes gone; its bull is smaller but red at the centre.
  f.form.GameLogic().SelectLevel(2);
  const QImage level2 = f.form.grab().toImage();
  QCOMPARE(QColor(level2.pixel(centre)), QColor(Qt::red));
  QVERIFY(level2 != before);
}

// Every area of the target window painted from now on, in the face's widget pixels.
struct PaintedArea : QObject {
  explicit PaintedArea(QWidget* face) { face->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(e)->region();
    return false;
  }
  QRegion region;
};

// Until every posted repaint has been painted.
void Settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// A shot paints its hole's rectangle and nothing else of the target: the overlay is brought back
// on top of the new hole without the whole face being painted again. The hole still lies above
// the earlier ones and under the overlay.
void TestForms::shotRepaintsItsHoleOnly() {
  LoadedForm f;
  InSeries(f, [&] {
    Settle();
    const auto& s = f.form.GameLogic().State();
    const QPointF shots[] = {{0.5, 0.5}, {0.3, 0.6}, {0.52, 0.48}};  // the last over the first
    for (const QPointF at : shots) {
      PaintedArea painted(&f.form.Image1());
      f.form.GameLogic().TargetMouseDown(1, 0, static_cast<float>(2 * s.CenterX * at.x()),
                                         static_cast<float>(2 * s.CenterY * at.y()));
      Settle();
      const QWidget& hole = f.form.Image4().Element(s.ShotCount);
      QVERIFY(hole.isVisible());
      QVERIFY2(!painted.region.isEmpty(), "the new hole was not painted");
      const QRect holeOnFace = hole.geometry().translated(-f.form.Image1().pos());
      QVERIFY2((painted.region - holeOnFace).isEmpty(),
               qPrintable(QStringLiteral("painted %1,%2 %3x%4 for a hole at %5,%6 %7x%8")
                              .arg(painted.region.boundingRect().x())
                              .arg(painted.region.boundingRect().y())
                              .arg(painted.region.boundingRect().width())
                              .arg(painted.region.boundingRect().height())
                              .arg(hole.x())
                              .arg(hole.y())
                              .arg(hole.width())
                              .arg(hole.height())));
      // Front to back: the overlay, this hole, the one before it.
      const QObjectList& order = f.form.Image1().parentWidget()->children();
      const qsizetype overlay = order.indexOf(&f.form.Image5());
      const qsizetype newest = order.indexOf(const_cast<QWidget*>(&hole));
      QVERIFY(newest < overlay);
      if (s.ShotCount > 1)
        QVERIFY(order.indexOf(&f.form.Image4().Element(s.ShotCount - 1)) < newest);
      for (qsizetype i = overlay + 1; i < order.size(); ++i) {
        const auto* w = qobject_cast<QWidget*>(order[i]);
        QVERIFY2(!w || w->isWindow(), "a widget above the overlay");
      }
    }
  });
}

void TestForms::crosshairFollowsThePointer() {
  QWidget white;
  white.setAutoFillBackground(true);
  QPalette pal = white.palette();
  pal.setColor(QPalette::Window, Qt::white);
  white.setPalette(pal);
  white.resize(200, 200);
  forms::ClickOverlay overlay(&white, [](std::int16_t, std::int16_t, float, float) {});
  overlay.setGeometry(white.rect());
  white.show();
  QVERIFY(QTest::qWaitForWindowExposed(&white));
  overlay.SetCrosshair(true);
  overlay.SetPointerPicture(forms::CrosshairPicture());
  QCOMPARE(overlay.cursor().shape(), Qt::BlankCursor);
  for (const QPoint at : {QPoint(60, 70), QPoint(120, 40)}) {
    QMouseEvent move(QEvent::MouseMove, at, overlay.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&overlay, &move);
    const QImage shot = white.grab().toImage();
    // The cross is 31 logical pixels wide whatever the scale, centred on the pointer's pixel:
    // black on white at the hot spot and along both arms, white just past their ends.
    const qreal dpr = shot.devicePixelRatio();
    const auto colourAt = [&](QPoint logical) {
      return QColor(shot.pixel((QPointF(at + logical) * dpr).toPoint()));
    };
    for (const QPoint d :
         {QPoint(0, 0), QPoint(-15, 0), QPoint(15, 0), QPoint(0, -15), QPoint(0, 15)})
      QCOMPARE(colourAt(d), QColor(Qt::black));
    for (const QPoint d : {QPoint(16, 0), QPoint(-16, 0), QPoint(0, 16), QPoint(1, 1)})
      QCOMPARE(colourAt(d), QColor(Qt::white));
  }
  // Off again: the face shows through untouched.
  overlay.SetCrosshair(false);
  const QImage plain = white.grab().toImage();
  QCOMPARE(QColor(plain.pixel((QPointF(120, 40) * plain.devicePixelRatio()).toPoint())),
           QColor(Qt::white));
}

// The pointer during a series is the picture the game gives, Image2's, drawn by the overlay in
// a cell whose (15, 15) is on the pointer: another picture shows as itself.
void TestForms::pointerIsThePictureGiven() {
  LoadedForm f;
  f.form.GameLogic().SelectLevel(2);
  const auto image2 =
      std::dynamic_pointer_cast<const platform_qt::QtPicture>(f.form.Image2().GetPicture());
  QVERIFY(image2);
  QImage during, blue, asImage2;
  InSeries(f, [&] {
    forms::ClickOverlay& overlay = f.form.Image5();
    const QPoint at(120, 90);
    QMouseEvent move(QEvent::MouseMove, at, overlay.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&overlay, &move);
    during = f.form.grab().toImage();
    overlay.SetPointerPicture(std::make_shared<platform_qt::QtPicture>(
        [](QPainter& p, const QRectF& r) { p.fillRect(r, Qt::blue); }));
    blue = f.form.grab().toImage();
    overlay.SetPointerPicture(image2);
    asImage2 = f.form.grab().toImage();
  });
  QVERIFY2(during != blue, "the pointer picture is not drawn");
  QVERIFY2(during == asImage2, "the pointer is not Image2's picture");

  QWidget white;
  white.resize(100, 100);
  forms::ClickOverlay overlay(&white, [](std::int16_t, std::int16_t, float, float) {});
  overlay.setGeometry(white.rect());
  white.show();
  QVERIFY(QTest::qWaitForWindowExposed(&white));
  overlay.SetCrosshair(true);
  overlay.SetPointerPicture(std::make_shared<platform_qt::QtPicture>(
      [](QPainter& p, const QRectF& r) { p.fillRect(r, Qt::blue); }));
  const QPoint at(50, 40);
  QMouseEvent move(QEvent::MouseMove, at, overlay.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&overlay, &move);
  const QImage shot = white.grab().toImage();
  const qreal dpr = shot.devicePixelRatio();
  const auto colourAt = [&](QPoint p) { return QColor(shot.pixel((QPointF(p) * dpr).toPoint())); };
  QCOMPARE(colourAt(at - QPoint(15, 15)), QColor(Qt::blue));
  QCOMPARE(colourAt(at + QPoint(16, 16)), QColor(Qt::blue));
  QVERIFY(colourAt(at - QPoint(16, 16)) != QColor(Qt::blue));
  QVERIFY(colourAt(at + QPoint(17, 17)) != QColor(Qt::blue));
}

void TestForms::escIdleChangesNothing() {
  LoadedForm f;
  const std::string before = f.form.Results().Text();
  const Qt::CursorShape cursor = f.form.cursor().shape();
  PressKey(&f.form, Qt::Key_Escape);
  QCOMPARE(f.form.Results().Text(), before);
  QCOMPARE(f.form.cursor().shape(), cursor);
  QVERIFY(!f.form.GameLogic().State().Shooting);
}

void TestForms::escInSeriesEndsIt() {
  LoadedForm f;
  f.form.GameLogic().SelectLevel(2);  // the shortest pauses
  const QPoint home = f.form.pos();
  bool wasShooting = false;
  Soon([&] {
    wasShooting = f.form.GameLogic().State().Shooting;
    QCOMPARE(f.form.cursor().shape(), Qt::BlankCursor);
    PressKey(&f.form, Qt::Key_Escape);
    QVERIFY(!f.form.GameLogic().State().Shooting);
    // No later click counts as a shot.
    QTest::mouseClick(&f.form.Image5(), Qt::LeftButton, {}, QPoint(100, 100));
    QCOMPARE(f.form.GameLogic().State().ShotCount, 0);
  });
  f.form.GameLogic().StartShooting();
  QVERIFY(wasShooting);
  QVERIFY(!f.form.GameLogic().State().Wobbling);
  QCOMPARE(f.form.pos(), home);
  QCOMPARE(f.form.cursor().shape(), Qt::ArrowCursor);
}

void TestForms::resultsHideKeys_data() {
  QTest::addColumn<int>("how");  // 0 the button, else a key
  QTest::newRow("OK") << 0;
  QTest::newRow("Enter") << int(Qt::Key_Return);
  QTest::newRow("Esc") << int(Qt::Key_Escape);
}

void TestForms::resultsHideKeys() {
  QFETCH(int, how);
  LoadedForm f;
  forms::Form2& results = f.form.Results();
  QCOMPARE(Control<QPushButton>(results, "Command1")->text(), QString("ОК"));
  QVERIFY(Control<QPushButton>(results, "Command1")->font().bold());
  const QPoint place = results.pos();
  const std::string text = results.Text();
  if (how == 0) {
    Control<QPushButton>(results, "Command1")->click();
  } else {
    // Keys go to the active window, as they would for a player.
    results.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&results));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(how));
  }
  QVERIFY(!results.isVisible());
  QVERIFY(!f.form.MnuGameRez()->isChecked());
  // Shown again by the menu item: same place, same text, mark set.
  f.form.MnuGameRez()->trigger();
  QVERIFY(results.isVisible());
  QVERIFY(f.form.MnuGameRez()->isChecked());
  QCOMPARE(results.pos(), place);
  QCOMPARE(results.Text(), text);
}

void TestForms::resultsMenuItemTwice() {
  LoadedForm f;
  f.form.MnuGameRez()->trigger();
  QVERIFY(!f.form.Results().isVisible());
  QVERIFY(!f.form.MnuGameRez()->isChecked());
  f.form.MnuGameRez()->trigger();
  QVERIFY(f.form.Results().isVisible());
  QVERIFY(f.form.MnuGameRez()->isChecked());
}

void TestForms::resultsCloseRequestIsOk() {
  LoadedForm f;
  QVERIFY(!(f.form.Results().windowFlags() & Qt::WindowCloseButtonHint));
  QVERIFY(!(f.form.Results().windowFlags() & Qt::WindowSystemMenuHint));
  f.form.Results().close();
  QVERIFY(!f.form.Results().isVisible());
  QVERIFY(!f.form.MnuGameRez()->isChecked());
  QVERIFY(f.form.isVisible());
}

void TestForms::aboutWindow() {
  LoadedForm f;
  QString caption, title, version, rights, mail;
  bool hasIcon = false, modal = false, readOnly = false;
  Soon([&] {
    forms::Form7* about = f.form.About();
    QVERIFY(about);
    caption = about->windowTitle();
    title = Control<QLabel>(*about, "Label1")->text();
    version = Control<QLabel>(*about, "Label4")->text();
    rights = Control<QLabel>(*about, "Label3")->text();
    mail = Control<QLineEdit>(*about, "Text1")->text();
    readOnly = Control<QLineEdit>(*about, "Text1")->isReadOnly();
    hasIcon = !Control<QLabel>(*about, "Picture1")->pixmap().isNull();
    modal = about->isModal();
    PressKey(Control<QPushButton>(*about, "Command1"), Qt::Key_Escape);
  });
  f.form.OpenAbout();
  QCOMPARE(caption, QString("О Программе \"Мельтар\""));
  QCOMPARE(title, QString("Мельтар"));
  QCOMPARE(version, forms::VersionLine(
                        QFileInfo(QCoreApplication::applicationFilePath()).fileName(), 1, 1, 6));
  QVERIFY(version.endsWith(".EXE  Версия 1.1.6"));
  QVERIFY(rights.startsWith("©"));
  QVERIFY(mail.endsWith("@example.org"));
  QVERIFY(readOnly);
  QVERIFY(hasIcon);
  QVERIFY(modal);
  QVERIFY(!f.form.About());  // unloaded once closed
  // Enter and the OK button close it as well.
  for (int how : {0, int(Qt::Key_Return)}) {
    bool closedBy = false;
    Soon([&] {
      forms::Form7* about = f.form.About();
      if (how == 0)
        Control<QPushButton>(*about, "Command1")->click();
      else
        PressKey(Control<QPushButton>(*about, "Command1"), how);
      closedBy = true;
    });
    f.form.OpenAbout();
    QVERIFY(closedBy);
    QVERIFY(!f.form.About());
  }
}

void TestForms::closeObeyedWithAboutOpen() {
  LoadedForm f;
  bool aboutOpen = false, clickBlocked = false;
  Soon([&] {
    aboutOpen = f.form.About() != nullptr;
    // The about window blocks the target's input: a click there never reaches the overlay.
    EventsSeen presses(&f.form.Image5(), {QEvent::MouseButtonPress});
    QTest::mouseClick(f.form.windowHandle(), Qt::LeftButton, {}, QPoint(100, 100));
    clickBlocked = presses.count == 0;
    // But not its closing: the request as the window system (or a client-side close box)
    // delivers it.
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
        f.form.windowHandle());
    // Should the request have been dropped, the about window goes, and the checks below fail.
    if (forms::Form7* about = f.form.About()) about->done(0);
  });
  f.form.OpenAbout();
  QVERIFY(aboutOpen);
  QVERIFY(clickBlocked);
  QVERIFY(!f.form.About());
  QVERIFY(!f.form.Pump().DoEvents(1));  // stopped: returns at once
  QVERIFY(!f.form.Results().isVisible());
}

void TestForms::versionLine_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("line");
  QTest::newRow("game.exe") << "game.exe"
                            << "GAME.EXE  Версия 1.1.6";
  QTest::newRow("meltar") << "meltar"
                          << "MELTAR.EXE  Версия 1.1.6";
  QTest::newRow("renamed.bin") << "Renamed.bin"
                               << "RENAMED.EXE  Версия 1.1.6";
  QTest::newRow("two dots") << "my.game.x86_64"
                            << "MY.GAME.EXE  Версия 1.1.6";
  QTest::newRow("cyrillic") << "тир"
                            << "ТИР.EXE  Версия 1.1.6";
}

void TestForms::versionLine() {
  QFETCH(QString, file);
  QFETCH(QString, line);
  QCOMPARE(forms::VersionLine(file, 1, 1, 6), line);
}

void TestForms::exitEndsProgram() {
  LoadedForm f;
  f.form.MnuGameRez()->trigger();  // with the results window hidden
  // The target window is closed by the Exit item; the results window goes with it.
  f.form.findChild<QAction*>("MnuGameExit")->trigger();
  QVERIFY(!f.form.isVisible());
  QVERIFY(!f.form.Results().isVisible());
  QVERIFY(!f.form.Pump().DoEvents(1));  // stopped: returns at once
}

void TestForms::textContrast_data() {
  QTest::addColumn<bool>("dark");
  QTest::newRow("light theme") << false;
  QTest::newRow("dark theme") << true;
}

// Every text stays readable (contrast at least 4.5:1) on what it is drawn on, whatever the
// theme: the log on its fixed grey, the about window's labels and its e-mail field.
void TestForms::textContrast() {
  QFETCH(bool, dark);
  const QPalette original = QApplication::palette();
  if (dark) QApplication::setPalette(DarkPalette());
  struct Pair {
    QString what;
    QColor text, base;
  };
  QList<Pair> pairs;
  {
    LoadedForm f;
    const QPalette log = f.form.ResultsLog()->palette();
    pairs.append({"log", log.color(QPalette::Text), log.color(QPalette::Base)});
    Soon([&] {
      forms::Form7* about = f.form.About();
      const QColor window = about->palette().color(QPalette::Window);
      for (QLabel* label : {Control<QLabel>(*about, "Label1"), Control<QLabel>(*about, "Label2"),
                            Control<QLabel>(*about, "Label3"), Control<QLabel>(*about, "Label4")})
        pairs.append({label->objectName(), label->palette().color(QPalette::WindowText), window});
      const QPalette mail = Control<QLineEdit>(*about, "Text1")->palette();
      pairs.append({"e-mail", mail.color(QPalette::Text), mail.color(QPalette::Base)});
      Control<QPushButton>(*about, "Command1")->click();
    });
    f.form.OpenAbout();
  }
  QApplication::setPalette(original);
  QCOMPARE(pairs.size(), 6);
  for (const Pair& p : pairs) {
    QVERIFY2(Contrast(p.text, p.base) >= 4.5,
             qPrintable(QStringLiteral("%1: %2 on %3, %4:1")
                            .arg(p.what, p.text.name(), p.base.name())
                            .arg(Contrast(p.text, p.base))));
  }
}

// A context menu asked for from the keyboard (the menu key, Shift+F10) opens the game's menu at
// the target's centre; not while a series runs.
void TestForms::keyboardOpensMenu() {
  const auto menuKey = [](QWidget* w) {
    QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(0, 0), w->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(w, &e);
  };
  LoadedForm f;
  QPoint shownAt;
  Soon([&] {
    QWidget* popup = QApplication::activePopupWidget();
    QVERIFY(popup);
    QCOMPARE(popup, &f.form.PopupMenu());
    shownAt = popup->pos();
    f.form.PopupMenu().close();
  });
  menuKey(&f.form);
  QCOMPARE(shownAt, f.form.Image5().mapToGlobal(f.form.Image5().rect().center()));

  f.form.GameLogic().SelectLevel(2);
  bool opened = true;
  Soon([&] {
    menuKey(&f.form);
    opened = QApplication::activePopupWidget() != nullptr;
    if (opened) QApplication::activePopupWidget()->close();
    f.form.GameLogic().CancelShooting();
  });
  f.form.GameLogic().StartShooting();
  QVERIFY(!opened);
}


// After each shot its points are said, and after the last one the total with them, each once,
// in the log's words; the log itself is as written.
void TestForms::shotsAreSaid_data() {
  QTest::addColumn<int>("level");
  QTest::newRow("beginner") << 0;
  QTest::newRow("professional, points times 3") << 2;
}

void TestForms::shotsAreSaid() {
  QFETCH(int, level);
  LoadedForm f;
  f.form.GameLogic().SelectLevel(std::int16_t(level));
  auto* said = f.form.findChild<forms::Announcer*>();
  QVERIFY(said);
  QStringList afterEach;
  QWidget* focusInSeries = nullptr;
  Soon([&] {
    const auto& s = f.form.GameLogic().State();
    // The bull's eye, a shot beside the rings, the bull's eye: 10, 0 and 10 before the
    // coefficient.
    const float at[3][2] = {{float(s.CenterX), float(s.CenterY)}, {1, 1},
                            {float(s.CenterX), float(s.CenterY)}};
    for (const auto& p : at) {
      f.form.GameLogic().TargetMouseDown(1, 0, p[0], p[1]);
      // Said as the event loop's pass ends.
      QCoreApplication::processEvents();
      afterEach << said->Text();
    }
    focusInSeries = QApplication::focusWidget();
  });
  f.form.GameLogic().StartShooting();
  const QString ten = QString::number(10 * (level + 1));
  const QString total = QString::number(20 * (level + 1));
  QCOMPARE(afterEach, QStringList({ten, "0", ten + ". Набрано очков: " + total}));
  // Said without the focus leaving the target, and shown to nobody.
  QCOMPARE(focusInSeries, static_cast<QWidget*>(&f.form.Image5()));
  QVERIFY(!said->isVisible());
  QAccessibleInterface* notification = QAccessible::queryAccessibleInterface(said);
  QCOMPARE(notification->role(), QAccessible::Notification);
  QVERIFY(notification->state().invisible);
  QVERIFY(QString::fromStdString(f.form.Results().Text()).endsWith("Набрано очков: " + total));
}

// The target window as a screen reader meets it: a window holding the target, named, with the
// holes shot into it and nothing that is never on screen.
void TestForms::screenReaderTree() {
  LoadedForm f;
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&f.form);
  QCOMPARE(window->role(), QAccessible::Window);
  QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Мельтар "));
  const QString target = QStringLiteral("%1 Мишень").arg(int(QAccessible::Graphic), 0, 16);
  const QString hole = QStringLiteral("%1 Пробоина").arg(int(QAccessible::Graphic), 0, 16);
  QCOMPARE(Children(f.form.TargetArea()), QStringList{target});
  QAccessibleInterface* overlay = QAccessible::queryAccessibleInterface(&f.form.Image5());
  QVERIFY(overlay->state().focused);
  // The cancel button is never on screen, and no store, template or holder is in the tree.
  QVERIFY(QAccessible::queryAccessibleInterface(f.form.TargetArea())
              ->indexOfChild(QAccessible::queryAccessibleInterface(f.form.Command1())) < 0);
  QStringList during;
  InSeries(f, [&] {
    const auto& s = f.form.GameLogic().State();
    f.form.GameLogic().TargetMouseDown(1, 0, s.CenterX, s.CenterY);
    f.form.GameLogic().TargetMouseDown(1, 0, s.CenterX + 300, s.CenterY);
    during = Children(f.form.TargetArea());
  });
  QCOMPARE(during.size(), 3);
  QCOMPARE(during.count(hole), 2);
  QVERIFY(during.contains(target));
  // The log and the e-mail line are Russian to a screen reader.
  QAccessibleInterface* log = QAccessible::queryAccessibleInterface(f.form.ResultsLog());
  QVERIFY(log->textInterface());
  int start = -1, end = -1;
  QVERIFY(log->textInterface()->attributes(0, &start, &end).contains("language:ru"));
  QCOMPARE(log->textInterface()->text(0, log->textInterface()->characterCount()),
           f.form.ResultsLog()->toPlainText());
  QVERIFY(log->state().readOnly);
}

// F6 takes the keyboard to the results window's «ОК» and back to the target; never during a
// series.
void TestForms::f6ToResultsAndBack() {
  LoadedForm f;
  f.form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&f.form));
  QTest::keyClick(&f.form.Image5(), Qt::Key_F6);
  QVERIFY(QTest::qWaitForWindowActive(&f.form.Results()));
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.form.ResultsOk()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
  QVERIFY(QTest::qWaitForWindowActive(&f.form));
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&f.form.Image5()));
  // Esc there still presses «ОК».
  QTest::keyClick(&f.form.Image5(), Qt::Key_F6);
  QVERIFY(QTest::qWaitForWindowActive(&f.form.Results()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QVERIFY(!f.form.Results().isVisible());
  f.form.MnuGameRez()->trigger();
  f.form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&f.form));
  bool stayed = false;
  InSeries(f, [&] {
    QTest::keyClick(&f.form.Image5(), Qt::Key_F6);
    QCoreApplication::processEvents();
    stayed = QApplication::focusWidget() == &f.form.Image5() && !f.form.Results().isActiveWindow();
  });
  QVERIFY(stayed);
}

// A press reaches the game as the button's code (1 left, 2 right, 4 middle) and the held keys as
// bits (1 Shift, 2 Ctrl, 4 Alt), at the press's place in twips.
void TestForms::pressCodes_data() {
  QTest::addColumn<Qt::MouseButton>("button");
  QTest::addColumn<Qt::KeyboardModifiers>("keys");
  QTest::addColumn<int>("code");
  QTest::addColumn<int>("shift");
  QTest::newRow("left") << Qt::LeftButton << Qt::KeyboardModifiers() << 1 << 0;
  QTest::newRow("right, Shift") << Qt::RightButton << Qt::KeyboardModifiers(Qt::ShiftModifier) << 2
                                << 1;
  QTest::newRow("middle, Ctrl") << Qt::MiddleButton << Qt::KeyboardModifiers(Qt::ControlModifier)
                                << 4 << 2;
  QTest::newRow("left, Alt+Shift")
      << Qt::LeftButton << Qt::KeyboardModifiers(Qt::AltModifier | Qt::ShiftModifier) << 1 << 5;
  QTest::newRow("left, all three")
      << Qt::LeftButton
      << Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier) << 1 << 7;
}

void TestForms::pressCodes() {
  QFETCH(Qt::MouseButton, button);
  QFETCH(Qt::KeyboardModifiers, keys);
  QFETCH(int, code);
  QFETCH(int, shift);
  QWidget parent;
  std::vector<std::array<float, 4>> presses;
  forms::ClickOverlay overlay(&parent, [&](std::int16_t b, std::int16_t s, float x, float y) {
    presses.push_back({float(b), float(s), x, y});
  });
  overlay.setGeometry(0, 0, 100, 100);
  parent.show();
  QVERIFY(QTest::qWaitForWindowExposed(&parent));
  QTest::mousePress(&overlay, button, keys, QPoint(10, 20));
  QCOMPARE(presses.size(), std::size_t{1});
  QCOMPARE(int(presses[0][0]), code);
  QCOMPARE(int(presses[0][1]), shift);
  QCOMPARE(presses[0][2], platform_qt::ToTwips(10));
  QCOMPARE(presses[0][3], platform_qt::ToTwips(20));
}

QTEST_MAIN(TestForms)
#include "tst_forms.moc"
