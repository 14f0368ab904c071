// SPDX-License-Identifier: GPL-3.0-or-later
// Looking up the cue files: only ordinary, visible files count, a link to one included; the data
// folders they are looked for in, from the XDG variables.
#include <QtTest>

#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/app_info.h"
#include "platform/qt/file_lookup.h"
#include "qtest_std.h"

// Tests two lookups against real state: FindPlainFile against a tree of files in a temporary
// folder, and DataFolders against environment variables set just for the call. initTestCase builds
// the tree once, through Put and Link, and the path rows then only read it, writing "@" for its
// root. A path row expects the bare file name, or an empty text where nothing counts as found. The
// folder test does not use the tree; it changes the process's environment and restores it before
// comparing, so one row cannot disturb the next.
class TestFileLookup : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void findPlainFile_data();
  void findPlainFile();
  void dataFolders_data();
  void dataFolders();

 private:
  void Put(const QString& name);
  void Link(const QString& name, const QString& target);

  QTemporaryDir dir_;
  QString root_;
  // -1 means no socket was opened, so the cleanup after an early failure closes nothing.
  int socket_ = -1;
};

void TestFileLookup::Put(const QString& name) {
  QFile f(root_ + "/" + name);
  // Opening a file for writing does not create its folders. mkpath also succeeds on a folder that
  // exists, so several files can share one.
  QVERIFY(QDir().mkpath(QFileInfo(f).path()));
  QVERIFY(f.open(QIODevice::WriteOnly));
  QVERIFY(f.write("RIFF") == 4);
}

void TestFileLookup::Link(const QString& name, const QString& target) {
  QVERIFY(QDir().mkpath(QFileInfo(root_ + "/" + name).path()));
  // The target is stored as given and need not exist, which allows dangling links and links made
  // before their targets.
  QVERIFY(QFile::link(target, root_ + "/" + name));
}

void TestFileLookup::initTestCase() {
  QVERIFY(dir_.isValid());
  root_ = dir_.path();
  Put("Игры/Мельтар/1.WAV");
  Put("Игры/Мельтар/выстрел.WAV");
  // mkpath takes the last part as a folder too, so this is a folder named like a cue file.
  QVERIFY(QDir().mkpath(root_ + "/папка/1.WAV"));
  Put("скрытый/.1.WAV");
  Put("регистр/1.wav");
  Put(".local/share/meltar/1.WAV");
  Link("ссылки/1.WAV", root_ + "/Игры/Мельтар/1.WAV");
  // A relative target is resolved from the link's own folder, hence the "../" to climb out of it.
  Link("ссылки/relative.WAV", "../Игры/Мельтар/1.WAV");
  Link("ссылки/.1.WAV", root_ + "/Игры/Мельтар/1.WAV");
  Link("ссылки/visible.WAV", root_ + "/скрытый/.1.WAV");
  Link("ссылки/dangling.WAV", root_ + "/нет/1.WAV");
  Link("ссылки/folder.WAV", root_ + "/папка/1.WAV");
  Link("ссылки/fifo.WAV", root_ + "/fifo/1.WAV");
  QVERIFY(QDir().mkpath(root_ + "/fifo"));
  // Opening a fifo for reading waits for a writer, so a lookup that opened what it found could
  // hang here.
  QCOMPARE(::mkfifo(QFile::encodeName(root_ + "/fifo/1.WAV").constData(), 0644), 0);
  Put("закрытый/1.WAV");
  // No permission bits at all: the file exists but is not readable. Its row still expects it to be
  // found.
  QVERIFY(QFile::setPermissions(root_ + "/закрытый/1.WAV", {}));

  QVERIFY(QDir().mkpath(root_ + "/socket"));
  const QByteArray socketPath = QFile::encodeName(root_ + "/socket/1.WAV");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a fixed array. The strict comparison leaves at least one zero byte from the
  // initialisation above to end the path.
  QVERIFY(size_t(socketPath.size()) < sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.constData(), socketPath.size());
  socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
  QVERIFY(socket_ >= 0);
  // bind creates the socket's entry in the file system; nothing connects to it, so listen is not
  // needed.
  QCOMPARE(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
}

void TestFileLookup::cleanupTestCase() {
  if (socket_ >= 0) ::close(socket_);
}

void TestFileLookup::init() {
  // QtTest forgets this setting after each test function, so it belongs here and not in
  // initTestCase.
  QTest::failOnWarning(QRegularExpression(".*"));
}

void TestFileLookup::findPlainFile_data() {
  QTest::addColumn<QByteArray>("path");  // UTF-8, "@" standing for the test folder
  QTest::addColumn<QByteArray>("found");
  QTest::newRow("regular file") << QByteArray("@/Игры/Мельтар/1.WAV") << QByteArray("1.WAV");
  QTest::newRow("Cyrillic name") << QByteArray("@/Игры/Мельтар/выстрел.WAV")
                                 << QByteArray("выстрел.WAV");
  QTest::newRow("doubled before the name")
      << QByteArray("@/Игры/Мельтар//1.WAV") << QByteArray("1.WAV");
  QTest::newRow("doubled everywhere")
      << QByteArray("@//Игры///Мельтар//1.WAV") << QByteArray("1.WAV");
  QTest::newRow("link to a regular file") << QByteArray("@/ссылки/1.WAV") << QByteArray("1.WAV");
  QTest::newRow("relative link") << QByteArray("@/ссылки/relative.WAV")
                                 << QByteArray("relative.WAV");
  // The name asked for decides what is hidden, not the name of the link's target; "hidden link"
  // below is the reverse case.
  QTest::newRow("visible link to a hidden file")
      << QByteArray("@/ссылки/visible.WAV") << QByteArray("visible.WAV");
  QTest::newRow("unreadable file") << QByteArray("@/закрытый/1.WAV") << QByteArray("1.WAV");
  QTest::newRow("folder") << QByteArray("@/папка/1.WAV") << QByteArray();
  QTest::newRow("folder, trailing separator") << QByteArray("@/папка/1.WAV/") << QByteArray();
  // Only the last part of the path is judged: a dot at the start of a parent folder's name does
  // not hide the file.
  QTest::newRow("in a hidden folder")
      << QByteArray("@/.local/share/meltar/1.WAV") << QByteArray("1.WAV");
  QTest::newRow("hidden file") << QByteArray("@/скрытый/.1.WAV") << QByteArray();
  QTest::newRow("hidden link") << QByteArray("@/ссылки/.1.WAV") << QByteArray();
  QTest::newRow("dangling link") << QByteArray("@/ссылки/dangling.WAV") << QByteArray();
  QTest::newRow("link to a folder") << QByteArray("@/ссылки/folder.WAV") << QByteArray();
  QTest::newRow("link to a fifo") << QByteArray("@/ссылки/fifo.WAV") << QByteArray();
  QTest::newRow("fifo") << QByteArray("@/fifo/1.WAV") << QByteArray();
  QTest::newRow("socket") << QByteArray("@/socket/1.WAV") << QByteArray();
  QTest::newRow("device") << QByteArray("/dev/null") << QByteArray();
  QTest::newRow("missing file") << QByteArray("@/Игры/Мельтар/2.WAV") << QByteArray();
  QTest::newRow("missing folder") << QByteArray("@/нет/1.WAV") << QByteArray();
  QTest::newRow("other letter case") << QByteArray("@/регистр/1.WAV") << QByteArray();
  QTest::newRow("file as a folder") << QByteArray("@/Игры/Мельтар/1.WAV/x") << QByteArray();
  QTest::newRow("file, trailing separator") << QByteArray("@/Игры/Мельтар/1.WAV/") << QByteArray();
  QTest::newRow("no wildcards") << QByteArray("@/Игры/Мельтар/*.WAV") << QByteArray();
  QTest::newRow("the folder itself") << QByteArray("@") << QByteArray();
  QTest::newRow("empty path") << QByteArray() << QByteArray();
  // The sum is evaluated before <<, giving one path with the NUL kept in it. Cut at the NUL, it
  // would name an existing file and be found.
  QTest::newRow("NUL inside") << QByteArray("@/Игры/Мельтар/1.WAV") + '\0' + "x" << QByteArray();
}

void TestFileLookup::findPlainFile() {
  QFETCH(QByteArray, path);
  QFETCH(QByteArray, found);
  // Replaces each "@" in the path, so no row can use that character in a file name.
  path.replace('@', root_.toUtf8());
  const platform_qt::QtFileLookup lookup;
  // Passing the length keeps the bytes after an embedded NUL.
  QCOMPARE(lookup.FindPlainFile(std::string(path.constData(), path.size())), found.toStdString());
}

void TestFileLookup::dataFolders_data() {
  // Each variable's value; a null text leaves it unset.
  QTest::addColumn<QString>("home");
  QTest::addColumn<QString>("dataHome");
  QTest::addColumn<QString>("dataDirs");
  QTest::addColumn<QStringList>("folders");
  // A default QString is null, while "" in a row is empty but not null; dataFolders tells unset
  // from empty by this.
  const QString unset;
  const QStringList system{"/usr/local/share/meltar", "/usr/share/meltar"};
  const QString user = "/home/u/.local/share/meltar";
  QTest::newRow("both set") << "/home/u" << "/home/u/data" << "/opt/a:/opt/b"
                            << QStringList{"/home/u/data/meltar", "/opt/a/meltar", "/opt/b/meltar"};
  QTest::newRow("unset: the defaults") << "/home/u" << unset << unset << QStringList{user} + system;
  QTest::newRow("empty: the defaults") << "/home/u" << "" << "" << QStringList{user} + system;
  // A relative path is no path: were it taken, the game would read from the folder it was
  // started in. Qt's ":/" is its resources, a relative name to the file system.
  QTest::newRow("relative data home: the default")
      << "/home/u" << "share" << unset << QStringList{user} + system;
  QTest::newRow("data home ./") << "/home/u" << "./" << unset << QStringList{user} + system;
  QTest::newRow("data home with a tilde, not expanded")
      << "/home/u" << "~/.local/share" << unset << QStringList{user} + system;
  QTest::newRow("data home in Qt's resources")
      << "/home/u" << ":/share" << unset << QStringList{user} + system;
  // With no absolute home there is nothing to build the user's folder from, so only the system
  // entries remain.
  QTest::newRow("relative home and no data home")
      << "u" << unset << "/opt/a" << QStringList{"/opt/a/meltar"};
  QTest::newRow("relative home and a relative data home")
      << "u" << "share" << "/opt/a" << QStringList{"/opt/a/meltar"};
  // Split at the colons, this gives "share", "", "/opt/a/", "./x", "/opt//b/c/" and "". Only the
  // two absolute entries stay.
  QTest::newRow("relative and empty entries skipped, separators tidied")
      << "/home/u" << "/d" << "share::/opt/a/:./x:/opt//b/c/:"
      << QStringList{"/d/meltar", "/opt/a/meltar", "/opt/b/c/meltar"};
  // Unlike an empty variable, one with entries but none usable does not bring the defaults back.
  QTest::newRow("only relative entries: no system folder")
      << "/home/u" << "/d" << "share:." << QStringList{"/d/meltar"};
  // The first mention sets the place: the data home comes first, and both later spellings fold
  // into it.
  QTest::newRow("a folder named twice counts once")
      << "/home/u" << "/usr/share" << "/usr/share/:/opt/a:/usr/share"
      << QStringList{"/usr/share/meltar", "/opt/a/meltar"};
}

// meltar/ in the XDG data folders, as the XDG base directory rules read the variables.
void TestFileLookup::dataFolders() {
  QFETCH(QString, home);
  QFETCH(QString, dataHome);
  QFETCH(QString, dataDirs);
  QFETCH(QStringList, folders);
  const char* names[] = {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"};
  const QString values[] = {home, dataHome, dataDirs};
  // An empty optional records that the variable was unset, so restoring does not turn unset into
  // empty.
  std::optional<QByteArray> saved[3];
  for (int i = 0; i < 3; ++i) {
    if (qEnvironmentVariableIsSet(names[i])) saved[i] = qgetenv(names[i]);
    if (values[i].isNull()) {
      qunsetenv(names[i]);
    } else {
      qputenv(names[i], QFile::encodeName(values[i]));
    }
  }
  const std::vector<std::string> found = platform_qt::QtAppInfo().DataFolders();
  // Restored before the comparison, because a failing QCOMPARE returns at once and would leave the
  // row's values in place.
  for (int i = 0; i < 3; ++i) {
    if (saved[i]) {
      qputenv(names[i], *saved[i]);
    } else {
      qunsetenv(names[i]);
    }
  }
  std::vector<std::string> expected;
  for (const QString& folder : folders) expected.push_back(folder.toStdString());
  // Compares the order as well as the contents.
  QCOMPARE(found, expected);
}

QTEST_GUILESS_MAIN(TestFileLookup)
#include "tst_file_lookup.moc"
