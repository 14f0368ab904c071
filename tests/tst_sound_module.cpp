// The sound module that the game loads at its first cue.
#include <QtTest>

#include <QLibrary>

#include "sound/sound_cue_player.h"

class TestSoundModule : public QObject {
  Q_OBJECT
 private slots:
  void loadsAndMakesABackend();
  void playerStaysSilentWithoutTheModule();
};

void TestSoundModule::loadsAndMakesABackend() {
  QLibrary module(QStringLiteral(MELTAR_SOUND_MODULE));
  QVERIFY2(module.load(), qPrintable(module.errorString()));
  using Make = sound::CueBackend* (*)();
  auto make = reinterpret_cast<Make>(module.resolve("meltar_make_cue_backend"));
  QVERIFY(make);
  std::unique_ptr<sound::CueBackend> backend(make());
  QVERIFY(backend);
  // Whether there is an output depends on the machine; asking must not fail without a server.
  (void)backend->HasAudioOutput();
}

void TestSoundModule::playerStaysSilentWithoutTheModule() {
  // The test binary's folder holds no module: the player finds none and plays nothing.
  QVERIFY(!QFileInfo::exists(QCoreApplication::applicationDirPath() + "/meltar-sound.so"));
  QCOMPARE(sound::LoadSoundOutputBackend().get(), nullptr);
}

QTEST_GUILESS_MAIN(TestSoundModule)
#include "tst_sound_module.moc"
