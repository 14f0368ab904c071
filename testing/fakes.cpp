// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakes.h"

#include <cstdio>

namespace fakes {

// Formats numbers for the call log and sets up the fixture's controls with the pictures and sizes
// a test starts from. Nine significant digits tell any two floats apart, and whole values stay
// short: 6135 gives "6135".
std::string Num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

Fixture::Fixture(const game::GameState& seed)
    : game(game::Controls{.Form1 = form1,
                          .Form1Pointer = pointer,
                          .Form2 = form2,
                          .Text1 = text1,
                          .Image1 = image1,
                          .Image2 = image2,
                          .Image5 = image5,
                          .Image3 = image3,
                          .Image4 = image4,
                          .mnuGameSery1 = {&sery0, &sery1, &sery2},
                          .MnuGameLevel1 = {&level0, &level1, &level2},
                          .MnuGameSound = sound,
                          .MnuGameRez = rez,
                          .MnuGame = popup},
           game::Services{pump, random, files, player, app}, seed) {
  // Fields are set directly rather than through the setters, so none of this is logged, and it
  // happens after the game has been constructed.
  for (int i = 0; i < 3; ++i) {
    image3.Element(i).picture = std::make_shared<FakePicture>("face" + std::to_string(i));
    image3.Element(i).width = 1515;
    image3.Element(i).height = 1395;
  }
  image1.picture = image3.Element(0).picture;
  image1.width = image1.height = 6135;
  auto& tmpl = image4.Element(0);
  tmpl.picture = std::make_shared<FakePicture>("hole");
  tmpl.left = 9240;
  tmpl.top = 5100;
  tmpl.width = 1530;
  tmpl.height = 1425;
  image2.picture = std::make_shared<FakePicture>("crosshair");
  image5.width = 6045;
  image5.height = 5655;
  // The overlay starts in front, as the start-up sequence leaves it.
  image5.BringToFront();
  // Drops the BringToFront entry and whatever the game's constructor logged, so a test's log
  // starts empty.
  log.Clear();
}

// Walks z as it stands, back to front, so the last name is the frontmost control.
std::vector<std::string> Fixture::StackNames() const {
  std::vector<std::string> names;
  for (const auto* c : z) names.push_back(c->name);
  return names;
}

}  // namespace fakes
