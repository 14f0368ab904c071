// SPDX-License-Identifier: GPL-3.0-or-later
// The two cue files: found once, beside the executable or in the program's data folders, played
// at their triggers, and the switch.
#include <QtTest>

#include <string>
#include <vector>

#include "fakes.h"
#include "qtest_std.h"

using fakes::Fixture;

namespace {
std::vector<std::string> ToStd(const QStringList& list) {
  std::vector<std::string> out;
  for (const QString& s : list) out.push_back(s.toStdString());
  return out;
}

// The player requests, in order.
std::vector<std::string> Plays(const fakes::CallLog& log) {
  // rfind with position 0 tests for the prefix alone; the 5 characters of "Play " are then cut
  // off, leaving the path.
  std::vector<std::string> out;
  for (const std::string& c : log.Calls())
    if (c.rfind("Play ", 0) == 0) out.push_back(c.substr(5));
  return out;
}

// Discovery as the target window's start-up runs it, then the game's own start-up.
void StartUp(Fixture& f, const std::string& folder, const std::vector<std::string>& files) {
  // The folder and the files must be set before FindSoundFiles(), which settles the paths for the
  // rest of the run. The log is cleared at the end, so later checks see nothing from start-up.
  f.app.folder = folder;
  f.files.plain = {files.begin(), files.end()};
  f.game.FindSoundFiles();
  f.game.StartUp();
  f.log.Clear();
}

// A whole series of 3 shots at the centre, fired from inside the wobble.
void ShootSeries(Fixture& f) {
  const float cx = f.game.State().CenterX, cy = f.game.State().CenterY;
  // Clicks on each pass until the series is over; the test of Shooting matters because the loop
  // may still have passes to finish after the last shot. The centre is captured by value, since it
  // cannot change the aim halfway.
  f.pump.onPass = [&f, cx, cy](long) {
    if (f.game.State().Shooting) f.game.TargetMouseDown(game::kLeftButton, 0, cx, cy);
  };
  f.game.StartShooting();
  // Removes the hook, so that a later use of the pump does not shoot by itself.
  f.pump.onPass = nullptr;
}
}  // namespace

// Each test sets up a folder and a list of files, runs start-up, shoots a series of three and
// compares the paths the player was asked for, in order. With both cues found that makes four
// requests: the shot cue three times, then the end cue. The fake file list can be changed after
// start-up or even during a play, which is how the tests tell what is fixed at start-up from what
// is looked at again.
class TestSoundCues : public QObject {
  Q_OBJECT
 private slots:
  void discoveryAndPlaying_data();
  void discoveryAndPlaying();
  void pathsFixedAtStartUp();
  void cuePlaces_data();
  void cuePlaces();
  void backInItsPlace();
  void switchFlipsOnlyTheMark();
};

void TestSoundCues::discoveryAndPlaying_data() {
  QTest::addColumn<QString>("folder");
  QTest::addColumn<QStringList>("present");
  QTest::addColumn<QString>("path1");
  QTest::addColumn<QString>("path2");
  QTest::addColumn<QStringList>("plays");
  const QString one = "/opt/meltar/1.WAV", two = "/opt/meltar/2.WAV";
  QTest::newRow("both") << "/opt/meltar" << QStringList{one, two} << one << two
                        << QStringList{one, one, one, two};
  // The two cues are independent: a missing one has an empty path and makes no request, while the
  // other still sounds at its own moment.
  QTest::newRow("only 2.WAV: shots silent") << "/opt/meltar" << QStringList{two} << "" << two
                                            << QStringList{two};
  QTest::newRow("only 1.WAV: end silent") << "/opt/meltar" << QStringList{one} << one << ""
                                          << QStringList{one, one, one};
  QTest::newRow("none") << "/opt/meltar" << QStringList{} << "" << "" << QStringList{};
  // Neither another name in the right folder nor the right name in the parent folder counts as a
  // cue.
  QTest::newRow("a file of another name only")
      << "/opt/meltar" << QStringList{"/opt/meltar/3.WAV", "/opt/1.WAV"} << "" << ""
      << QStringList{};
  // The folder's last character is not looked at: a root folder gives two separators in a row.
  QTest::newRow("root folder") << "/" << QStringList{"//1.WAV", "//2.WAV"} << "//1.WAV"
                               << "//2.WAV"
                               << QStringList{"//1.WAV", "//1.WAV", "//1.WAV", "//2.WAV"};
  // The platform could not tell the folder: nothing is looked up, in the root folder least of all.
  QTest::newRow("folder unknown") << "" << QStringList{"/1.WAV", "/2.WAV", "1.WAV", "2.WAV"}
                                  << "" << "" << QStringList{};
  // A separator is added whatever the folder ends in, so the path has two of them and is kept in
  // that form.
  QTest::newRow("folder ending in a separator")
      << "/opt/meltar/" << QStringList{"/opt/meltar//1.WAV"} << "/opt/meltar//1.WAV" << ""
      << QStringList{"/opt/meltar//1.WAV", "/opt/meltar//1.WAV", "/opt/meltar//1.WAV"};
}

void TestSoundCues::discoveryAndPlaying() {
  QFETCH(QString, folder);
  QFETCH(QStringList, present);
  QFETCH(QString, path1);
  QFETCH(QString, path2);
  QFETCH(QStringList, plays);
  Fixture f;
  StartUp(f, folder.toStdString(), ToStd(present));
  // The index is the number in the file name: 1 for the shot cue and 2 for the end cue. An empty
  // string means that none was found.
  QCOMPARE(f.game.State().SoundFile[1], path1.toStdString());
  QCOMPARE(f.game.State().SoundFile[2], path2.toStdString());
  ShootSeries(f);
  // Without this, an empty list of requests could also come from a series that never reached its
  // end.
  QVERIFY(!f.game.State().Shooting);
  QCOMPARE(Plays(f.log), ToStd(plays));
}

void TestSoundCues::pathsFixedAtStartUp() {
  Fixture f;
  StartUp(f, "/opt/meltar", {"/opt/meltar/1.WAV"});
  // 1.WAV goes away and 2.WAV appears after start-up.
  f.files.plain = {"/opt/meltar/2.WAV"};
  ShootSeries(f);
  // The player is still asked for 1.WAV, although it has gone. The end stays silent, because 2.WAV
  // was not there at start-up.
  QCOMPARE(Plays(f.log), (std::vector<std::string>(3, "/opt/meltar/1.WAV")));
}

namespace {
// The four places in the order they are searched; the first is the executable's folder and the
// others are passed as data folders.
const std::string kBeside = "/opt/meltar", kHome = "/home/u/.local/share/meltar",
                  kLocal = "/usr/local/share/meltar", kShare = "/usr/share/meltar";
}  // namespace

void TestSoundCues::cuePlaces_data() {
  QTest::addColumn<QString>("folder");
  QTest::addColumn<QStringList>("dataFolders");
  QTest::addColumn<QStringList>("present");  // at start-up
  QTest::addColumn<QStringList>("removed");  // after start-up
  QTest::addColumn<QStringList>("added");    // after start-up
  QTest::addColumn<QStringList>("plays");    // a series of 3
  const QString beside = QString::fromStdString(kBeside), home = QString::fromStdString(kHome),
                local = QString::fromStdString(kLocal), share = QString::fromStdString(kShare);
  const QStringList data{home, local, share};
  const auto three = [](const QString& path) { return QStringList{path, path, path}; };
  // Ordered by place, two files each, so that mid(2) below takes away exactly the pair beside the
  // executable.
  const QStringList everywhere{beside + "/1.WAV", beside + "/2.WAV", home + "/1.WAV",
                               home + "/2.WAV",   local + "/1.WAV",  local + "/2.WAV",
                               share + "/1.WAV",  share + "/2.WAV"};
  QTest::newRow("beside the executable first")
      << beside << data << everywhere << QStringList{} << QStringList{}
      << three(beside + "/1.WAV") + QStringList{beside + "/2.WAV"};
  QTest::newRow("the user's data folder next")
      << beside << data << everywhere.mid(2) << QStringList{} << QStringList{}
      << three(home + "/1.WAV") + QStringList{home + "/2.WAV"};
  // 2.WAV is in both system folders and comes from the local one, which is earlier in the list;
  // 1.WAV is in the last one alone.
  QTest::newRow("the system's in their order")
      << beside << data << QStringList{share + "/1.WAV", local + "/2.WAV", share + "/2.WAV"}
      << QStringList{} << QStringList{}
      << three(share + "/1.WAV") + QStringList{local + "/2.WAV"};
  // The search is made for each cue separately: 1.WAV is found in the last place and does not pull
  // 2.WAV away from the first.
  QTest::newRow("each cue from its own first place")
      << beside << data << QStringList{share + "/1.WAV", beside + "/2.WAV", home + "/2.WAV"}
      << QStringList{} << QStringList{}
      << three(share + "/1.WAV") + QStringList{beside + "/2.WAV"};
  // Both places ahead of the local folder lose 1.WAV, so the request moves two places on; 2.WAV is
  // untouched and stays with the first.
  QTest::newRow("a removed one falls to the next")
      << beside << data << everywhere << QStringList{beside + "/1.WAV", home + "/1.WAV"}
      << QStringList{} << three(local + "/1.WAV") + QStringList{beside + "/2.WAV"};
  // With no copy left, the request names the first place that had the cue at start-up, and the
  // game does not fall silent by itself.
  QTest::newRow("all removed: the first is asked for, as with one place")
      << beside << data << QStringList{beside + "/1.WAV", share + "/1.WAV"}
      << QStringList{beside + "/1.WAV", share + "/1.WAV"} << QStringList{}
      << three(beside + "/1.WAV");
  // The places that had no cue at start-up are never looked at again.
  QTest::newRow("added after start-up: not played")
      << beside << data << QStringList{share + "/1.WAV"} << QStringList{share + "/1.WAV"}
      << QStringList{beside + "/1.WAV", home + "/1.WAV", beside + "/2.WAV"}
      << three(share + "/1.WAV");
  // The paths "/1.WAV" and "1.WAV" are what joining an empty folder name could produce; they are
  // present to show that neither is picked up.
  QTest::newRow("executable's folder unknown: the data folders still count")
      << "" << data << QStringList{"/1.WAV", "1.WAV", local + "/1.WAV"} << QStringList{}
      << QStringList{} << three(local + "/1.WAV");
  QTest::newRow("no data folder") << beside << QStringList{} << QStringList{beside + "/2.WAV"}
                                  << QStringList{} << QStringList{}
                                  << QStringList{beside + "/2.WAV"};
}

void TestSoundCues::cuePlaces() {
  QFETCH(QString, folder);
  QFETCH(QStringList, dataFolders);
  QFETCH(QStringList, present);
  QFETCH(QStringList, removed);
  QFETCH(QStringList, added);
  QFETCH(QStringList, plays);
  Fixture f;
  // Must come before StartUp(), which runs the search through these folders.
  f.app.dataFolders = ToStd(dataFolders);
  StartUp(f, folder.toStdString(), ToStd(present));
  // The changes are made between start-up and the first shot, so they affect the choice at play
  // time but not the list of places found.
  for (const QString& gone : removed) f.files.plain.erase(gone.toStdString());
  for (const QString& more : added) f.files.plain.insert(more.toStdString());
  ShootSeries(f);
  QVERIFY(!f.game.State().Shooting);
  QCOMPARE(Plays(f.log), ToStd(plays));
}

// Looked at again at every play: a cue removed from the first place and put back there sounds
// from there again, and from the next place in between.
void TestSoundCues::backInItsPlace() {
  Fixture f;
  f.app.dataFolders = {kHome, kShare};
  const std::string first = kBeside + "/1.WAV", next = kShare + "/1.WAV";
  StartUp(f, kBeside, {first, next});
  int plays = 0;
  // Trace: the first shot asks for the first place, and the file is then removed; the second shot
  // falls to the next place, and the file is put back; the third asks for the first place again.
  // There is no 2.WAV, so no fourth request follows.
  f.player.onPlay = [&](const std::string&) {
    if (++plays == 1) {
      f.files.plain.erase(first);
    } else {
      // Runs at the third play too, where inserting a path already in the set changes nothing.
      f.files.plain.insert(first);
    }
  };
  ShootSeries(f);
  QCOMPARE(Plays(f.log), (std::vector<std::string>{first, next, first}));
}

void TestSoundCues::switchFlipsOnlyTheMark() {
  Fixture f;
  StartUp(f, "/opt/meltar", {"/opt/meltar/1.WAV", "/opt/meltar/2.WAV"});
  const game::GameState before = f.game.State();
  const std::string text = f.text1.text;
  // The files go away after start-up: the switch must not look for them again.
  f.files.plain.clear();

  f.game.ToggleSound();
  // The whole log is compared, so the switch may change the menu mark and do nothing else that is
  // logged.
  QCOMPARE(f.log.Calls(), std::vector<std::string>{"MnuGameSound.Checked=0"});
  QVERIFY(!f.sound.checked);
  QCOMPARE(f.text1.text, text);

  // Off: a whole series asks the player for nothing, neither cue.
  ShootSeries(f);
  QCOMPARE(Plays(f.log), std::vector<std::string>{});
  // Three centre shots give 30, which proves that the series was really shot and that the missing
  // requests come from the switch.
  QVERIFY(f.text1.text.find("Набрано очков: 30") != std::string::npos);

  f.log.Clear();
  f.game.ToggleSound();
  QCOMPARE(f.log.Calls(), std::vector<std::string>{"MnuGameSound.Checked=1"});
  QVERIFY(f.sound.checked);
  // Switching off and on again must keep the paths: with the files gone, a new search would leave
  // them empty.
  QCOMPARE(f.game.State().SoundFile[1], before.SoundFile[1]);
  QCOMPARE(f.game.State().SoundFile[2], before.SoundFile[2]);

  ShootSeries(f);
  // The files are still gone, yet the cues are requested again by the paths found at start-up.
  QCOMPARE(Plays(f.log), (std::vector<std::string>{"/opt/meltar/1.WAV", "/opt/meltar/1.WAV",
                                                   "/opt/meltar/1.WAV", "/opt/meltar/2.WAV"}));
}

QTEST_APPLESS_MAIN(TestSoundCues)
#include "tst_sound_cues.moc"
