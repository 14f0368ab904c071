// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frame the window manager draws around a window: asked for before the first map, waited
// for, read once drawn and watched for changes. Off X11, Qt's own frame margins once shown.

#include <QMargins>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace platform_qt {

class EventWait;

// A wait that handles no event, woken by the X server's reports on one window: from
// construction on, a change to its properties, its map or place, or to the windows of the
// screen (the frames). Qt reads its own connection's events on a thread of its own, so these come
// on a connection kept for such waits alone.
class WindowChanges {
 public:
  explicit WindowChanges(const QWidget* window);
  ~WindowChanges();
  // Until the X server reports a change (true) or `deadline` has passed (false). Off X11, false
  // at once.
  bool Await(std::chrono::steady_clock::time_point deadline);

 private:
  std::unique_ptr<EventWait> wait_;
};

// The frame the window manager draws around `window`, in logical pixels: the extents it announces,
// or, where it announces none, what its real parent window adds around the client area. Nothing
// until the window manager has framed the window (or where it never does, as without one).
// Off X11, Qt's own frame margins once the window is shown.
std::optional<QMargins> FrameMargins(const QWidget* window);
// The same in device pixels, the X server's own: at a scale of 2 a border of one device pixel is
// half a logical one, which no logical margin holds.
std::optional<QMargins> DeviceFrameMargins(const QWidget* window);

// Asks the window manager which frame it will draw around `window` once mapped
// (_NET_REQUEST_FRAME_EXTENTS): sent before the first map, with the window's type and hints in
// place, since they decide the frame; makes the native window on X11. False where the window
// manager does not say it answers, or off X11.
bool AskFrameExtents(QWidget* window);
// Whether the window manager announces the frames it draws (_NET_FRAME_EXTENTS). False off X11.
bool FrameExtentsAnnounced();
// The answer to AskFrameExtents, in device pixels, waited for until `deadline` at most, without
// handling any event. Nothing where no answer came by then.
std::optional<QMargins> AnsweredFrameExtents(const QWidget* window,
                                             std::chrono::steady_clock::time_point deadline);

// Waits, without handling any event and until `deadline` at most, for the window manager to
// take `window` in once it is shown, and show it: its WM_STATE normal or iconic, the window
// viewable. False where that did not happen by then, off X11, or with no window manager at all
// (then at once).
bool AwaitTakenIn(const QWidget* window, std::chrono::steady_clock::time_point deadline);

// Runs `changed` from the event loop, soon after anything that may change the frame of
// `window`: the extents announced, a reparenting, a map or a configure. Does nothing off X11;
// true where it watches.
bool WatchFrame(QWidget* window, std::function<void()> changed);

}  // namespace platform_qt
