// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <vector>

namespace e2e {

// Runs one tool to its end and blocks the caller meanwhile. Starting and finishing each have the
// full timeoutMs, and a killed tool gets one more second, so a call can last a little over twice
// the timeout. A tool that does not start or does not finish returns early with only err written
// here.
ToolResult RunTool(const QString& program, const QStringList& args, int timeoutMs) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The tools print window names as UTF-8 only in a UTF-8 locale.
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  p.setProcessEnvironment(env);
  p.start(program, args);
  ToolResult r;
  if (!p.waitForStarted(timeoutMs)) {
    r.err = "cannot start " + program.toUtf8();
    return r;
  }
  // A tool that reads its standard input sees the end of it at once instead of waiting there until
  // the timeout.
  p.closeWriteChannel();
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    // Waits for the killed process to go, since a QProcess destroyed while its process still runs
    // warns and blocks in its destructor.
    p.waitForFinished(1000);
    r.err = program.toUtf8() + " did not finish";
    return r;
  }
  // A crash also ends the wait, and the exit code means something only after a normal exit, so the
  // two are kept apart.
  r.finished = p.exitStatus() == QProcess::NormalExit;
  r.exitCode = p.exitCode();
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

// The condition is tried before the clock is looked at, so it runs at least once even with a
// timeout of 0, and once more after the last sleep. With a timeout of 100 and an interval of 30 it
// is tried at about 0, 30, 60, 90 and 120 ms before this gives up.
bool PollUntil(const std::function<bool()>& done, int timeoutMs, int intervalMs) {
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    if (done()) return true;
    if (clock.elapsed() >= timeoutMs) return false;
    QThread::msleep(static_cast<unsigned long>(intervalMs));
  }
}

namespace {

QString Hex(WindowId id) {
  return QStringLiteral("0x%1").arg(id, 0, 16);
}

// Reads the whole number on the line that holds just `label` and a value. The label is tied to the
// start of the line, so "Width" does not match "Border width". `found` is only ever set to false:
// a caller sets it to true once, reads several fields and checks it at the end.
int Field(const QString& text, const QString& label, bool* found) {
  const QRegularExpression re(
      QStringLiteral("^\\s*%1:\\s*(-?\\d+)\\s*$").arg(QRegularExpression::escape(label)),
      QRegularExpression::MultilineOption);
  const QRegularExpressionMatch m = re.match(text);
  if (!m.hasMatch()) {
    *found = false;
    return 0;
  }
  return m.captured(1).toInt();
}

// "NAME = value" from `xprop -notype`, or an empty string when the property is not set.
QString PropertyValue(const QString& target, WindowId id, const QString& property) {
  QStringList args;
  if (target == QLatin1String("root")) {
    args << QStringLiteral("-root");
  } else {
    args << QStringLiteral("-id") << Hex(id);
  }
  args << QStringLiteral("-notype") << property;
  const ToolResult r = RunTool(QStringLiteral("xprop"), args);
  if (!r.Ok()) return {};
  const QString line = QString::fromUtf8(r.out).trimmed();
  // xprop prints no " = " for a property that is not set. Only the first one splits the line, so a
  // value containing the same characters stays whole. A failed xprop also gives an empty string,
  // and callers cannot tell the two apart.
  const qsizetype eq = line.indexOf(QLatin1String(" = "));
  return eq < 0 ? QString() : line.mid(eq + 3);
}

}  // namespace

// `exists` is set only once all four numbers have been read, so a window that goes away in the
// middle leaves the default WindowInfo.
WindowInfo Inspect(WindowId id) {
  WindowInfo info;
  const ToolResult r = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), Hex(id)});
  if (!r.Ok()) return info;
  const QString text = QString::fromUtf8(r.out);
  bool found = true;
  const int ax = Field(text, QStringLiteral("Absolute upper-left X"), &found);
  const int ay = Field(text, QStringLiteral("Absolute upper-left Y"), &found);
  const int w = Field(text, QStringLiteral("Width"), &found);
  const int h = Field(text, QStringLiteral("Height"), &found);
  if (!found) return info;
  info.exists = true;
  info.client = QRect(ax, ay, w, h);
  // Where the window manager announces its frame, that is the frame: some frame windows are
  // larger than what they draw, by invisible borders and shadows.
  const QMargins extents = FrameExtents(id);
  info.offsetInFrame = QPoint(extents.left(), extents.top());
  info.viewable = text.contains(QLatin1String("Map State: IsViewable"));
  info.overrideRedirect = text.contains(QLatin1String("Override Redirect State: yes"));
  return info;
}

// Climbs from the window to the ancestor just below the root: the window itself comes first, its
// outermost frame last, and the root is left out. A client 0x3 in a frame 0x2 under the root 0x1
// gives {0x3, 0x2}. Any failed lookup gives an empty list, not a shorter chain.
QList<WindowId> Ancestry(WindowId id) {
  const QRegularExpression rootRe(QStringLiteral("Root window id: (0x[0-9a-f]+)"));
  const QRegularExpression parentRe(QStringLiteral("Parent window id: (0x[0-9a-f]+)"));
  QList<WindowId> chain{id};
  for (int depth = 0; depth < 16; ++depth) {
    const ToolResult tree =
        RunTool(QStringLiteral("xwininfo"),
                {QStringLiteral("-children"), QStringLiteral("-id"), Hex(chain.last())});
    if (!tree.Ok()) return {};
    const QString text = QString::fromUtf8(tree.out);
    const QString root = rootRe.match(text).captured(1);
    const QString parent = parentRe.match(text).captured(1);
    if (root.isEmpty() || parent.isEmpty()) return {};
    if (parent == root) break;
    chain << parent.toUInt(nullptr, 16);
  }
  return chain;
}

QMargins FrameExtents(WindowId id) {
  const QStringList parts = PropertyValue({}, id, QStringLiteral("_NET_FRAME_EXTENTS"))
                                .split(QLatin1Char(','), Qt::SkipEmptyParts);
  // The property's order is left, right, top, bottom.
  if (parts.size() == 4) {
    // QMargins takes left, top, right, bottom, so the middle two change places: "4, 4, 24, 4"
    // becomes left 4, top 24, right 4, bottom 4.
    return QMargins(parts[0].trimmed().toInt(), parts[2].trimmed().toInt(),
                    parts[1].trimmed().toInt(), parts[3].trimmed().toInt());
  }
  // A window manager that announces nothing (twm) frames a window by reparenting it: the frame
  // is the ancestor just below the root, border included. Read from where each window stands in
  // its parent, which a move of the frame does not change: absolute places read one tool call
  // apart would mix two places of a window that is jumping.
  const QList<WindowId> chain = Ancestry(id);
  // An empty chain, from a failed lookup, ends here too, with no margins.
  if (chain.size() < 2) return {};  // not reparented yet
  QPoint inFrame;
  QSize clientSize, frameSize;
  bool found = true;
  // Adds up the client's place in the frame, one parent at a time. A 640x480 client at 0,21
  // without a border, in a 640x501 frame with a border of 2, gives inFrame 0,21 and then 2,23, and
  // a frame of 644x505. The margins are then left 2, top 23, right 644-2-640 = 2 and bottom
  // 505-23-480 = 2.
  for (qsizetype i = 0; i < chain.size(); ++i) {
    const ToolResult r =
        RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), Hex(chain[i])});
    if (!r.Ok()) return {};
    const QString text = QString::fromUtf8(r.out);
    const int border = Field(text, QStringLiteral("Border width"), &found);
    const QSize size(Field(text, QStringLiteral("Width"), &found),
                     Field(text, QStringLiteral("Height"), &found));
    if (i == 0) clientSize = size;
    // The last window is the frame. Its own place on the root is not read, only its border is
    // added.
    if (i + 1 == chain.size()) {
      // xwininfo's size is inside the border.
      inFrame += QPoint(border, border);
      frameSize = size + QSize(2 * border, 2 * border);
    } else {
      // Its place is the border's outer corner in the parent's inside.
      inFrame += QPoint(Field(text, QStringLiteral("Relative upper-left X"), &found) + border,
                        Field(text, QStringLiteral("Relative upper-left Y"), &found) + border);
    }
  }
  // One field missing in any window of the chain would falsify the sum, so the whole result is
  // dropped.
  if (!found) return {};
  return QMargins(inFrame.x(), inFrame.y(), frameSize.width() - inFrame.x() - clientSize.width(),
                  frameSize.height() - inFrame.y() - clientSize.height());
}

QStringList AtomProperty(WindowId id, const QString& property) {
  QStringList atoms;
  for (const QString& a :
       PropertyValue({}, id, property).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    atoms << a.trimmed();
  }
  return atoms;
}

QString WindowName(WindowId id) {
  QString v = PropertyValue({}, id, QStringLiteral("_NET_WM_NAME"));
  // The size check keeps a lone quote from counting as both the opening and the closing one.
  if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'))) {
    v = v.mid(1, v.size() - 2);
  }
  // xprop escapes quotes and backslashes inside the text.
  v.replace(QLatin1String("\\\""), QLatin1String("\""));
  v.replace(QLatin1String("\\\\"), QLatin1String("\\"));
  return v;
}

QList<WindowId> SearchWindows(const QStringList& conditions) {
  QList<WindowId> ids;
  const ToolResult r =
      RunTool(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + conditions);
  if (!r.finished) return ids;  // no match is exit status 1, with an empty list
  for (const QByteArray& line : r.out.split('\n')) {
    bool ok = false;
    // The ids are decimal here, unlike xwininfo's. The empty piece after the last newline does not
    // convert and is skipped.
    const WindowId id = line.trimmed().toUInt(&ok);
    if (ok) ids << id;
  }
  return ids;
}

// Takes the first viewable match in the order xdotool lists them; 0 means none.
WindowId FindViewableWindow(const QString& nameRegex) {
  for (WindowId w : SearchWindows({QStringLiteral("--name"), nameRegex})) {
    if (Inspect(w).viewable) return w;
  }
  return 0;
}

WindowId ActiveWindow() {
  const ToolResult r = RunTool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
  return r.Ok() ? r.out.trimmed().toUInt() : 0;
}

// This really moves the pointer, and leaves it there. Move and query go in one xdotool call, so no
// second process has to start between them.
WindowId WindowUnderPointer(QPoint screen) {
  const ToolResult r = RunTool(QStringLiteral("xdotool"),
                               {QStringLiteral("mousemove"), QString::number(screen.x()),
                                QString::number(screen.y()), QStringLiteral("getmouselocation"),
                                QStringLiteral("--shell")});
  if (!r.Ok()) return 0;
  for (const QByteArray& line : r.out.split('\n')) {
    if (line.startsWith("WINDOW=")) return line.mid(7).trimmed().toUInt();
  }
  return 0;
}

QList<Monitor> Monitors() {
  QList<Monitor> monitors;
  const ToolResult r = RunTool(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")});
  // " 0: +*name 1920/508x1080/286+1280+0  output"
  static const QRegularExpression line(
      QStringLiteral("^\\s*\\d+:\\s+\\+?(\\*?)\\S+\\s+(\\d+)/\\d+x(\\d+)/\\d+\\+(\\d+)\\+(\\d+)"),
      QRegularExpression::MultilineOption);
  // The groups are the primary star, width, height, x and y. The sample line above gives a QRect
  // at 1280,0 of 1920x1080, marked primary. Output without such a line gives an empty list.
  for (auto it = line.globalMatch(QString::fromUtf8(r.out)); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    monitors.append({QRect(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(2).toInt(),
                           m.captured(3).toInt()),
                     !m.captured(1).isEmpty()});
  }
  return monitors;
}

QRect PrimaryMonitor() {
  const QList<Monitor> monitors = Monitors();
  for (const Monitor& m : monitors) {
    if (m.primary) return m.area;
  }
  // Without a primary one X11 takes the first.
  if (!monitors.isEmpty()) return monitors.first().area;
  return QRect(QPoint(0, 0), ScreenSize());
}

// The area must lie wholly inside a single monitor; one that straddles two is refused even though
// every pixel of it is on the screen.
bool OnOneMonitor(const QRect& area) {
  const QList<Monitor> monitors = Monitors();
  if (monitors.isEmpty()) return QRect(QPoint(0, 0), ScreenSize()).contains(area);
  return std::any_of(monitors.begin(), monitors.end(),
                     [&](const Monitor& m) { return m.area.contains(area); });
}

bool SetScreenMode(QSize size) {
  // Xvfb takes any mode that fits its largest screen; the timings are only for show.
  const QString name = QStringLiteral("%1x%2_test").arg(size.width()).arg(size.height());
  const int w = size.width(), h = size.height();
  QStringList modeline = {QStringLiteral("--newmode"), name, QStringLiteral("60")};
  // For 800x600 the timings are 800 808 816 824 and 600 601 602 603.
  for (int v : {w, w + 8, w + 16, w + 24, h, h + 1, h + 2, h + 3}) modeline << QString::number(v);
  RunTool(QStringLiteral("xrandr"), modeline);  // fails harmlessly when it exists already
  RunTool(QStringLiteral("xrandr"), {QStringLiteral("--addmode"), QStringLiteral("screen"), name});
  // Only this last step decides the result, since the first two may fail when the mode is already
  // there.
  return RunTool(QStringLiteral("xrandr"), {QStringLiteral("--output"), QStringLiteral("screen"),
                                            QStringLiteral("--mode"), name})
      .Ok();
}

QSize ScreenSize() {
  const ToolResult r = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-root")});
  const QString text = QString::fromUtf8(r.out);
  bool found = true;
  const QSize size(Field(text, QStringLiteral("Width"), &found),
                   Field(text, QStringLiteral("Height"), &found));
  return found ? size : QSize();
}

bool Xdotool(const QStringList& args) {
  return RunTool(QStringLiteral("xdotool"), args, 60000).Ok();
}

// True means that xdotool succeeded, not that a window has handled the press yet.
bool PressAt(QPoint screen, int button) {
  // mousedown and mouseup rather than click: click waits after every press.
  return Xdotool({QStringLiteral("mousemove"), QString::number(screen.x()),
                  QString::number(screen.y()), QStringLiteral("mousedown"), QString::number(button),
                  QStringLiteral("mouseup"), QString::number(button)});
}

bool Keys(const QStringList& keys) {
  return Xdotool(QStringList{QStringLiteral("key")} + keys);
}

QImage Screenshot() {
  const ToolResult r =
      RunTool(QStringLiteral("import"),
              {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("ppm:-")});
  QImage picture;
  // After a failure the picture stays null, and converting a null image gives a null image again.
  if (r.Ok()) picture.loadFromData(r.out, "PPM");
  return picture.convertToFormat(QImage::Format_RGB32);
}

QList<DarkDisc> FindDarkDiscs(const QImage& picture, const QRect& area, int coreRadius) {
  const QRect box = area & picture.rect();
  const int w = box.width(), h = box.height();
  QList<DarkDisc> discs;
  if (w <= 0 || h <= 0) return discs;
  std::vector<char> dark(static_cast<size_t>(w) * h), core(dark.size(), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const QRgb c = picture.pixel(box.x() + x, box.y() + y);
      // The brightest channel decides, so a strong colour such as 128,0,0 is not dark.
      dark[static_cast<size_t>(y) * w + x] = std::max({qRed(c), qGreen(c), qBlue(c)}) < 64;
    }
  }
  const int r = coreRadius;
  // Staying coreRadius away from the edges keeps the square inside the box. Pixels nearer the edge
  // are never cores, so a disc cut by the box counts fewer.
  for (int y = r; y < h - r; ++y) {
    for (int x = r; x < w - r; ++x) {
      bool all = true;
      for (int dy = -r; all && dy <= r; ++dy) {
        for (int dx = -r; all && dx <= r; ++dx)
          all = dark[static_cast<size_t>(y + dy) * w + x + dx];
      }
      core[static_cast<size_t>(y) * w + x] = all;
    }
  }
  // 4-connected components of the cores.
  std::vector<int> stack;
  for (int start = 0; start < w * h; ++start) {
    if (!core[start]) continue;
    // A core is cleared when it is pushed, not when it is popped, so no pixel is pushed or counted
    // twice and the outer scan does not start on the same disc again.
    core[start] = 0;
    stack.assign(1, start);
    long sx = 0, sy = 0;
    int n = 0;
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      const int x = i % w, y = i / w;
      sx += x;
      sy += y;
      ++n;
      // -1 stands for a neighbour outside the box. Without the tests on x, the right neighbour of
      // a row's last pixel would be the first pixel of the next row: with w = 10, index 9 leads to
      // 10.
      const int next[4] = {x > 0 ? i - 1 : -1, x + 1 < w ? i + 1 : -1, y > 0 ? i - w : -1,
                           y + 1 < h ? i + w : -1};
      for (const int j : next) {
        if (j >= 0 && core[j]) {
          core[j] = 0;
          stack.push_back(j);
        }
      }
    }
    // The centre is the mean of the core pixels, rounded down and moved back into the picture's
    // coordinates. n is at least 1, as the starting pixel is counted.
    discs << DarkDisc{
        QPoint(box.x() + static_cast<int>(sx / n), box.y() + static_cast<int>(sy / n)), n};
  }
  return discs;
}

}  // namespace e2e
