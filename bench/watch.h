// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A program watched from outside: its windows through the X server, found by their process and
// title among the window manager's clients and their first pixels read off the screen; its
// resident memory; its end.

#include <signal.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace bench {

class X {
 public:
  X() {
    c_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c_)) {
      std::fprintf(stderr, "bench: cannot open the display\n");
      std::exit(2);
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    client_list_ = Atom("_NET_CLIENT_LIST");
    pid_ = Atom("_NET_WM_PID");
    name_ = Atom("_NET_WM_NAME");
    utf8_ = Atom("UTF8_STRING");
  }
  ~X() { xcb_disconnect(c_); }

  // The managed client window of `pid` whose title starts with `title`.
  std::optional<xcb_window_t> FindClient(pid_t pid, const std::string& title) {
    const std::vector<char> list = Property(root_, client_list_, XCB_ATOM_WINDOW);
    const auto* windows = reinterpret_cast<const xcb_window_t*>(list.data());
    for (std::size_t i = 0; i < list.size() / sizeof(xcb_window_t); ++i) {
      const std::vector<char> p = Property(windows[i], pid_, XCB_ATOM_CARDINAL);
      if (p.size() < 4 || *reinterpret_cast<const std::uint32_t*>(p.data()) != std::uint32_t(pid)) {
        continue;
      }
      const std::vector<char> n = Property(windows[i], name_, utf8_);
      if (n.size() >= title.size() && std::memcmp(n.data(), title.data(), title.size()) == 0) {
        return windows[i];
      }
    }
    return std::nullopt;
  }

  bool Viewable(xcb_window_t w) {
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
    const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return viewable;
  }

  // The screen pixel at the centre of the window's client area, 0xRRGGBB.
  std::optional<unsigned> CentrePixel(xcb_window_t w) {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
    if (!g) return std::nullopt;
    const auto cx = static_cast<std::int16_t>(g->width / 2),
               cy = static_cast<std::int16_t>(g->height / 2);
    std::free(g);
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
        c_, xcb_translate_coordinates(c_, w, root_, cx, cy), nullptr);
    if (!t) return std::nullopt;
    const std::int16_t x = t->dst_x, y = t->dst_y;
    std::free(t);
    xcb_get_image_reply_t* img = xcb_get_image_reply(
        c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, x, y, 1, 1, ~0u), nullptr);
    if (!img) return std::nullopt;
    std::optional<unsigned> pixel;
    if (xcb_get_image_data_length(img) >= 4) {
      const std::uint8_t* d = xcb_get_image_data(img);
      pixel = (unsigned(d[2]) << 16) | (unsigned(d[1]) << 8) | d[0];  // 32 bpp, BGRX
    }
    std::free(img);
    return pixel;
  }

 private:
  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
  }
  std::vector<char> Property(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, prop, type, 0, 4096), nullptr);
    std::vector<char> out;
    if (r) {
      const auto* v = static_cast<const char*>(xcb_get_property_value(r));
      out.assign(v, v + xcb_get_property_value_length(r));
      std::free(r);
    }
    return out;
  }

  xcb_connection_t* c_;
  xcb_window_t root_;
  xcb_atom_t client_list_, pid_, name_, utf8_;
};

// The process's VmRSS in MiB; -1 when it has none to read.
inline double RssMb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (f >> key) {
    if (key == "VmRSS:") {
      double kb = 0;
      f >> kb;
      return kb / 1024.0;
    }
    f.ignore(1 << 16, '\n');
  }
  return -1;
}

// SIGTERM, then SIGKILL should it not end within 3 s.
inline void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 300; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace bench
