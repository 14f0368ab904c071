// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Recording fakes of the platform interfaces. Every call that changes something is written to
// one shared log, so a test can assert the order in which the game did things.

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/window_system.h"

namespace fakes {

class CallLog {
 public:
  void Add(std::string call) { calls_.push_back(std::move(call)); }
  const std::vector<std::string>& Calls() const { return calls_; }
  void Clear() { calls_.clear(); }
  // Position of the first call equal to `call`, or -1.
  int IndexOf(const std::string& call) const {
    auto it = std::find(calls_.begin(), calls_.end(), call);
    return it == calls_.end() ? -1 : static_cast<int>(it - calls_.begin());
  }
  bool Has(const std::string& call) const { return IndexOf(call) >= 0; }
  int CountPrefix(const std::string& prefix) const {
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [&](const std::string& c) {
      return c.rfind(prefix, 0) == 0;
    }));
  }

 private:
  std::vector<std::string> calls_;
};

std::string Num(double v);

class FakePicture : public platform::Picture {
 public:
  explicit FakePicture(std::string name) : name(std::move(name)) {}
  std::string name;
};

inline std::string NameOf(const platform::PictureRef& p) {
  auto* f = dynamic_cast<const FakePicture*>(p.get());
  return f ? f->name : std::string("none");
}

// The left and top of a fake window or control, each setting the game makes logged by name.
template <class Interface>
class FakePlaced : public Interface {
 public:
  float Left() const override { return left; }
  float Top() const override { return top; }
  void SetLeft(float v) override {
    left = v;
    log_.Add(name + ".Left=" + Num(v));
  }
  void SetTop(float v) override {
    top = v;
    log_.Add(name + ".Top=" + Num(v));
  }

  std::string name;
  float left = 0, top = 0;

 protected:
  FakePlaced(std::string name, CallLog& log) : name(std::move(name)), log_(log) {}
  CallLog& log_;
};

class FakePictureControl;
// Front-to-back order of a window's picture controls, last is front.
using ZOrder = std::vector<const FakePictureControl*>;

class FakePictureControl : public FakePlaced<platform::PictureControl> {
 public:
  FakePictureControl(std::string name, CallLog& log, ZOrder& z)
      : FakePlaced(std::move(name), log), z_(z) {
    z_.push_back(this);
  }
  ~FakePictureControl() override { std::erase(z_, this); }
  platform::PictureRef GetPicture() const override { return picture; }
  void SetPicture(platform::PictureRef p) override {
    picture = std::move(p);
    log_.Add(name + ".Picture=" + NameOf(picture));
  }
  float Width() const override { return width; }
  float Height() const override { return height; }
  void SetWidth(float v) override {
    width = Snap(v);
    log_.Add(name + ".Width=" + Num(v));
  }
  void SetHeight(float v) override {
    height = Snap(v);
    log_.Add(name + ".Height=" + Num(v));
  }
  void SetVisible(bool v) override {
    visible = v;
    log_.Add(name + ".Visible=" + (v ? "1" : "0"));
  }
  void BringToFront() override {
    std::erase(z_, this);
    z_.push_back(this);
    log_.Add(name + ".ZOrder");
  }

  platform::PictureRef picture;
  float width = 0, height = 0;
  bool visible = true;
  // When set, sizes are kept on this grid, as a window system that stores whole pixels does;
  // what is read back then differs from what was written.
  float sizeGrid = 0;

 private:
  float Snap(float v) const { return sizeGrid > 0 ? std::round(v / sizeGrid) * sizeGrid : v; }
  ZOrder& z_;
};

class FakeControlArray : public platform::ControlArray {
 public:
  FakeControlArray(std::string name, CallLog& log, ZOrder& z, int count)
      : name_(std::move(name)), log_(log), z_(z) {
    for (int i = 0; i < count; ++i) Add(i);
  }
  int Count() const override { return static_cast<int>(elements_.size()); }
  FakePictureControl& Element(int index) override { return *elements_.at(index); }
  void Load(int index) override {
    if (elements_.count(index)) throw std::logic_error("element already loaded");
    FakePictureControl& zero = *elements_.at(0);
    FakePictureControl& e = Add(index);
    e.left = zero.left;
    e.top = zero.top;
    e.width = zero.width;
    e.height = zero.height;
    e.visible = false;
    e.sizeGrid = sizeGrid;
    if (newAtBack) {
      std::erase(z_, &e);
      z_.insert(z_.begin(), &e);
    }
    log_.Add(name_ + ".Load " + std::to_string(index));
  }
  void Unload(int index) override {
    if (index == 0 || !elements_.count(index)) throw std::logic_error("bad unload");
    elements_.erase(index);
    log_.Add(name_ + ".Unload " + std::to_string(index));
  }
  bool Loaded(int index) const { return elements_.count(index) != 0; }
  // A new element lands behind every sibling instead of in front, so only an explicit
  // BringToFront can lift it.
  bool newAtBack = false;
  // Passed on to each newly loaded element.
  float sizeGrid = 0;

 private:
  FakePictureControl& Add(int index) {
    auto e =
        std::make_unique<FakePictureControl>(name_ + "(" + std::to_string(index) + ")", log_, z_);
    auto& ref = *e;
    elements_[index] = std::move(e);
    return ref;
  }
  std::string name_;
  CallLog& log_;
  ZOrder& z_;
  std::map<int, std::unique_ptr<FakePictureControl>> elements_;
};

class FakeWindow : public FakePlaced<platform::Window> {
 public:
  FakeWindow(std::string name, CallLog& log) : FakePlaced(std::move(name), log) {}
  void Move(float l, float t) override {
    left = l;
    top = t;
    ++moves;
    log_.Add(name + ".Move " + Num(l) + " " + Num(t));
  }
  bool IsVisible() const override { return visible; }
  void Show() override {
    visible = true;
    log_.Add(name + ".Show");
  }
  void Hide() override {
    visible = false;
    log_.Add(name + ".Hide");
  }
  void SetFocus() override { log_.Add(name + ".SetFocus"); }

  bool visible = true;
  int moves = 0;
};

class FakePointer : public platform::Pointer {
 public:
  explicit FakePointer(CallLog& log) : log_(log) {}
  void SetMousePointer(platform::MousePointer p) override {
    pointer = p;
    log_.Add(std::string("Form1.MousePointer=") +
             (p == platform::MousePointer::kCustom ? "99" : "0"));
  }
  void SetMouseIcon(platform::PictureRef p) override {
    icon = p;
    log_.Add("Form1.MouseIcon=" + NameOf(p));
  }
  platform::MousePointer pointer = platform::MousePointer::kDefault;
  platform::PictureRef icon;

 private:
  CallLog& log_;
};

class FakeTextBox : public platform::TextBox {
 public:
  std::string Text() const override { return text; }
  void SetText(const std::string& t) override {
    text = t;
    edits.push_back("set " + t);
  }
  void Append(const std::string& addition) override {
    text += addition;
    edits.push_back("append " + addition);
  }
  std::string text;
  std::vector<std::string> edits;  // each write, in order
};

class FakeCheck : public platform::CheckItem {
 public:
  FakeCheck(std::string name, CallLog& log, bool checked)
      : name(std::move(name)), checked(checked), log_(log) {}
  bool Checked() const override { return checked; }
  void SetChecked(bool c) override {
    checked = c;
    log_.Add(name + ".Checked=" + (c ? "1" : "0"));
  }
  std::string name;
  bool checked;

 private:
  CallLog& log_;
};

class FakePopup : public platform::PopupMenu {
 public:
  explicit FakePopup(CallLog& log) : log_(log) {}
  void PopupAtPointer() override {
    ++shown;
    log_.Add("MnuGame.Popup");
    if (onPopup) onPopup();
  }
  int shown = 0;
  std::function<void()> onPopup;

 private:
  CallLog& log_;
};

// Counts passes; `onPass` runs inside each pass with the pass's number (from 1), as a nested
// handler would. Returns false once `quitting` is set.
class FakePump : public platform::EventPump {
 public:
  explicit FakePump(CallLog& log) : log_(log) {}
  bool DoEvents(int n) override {
    log_.Add("Pump " + std::to_string(n));
    calls.push_back(n);
    for (int i = 0; i < n && !quitting; ++i) {
      ++passes;
      if (onPass) onPass(passes);
    }
    return !quitting;
  }
  long passes = 0;
  std::vector<int> calls;
  bool quitting = false;
  std::function<void(long)> onPass;

 private:
  CallLog& log_;
};

// Hands out scripted numbers, then `fallback`. Counts re-seeds.
class FakeRandom : public platform::RandomSource {
 public:
  void Reseed() override { ++reseeds; }
  float Next() override {
    if (!script.empty()) {
      float r = script.front();
      script.pop_front();
      return r;
    }
    return fallback;
  }
  std::deque<float> script;
  float fallback = 0.0f;
  int reseeds = 0;
};

class FakeFiles : public platform::FileLookup {
 public:
  std::string FindPlainFile(const std::string& path) const override {
    return plain.count(path) ? path.substr(path.find_last_of('/') + 1) : std::string();
  }
  std::set<std::string> plain;
};

class FakeSound : public platform::SoundPlayer {
 public:
  explicit FakeSound(CallLog& log) : log_(log) {}
  void Play(const std::string& path) override {
    log_.Add("Play " + path);
    if (onPlay) onPlay(path);
  }
  // Runs at each request, to see what the game had done by then.
  std::function<void(const std::string&)> onPlay;

 private:
  CallLog& log_;
};

class FakeApp : public platform::AppInfo {
 public:
  std::string AppFolder() const override { return folder; }
  std::vector<std::string> DataFolders() const override { return dataFolders; }
  std::string folder = "/opt/meltar";
  std::vector<std::string> dataFolders;
};

// The target and results windows as the game sees them, with a Game on top. The overlay has the
// size of a 409-pixel window's client area under a typical frame. The game starts from `seed`.
struct Fixture {
  explicit Fixture(const game::GameState& seed = {});

  CallLog log;
  ZOrder z;
  FakeWindow form1{"Form1", log};
  FakePointer pointer{log};
  FakeWindow form2{"Form2", log};
  FakeTextBox text1;
  FakePictureControl image1{"Image1", log, z};
  FakeControlArray image4{"Image4", log, z, 1};
  FakePictureControl image5{"Image5", log, z};
  FakePictureControl image2{"Image2", log, z};
  FakeControlArray image3{"Image3", log, z, 3};
  FakeCheck sery0{"mnuGameSery1(0)", log, true}, sery1{"mnuGameSery1(1)", log, false},
      sery2{"mnuGameSery1(2)", log, false};
  FakeCheck level0{"MnuGameLevel1(0)", log, true}, level1{"MnuGameLevel1(1)", log, false},
      level2{"MnuGameLevel1(2)", log, false};
  FakeCheck sound{"MnuGameSound", log, true};
  FakeCheck rez{"MnuGameRez", log, true};
  FakePopup popup{log};
  FakePump pump{log};
  FakeRandom random;
  FakeFiles files;
  FakeSound player{log};
  FakeApp app;
  game::Game game;

  // Holes 1..ShotCount in stacking order from back to front, by name.
  std::vector<std::string> StackNames() const;
};

}  // namespace fakes
