// SPDX-License-Identifier: GPL-3.0-or-later
#include "wm_barrier.h"

#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace e2e {

// Opens its own X connection, maps a one-pixel window and drains events until that window's
// MapNotify arrives, the time runs out or the connection fails. Only the notify yields true. With
// no window manager the server maps the window itself, so true alone does not prove that one is
// running.
bool WindowManagerCaughtUp(int timeoutMs) {
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(
      xcb_connect(nullptr, nullptr), &xcb_disconnect);
  if (xcb_connection_has_error(c.get())) return false;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data;
  const xcb_window_t w = xcb_generate_id(c.get());
  // Selected at creation, before the map request, so the MapNotify cannot be missed.
  const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_create_window(c.get(), XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
  // Placed where it asks, in the corner, so that no window manager asks the user to place it.
  xcb_size_hints_t hints{};
  xcb_icccm_size_hints_set_position(&hints, 1, 0, 0);
  xcb_icccm_set_wm_normal_hints(c.get(), w, &hints);
  xcb_icccm_set_wm_name(c.get(), w, XCB_ATOM_STRING, 8, 7, "barrier");
  xcb_map_window(c.get(), w);
  xcb_flush(c.get());

  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  bool mapped = false;
  while (!mapped && !xcb_connection_has_error(c.get())) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c.get())) {
      // The mask drops the top bit, which X sets on events sent by another client.
      if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY &&
          reinterpret_cast<xcb_map_notify_event_t*>(e)->window == w)
        mapped = true;
      std::free(e);
    }
    if (mapped) break;
    // The queue is drained before this sleep, since events xcb has already read would not wake
    // poll. A timeout of 0 still gets one look.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd fd{xcb_get_file_descriptor(c.get()), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(left));
  }
  xcb_destroy_window(c.get(), w);
  xcb_flush(c.get());
  return mapped;
}

}  // namespace e2e
