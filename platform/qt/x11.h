#pragma once
// The few window-manager hints that Qt has no flag for.

class QWidget;

namespace platform_qt {

// Asks the window manager to leave an unmapped window out of the task bar and pager. Does
// nothing on platforms other than X11.
void SkipTaskbar(QWidget* window);

}  // namespace platform_qt
