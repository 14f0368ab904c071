// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/x11/server_probe.h"

#include <xcb/xcb.h>

#include "platform/qt/x11/freed.h"

namespace platform_qt::x11 {

namespace {

// Searches every screen and depth the server listed at connection setup, so no request is sent;
// the visual need not belong to the default screen.
bool HasVisual(xcb_connection_t* c, unsigned visual) {
  for (auto s = xcb_setup_roots_iterator(xcb_get_setup(c)); s.rem; xcb_screen_next(&s)) {
    for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d)) {
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
        if (v.data->visual_id == visual) return true;
      }
    }
  }
  return false;
}

// The RESOURCE_MANAGER text of screen `screenNumber`'s root window, as Qt reads it.
std::string Resources(xcb_connection_t* c, int screenNumber) {
  auto s = xcb_setup_roots_iterator(xcb_get_setup(c));
  // Screens can only be stepped through in order: for display ":0.1" the number is 1 and one step
  // is made. Running out of screens leaves rem at 0.
  for (int i = 0; i < screenNumber && s.rem; ++i) xcb_screen_next(&s);
  if (!s.rem) return {};
  // The length limit counts 32-bit units, so 1 << 20 allows 4 MiB of text.
  const Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(
      c,
      xcb_get_property(c, 0, s.data->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0,
                       1 << 20),
      nullptr)};
  if (!reply) return {};
  // Property bytes carry no terminating null, so the length must come from the reply.
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.reply)),
                     static_cast<size_t>(xcb_get_property_value_length(reply.reply)));
}

}  // namespace

std::optional<std::string> ServerResources(const std::string& display,
                                           std::optional<unsigned> visual) {
  int screen = 0;
  xcb_connection_t* c = xcb_connect(display.c_str(), &screen);
  std::optional<std::string> resources;
  // Once this test passes, a missing property still yields an empty string, distinct from nullopt.
  if (c && !xcb_connection_has_error(c) && (!visual || HasVisual(c, *visual)))
    resources = Resources(c, screen);
  // A connection that failed still has to be disconnected to release it.
  if (c) xcb_disconnect(c);
  return resources;
}

bool ServerAnswers(const std::string& display) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  bool answered = false;
  if (c && !xcb_connection_has_error(c)) {
    // Input focus is asked for only because the request changes nothing and always has a reply;
    // its content is ignored.
    const Freed<xcb_get_input_focus_reply_t> reply{
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)};
    answered = static_cast<bool>(reply);
  }
  if (c) xcb_disconnect(c);
  return answered;
}

}  // namespace platform_qt::x11
