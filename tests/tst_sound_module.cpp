// SPDX-License-Identifier: GPL-3.0-or-later
// The sound module that the game loads at its first cue.
#include <QtTest>

#include <QLibrary>
#include <QLoggingCategory>
#include <QScopeGuard>

#include "message_capture.h"
#include "sound/sound_cue_player.h"

class TestSoundModule : public QObject {
  Q_OBJECT
 private slots:
  void loadsAndMakesABackend();
  void playerStaysSilentWithoutTheModule_data();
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

void TestSoundModule::playerStaysSilentWithoutTheModule_data() {
  QTest::addColumn<bool>("asked");
  QTest::newRow("by default") << false;
  QTest::newRow("diagnostics asked for") << true;
}

// The test binary's folder holds no module: the player finds none and plays nothing, and says
// so only when asked.
void TestSoundModule::playerStaysSilentWithoutTheModule() {
  QFETCH(bool, asked);
  if (!asked && qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
    QSKIP("the environment sets logging rules of its own");
  if (asked) QLoggingCategory::setFilterRules(QStringLiteral("meltar.sound.debug=true"));
  const auto rulesBack = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
  QVERIFY(!QFileInfo::exists(QCoreApplication::applicationDirPath() + "/meltar-sound.so"));
  QStringList said;
  {
    const MessageCapture capture;
    QCOMPARE(sound::LoadSoundOutputBackend().get(), nullptr);
    said = MessageCapture::Said();
  }
  if (!asked) {
    QCOMPARE(said, QStringList());
    return;
  }
  QVERIFY(!said.isEmpty());
  for (const QString& line : said) QVERIFY2(line.startsWith("meltar.sound: "), qPrintable(line));
  QVERIFY2(said.last().contains("no sound module could be loaded"), qPrintable(said.last()));
}

QTEST_GUILESS_MAIN(TestSoundModule)
#include "tst_sound_module.moc"
