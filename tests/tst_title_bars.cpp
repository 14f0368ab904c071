// SPDX-License-Identifier: GPL-3.0-or-later
// Who draws the title bars on Wayland: the choice that keeps GL unloaded where nothing needs it.
#include <QtTest>

#include "platform/qt/display/title_bars.h"

using platform_qt::TitleBarsEnvironment;

// Checks LeaveTitleBarsToCompositor against a table of environments, each a platform name, a flag
// for the user's own choice and the interfaces a compositor offers. Qt Test calls choice_data() to
// fill the rows, then choice() once per row to compare the answer. Registering the struct as a
// metatype lets a table column hold it.
Q_DECLARE_METATYPE(TitleBarsEnvironment)

class TestTitleBars : public QObject {
  Q_OBJECT
 private slots:
  void choice_data() {
    QTest::addColumn<TitleBarsEnvironment>("env");
    QTest::addColumn<bool>("leave");
    const std::vector<std::string> decorating = {"wl_compositor", "wl_shm", "xdg_wm_base",
                                                 "zxdg_decoration_manager_v1"};
    const std::vector<std::string> plain = {"wl_compositor", "wl_shm", "xdg_wm_base"};
    // Only the decoration protocol that Qt's xdg-shell speaks counts, not KDE's older one.
    const std::vector<std::string> kdeOnly = {"wl_compositor", "xdg_wm_base",
                                              "org_kde_kwin_server_decoration_manager"};
    // The one row that expects true: platform wayland, flag false, zxdg_decoration_manager_v1 in
    // the list. The rows below each change one of these three and expect false.
    QTest::newRow("compositor decorates") << TitleBarsEnvironment{"wayland", false, decorating}
                                          << true;
    QTest::newRow("client decorates") << TitleBarsEnvironment{"wayland", false, plain} << false;
    QTest::newRow("only KDE's protocol") << TitleBarsEnvironment{"wayland", false, kdeOnly}
                                         << false;
    QTest::newRow("no compositor answered") << TitleBarsEnvironment{"wayland", false, {}} << false;
    QTest::newRow("user's own choice") << TitleBarsEnvironment{"wayland", true, decorating}
                                       << false;
    // Wayland in second place is not enough, so a mere search for the word in the platform string
    // would fail here.
    QTest::newRow("X first") << TitleBarsEnvironment{"xcb;wayland", false, decorating} << false;
    QTest::newRow("X") << TitleBarsEnvironment{"xcb", false, decorating} << false;
    // This name begins with wayland, so a prefix match would fail this row.
    QTest::newRow("GL asked for by name")
        << TitleBarsEnvironment{"wayland-egl", false, decorating} << false;
    QTest::newRow("no platform") << TitleBarsEnvironment{std::nullopt, false, decorating}
                                 << false;
  }
  void choice() {
    QFETCH(TitleBarsEnvironment, env);
    QFETCH(bool, leave);
    QCOMPARE(platform_qt::LeaveTitleBarsToCompositor(env), leave);
  }
};

QTEST_GUILESS_MAIN(TestTitleBars)
#include "tst_title_bars.moc"
