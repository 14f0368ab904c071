// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The legacy window names (WM_NAME, WM_ICON_NAME) in the encoding every window manager reads,
// whatever the locale.

#include <QByteArray>

class QString;

namespace platform_qt {

// A title in COMPOUND_TEXT, the legacy names' encoding that every window manager reads: ASCII,
// Latin-1 and Cyrillic, '?' for any other character.
QByteArray CompoundText(const QString& text);

// From now on every window's WM_NAME and WM_ICON_NAME are its title in COMPOUND_TEXT and its
// _NET_WM_ICON_NAME the title, whatever the locale. Does nothing off X11.
void KeepWindowNamesRight();

}  // namespace platform_qt
