// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every subject of what the game asks of X11 itself, for a file that needs several of them:
// close requests while a modal window blocks, the frame and its extents, the legacy window
// names, where a window stands and moves past Qt, the window-manager hints and states.

#include "platform/qt/close_requests.h"
#include "platform/qt/frame_extents.h"
#include "platform/qt/window_names.h"
#include "platform/qt/window_position.h"
#include "platform/qt/wm_hints.h"
