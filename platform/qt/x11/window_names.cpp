// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/x11/window_names.h"

#include <QEvent>
#include <QGuiApplication>
#include <QString>
#include <QWidget>

#include <xcb/xcb_icccm.h>

#include "platform/qt/x11/connection.h"

namespace platform_qt {

using x11::NativeId;

QByteArray CompoundText(const QString& text) {
  // ISO 8859-5's right half, from 0xA1: Cyrillic, with a soft hyphen, a numero sign and a
  // section sign among it.
  const auto cyrillic = [](char32_t c) -> int {
    if (c >= 0x401 && c <= 0x40C) return static_cast<int>(c - 0x401 + 0xA1);
    if (c == 0xAD) return 0xAD;
    if (c >= 0x40E && c <= 0x44F) return static_cast<int>(c - 0x40E + 0xAE);
    if (c == 0x2116) return 0xF0;
    if (c >= 0x451 && c <= 0x45C) return static_cast<int>(c - 0x451 + 0xF1);
    if (c == 0xA7) return 0xFD;
    if (c >= 0x45E && c <= 0x45F) return static_cast<int>(c - 0x45E + 0xFE);
    return -1;
  };
  // The text starts with ASCII on the left half and Latin-1 on the right.
  QByteArray out;
  char right = 'A';
  const auto use = [&](char set) {
    if (right == set) return;
    out.append("\x1b-").append(set);
    right = set;
  };
  for (const char32_t c : text.toUcs4()) {
    if (c == '\t' || c == '\n' || (c >= 0x20 && c < 0x7F)) {
      out.append(static_cast<char>(c));
    } else if (const int byte = cyrillic(c); byte >= 0 && (c < 0xA0 || c > 0xFF || right == 'L')) {
      use('L');
      out.append(static_cast<char>(byte));
    } else if (c >= 0xA0 && c <= 0xFF) {
      use('A');
      out.append(static_cast<char>(c));
    } else {
      out.append('?');  // no character set here holds it
    }
  }
  return out;
}

namespace {

// Qt writes the legacy names through the C library's locale: under LC_ALL=C the UTF-8 bytes of
// a Cyrillic title go out typed as Latin-1, and the icon names stay empty. Each window's names
// are written again whenever Qt has written its own.
class WindowNames : public QObject {
 public:
  WindowNames() : QObject(qApp) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show && event->type() != QEvent::WindowTitleChange) return false;
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window || !window->isWindow()) return false;
    if (window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip) return false;
    if (const xcb_window_t id = NativeId(window)) Write(id, window->windowTitle());
    return false;
  }

 private:
  // The atoms are asked for at the first window shown, not when the filter goes on.
  static void Write(xcb_window_t id, const QString& title) {
    x11::Atoms* atoms = x11::ServerAtoms();
    if (!atoms) return;
    xcb_connection_t* c = atoms->ewmh.connection;
    const QByteArray legacy = CompoundText(title);
    const QByteArray utf8 = title.toUtf8();
    const auto length = static_cast<uint32_t>(legacy.size());
    xcb_icccm_set_wm_name(c, id, atoms->compoundText, 8, length, legacy.constData());
    xcb_icccm_set_wm_icon_name(c, id, atoms->compoundText, 8, length, legacy.constData());
    xcb_ewmh_set_wm_icon_name(&atoms->ewmh, id, static_cast<uint32_t>(utf8.size()),
                              utf8.constData());
    xcb_flush(c);
  }
};

}  // namespace

void KeepWindowNamesRight() {
  if (x11::Connection()) qApp->installEventFilter(new WindowNames);
}

}  // namespace platform_qt
