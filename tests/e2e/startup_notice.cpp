// SPDX-License-Identifier: GPL-3.0-or-later
// Starts a program as a launcher does under start-up notification (DESKTOP_STARTUP_ID set) and
// listens on the root window, as a task bar does, for the message that ends the start-up: the
// desktop entry's StartupNotify=true promises it, and without it a desktop shows a busy pointer
// until its own time-out.
//
//   startup_notice PROGRAM [ARGUMENTS...]
//
// Prints every start-up message heard. Exit status 0 when "remove: ID=<the id given>" came
// within 20 s, 1 when not.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
  const xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(r);
  return atom;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENTS...]\n", argv[0]);
    return 2;
  }
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "startup_notice: no X display\n");
    return 1;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
  const xcb_window_t root = it.data->root;
  const xcb_atom_t begin = Atom(c, "_NET_STARTUP_INFO_BEGIN");
  const xcb_atom_t more = Atom(c, "_NET_STARTUP_INFO");
  // The messages go to the root window with the property-change mask.
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(c);

  const std::string id = "startup_notice-" + std::to_string(getpid()) + "_TIME0";
  const pid_t child = fork();
  if (child == 0) {
    setenv("DESKTOP_STARTUP_ID", id.c_str(), 1);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  std::printf("started %s with DESKTOP_STARTUP_ID=%s\n", argv[1], id.c_str());

  // A message comes in pieces of 20 bytes, the first of type BEGIN, ending with a NUL byte;
  // pieces of several senders are told apart by the window they name.
  std::map<xcb_window_t, std::string> partial;
  bool removed = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!removed && std::chrono::steady_clock::now() < deadline) {
    xcb_generic_event_t* e = xcb_poll_for_event(c);
    if (!e) {
      if (xcb_connection_has_error(c)) break;
      pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
      poll(&fd, 1, 50);
      continue;
    }
    if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
      const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
      if (m->format == 8 && (m->type == begin || m->type == more)) {
        std::string& text = partial[m->window];
        if (m->type == begin) text.clear();
        const char* data = reinterpret_cast<const char*>(m->data.data8);
        const std::size_t n = strnlen(data, 20);
        text.append(data, n);
        if (n < 20) {
          std::printf("heard: %s\n", text.c_str());
          if (text.rfind("remove:", 0) == 0 && text.find("ID=" + id) != std::string::npos) {
            removed = true;
          }
          partial.erase(m->window);
        }
      }
    }
    std::free(e);
  }
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  xcb_disconnect(c);
  if (!removed) {
    std::printf("FAIL: no \"remove: ID=%s\" within 20 s\n", id.c_str());
    return 1;
  }
  std::printf("start-up notification completed\n");
  return 0;
}
