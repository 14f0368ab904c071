// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/x11/move_answers.h"

#include <QByteArray>
#include <QWidget>
#include <cstdint>

#include "platform/qt/x11/connection.h"

namespace platform_qt {

class MoveAnswers::Filter final : public x11::WindowEventFilter {
 public:
  explicit Filter(QWidget* window) : WindowEventFilter(window) {}

  void Mark(xcb_connection_t* c) {
    // A request that does nothing: its number is that of everything sent before it, plus one.
    mark_ = xcb_no_operation(c).sequence;
    answered_ = false;
  }
  bool Answered() const { return answered_; }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (answered_ || type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY) return false;
    const auto* notice = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
    // An event carries the number of the last request the server had done when it made it.
    if (notice->window == x11::NativeId(window_) &&
        static_cast<std::int32_t>(event->full_sequence - mark_) >= 0) {
      answered_ = true;
    }
    return false;
  }

 private:
  std::uint32_t mark_ = 0;
  bool answered_ = true;
};

MoveAnswers::MoveAnswers(QWidget* window) {
  if (x11::Connection()) filter_ = new Filter(window);
}

MoveAnswers::~MoveAnswers() = default;

void MoveAnswers::Mark() {
  if (filter_) filter_->Mark(x11::Connection());
}

bool MoveAnswers::Answered() const {
  return !filter_ || filter_->Answered();
}

}  // namespace platform_qt
