// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the game logic asks of the window system, one small interface per service. Positions and
// sizes are twips as single-precision numbers; texts are UTF-8. The Qt implementation lives in
// platform/qt, the recording fakes in testing/.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A picture that controls can share: setting one control's picture from another shows the same
// drawing, not a copy.
class Picture {
 public:
  virtual ~Picture() = default;
};
using PictureRef = std::shared_ptr<const Picture>;

// A picture control: draws its picture stretched to its own size.
class PictureControl {
 public:
  virtual ~PictureControl() = default;
  virtual PictureRef GetPicture() const = 0;
  virtual void SetPicture(PictureRef picture) = 0;
  virtual float Left() const = 0;
  virtual float Top() const = 0;
  virtual float Width() const = 0;
  virtual float Height() const = 0;
  virtual void SetLeft(float twips) = 0;
  virtual void SetTop(float twips) = 0;
  virtual void SetWidth(float twips) = 0;
  virtual void SetHeight(float twips) = 0;
  virtual void SetVisible(bool visible) = 0;
  // Above its siblings, in drawing and in taking mouse presses.
  virtual void BringToFront() = 0;
};

// A control array of picture controls whose elements are loaded and unloaded at run time.
// Element 0 exists from the start; a newly loaded element starts hidden, with element 0's size,
// position and stretching, and no picture.
class ControlArray {
 public:
  virtual ~ControlArray() = default;
  virtual int Count() const = 0;
  virtual PictureControl& Element(int index) = 0;
  virtual void Load(int index) = 0;
  virtual void Unload(int index) = 0;
};

// A menu item's check mark.
class CheckItem {
 public:
  virtual ~CheckItem() = default;
  virtual bool Checked() const = 0;
  virtual void SetChecked(bool checked) = 0;
};

// A menu kept off the menu bar, shown at the mouse pointer; a chosen item runs its handler
// before PopupAtPointer returns.
class PopupMenu {
 public:
  virtual ~PopupMenu() = default;
  virtual void PopupAtPointer() = 0;
};

// A top-level window as the logic moves, shows and focuses it.
class Window {
 public:
  virtual ~Window() = default;
  virtual float Left() const = 0;
  virtual float Top() const = 0;
  virtual void SetLeft(float twips) = 0;
  virtual void SetTop(float twips) = 0;
  // Both edges in one step, the size kept.
  virtual void Move(float left, float top) = 0;
  virtual bool IsVisible() const = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void SetFocus() = 0;
};

enum class MousePointer : std::int16_t { kDefault = 0, kCustom = 99 };

// A window's mouse pointer: the default arrow or a custom one drawn from a picture.
class Pointer {
 public:
  virtual ~Pointer() = default;
  virtual void SetMousePointer(MousePointer pointer) = 0;
  virtual void SetMouseIcon(PictureRef picture) = 0;
};

// A text box whose text is read and written whole, or added to at its end.
class TextBox {
 public:
  virtual ~TextBox() = default;
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual void Append(const std::string& addition) = 0;
};

// Handles pending window events for a number of passes. Returns false once the application is
// quitting: the caller must then unwind without touching its windows.
class EventPump {
 public:
  virtual ~EventPump() = default;
  virtual bool DoEvents(int passes) = 0;
};

// A random generator that is re-seeded from the clock.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual void Reseed() = 0;
  // The next number, 0 <= r < 1.
  virtual float Next() = 0;
};

// Looks up ordinary files: folders, hidden and system files do not count.
class FileLookup {
 public:
  virtual ~FileLookup() = default;
  // The name of the matching file, or an empty text when there is none.
  virtual std::string FindPlainFile(const std::string& path) const = 0;
};

// Plays a WAV file in the background and returns at once; a new request stops a sound still
// playing; failures are silent.
class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  virtual void Play(const std::string& path) = 0;
};

// Facts about the running program.
class AppInfo {
 public:
  virtual ~AppInfo() = default;
  // The folder that holds the executable, as the system reports it.
  virtual std::string AppFolder() const = 0;
  // The program's own folders in the user's and then the system's data folders, most important
  // first: absolute paths only, none twice; empty where none can be known.
  virtual std::vector<std::string> DataFolders() const = 0;
};

}  // namespace platform
