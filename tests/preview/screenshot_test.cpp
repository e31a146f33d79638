// The preview window on a real X server (Xvfb, started for this test by
// scripts/xvfb-test-server.sh; PR_XVFB_DIR names its folder) in Bulgarian:
// the register of a small registry as a clerk sees it. The screenshot is kept
// in the build folder (preview-bg.png) to be looked at.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QThread>
#include <QToolButton>
#include <gtest/gtest.h>

#include "../common/preview_look.h"
#include "boundary/lifecycle.h"
#include "datamodule/DM_r.h"
#include "i18n/setlang.h"
#include "platform/output/output.h"
#include "platform/windows/previewwindow.h"
#include "platform/settings/settings.h"
#include "platform/ui/ui.h"
#include "../statistics/register_fixture.h"
#include "reports/statistics/registers.h"

namespace {

QString g_display; // ":N" of the test's server

// White pixels (the sheet) and dark ones (its print), every second pixel counted.
std::pair<int, int> sheetPixels(const QImage &shot) {
    int white = 0, dark = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2) {
            const int g = qGray(shot.pixel(x, y));
            white += g > 250;
            dark += g < 80;
        }
    return {white, dark};
}

bool showsASheet(const QImage &shot) {
    const auto [white, dark] = sheetPixels(shot);
    return white > shot.width() * shot.height() / 40 && dark > 200;
}

TEST(PreviewOnX, ShowsTheRegisterInBulgarian) {
    ASSERT_FALSE(pr::settings::noDisplay()) << "the test runs on the X server " << g_display.toStdString();
    RegisterRegistry reg;
    pr::boundary::libraryLoad(QStringLiteral(PR_BINARY_DIR "/lib")); // the catalogues as built
    pr::i18n::SetLang(QStringLiteral("bg"), QStringLiteral("default"));
    ASSERT_TRUE(pr::boundary::initdll(0, reg.db));

    QString title, pageOf;
    QStringList texts;
    QImage shot;
    QRect window, screen;
    int hits = -1;
    const ptest::PreviewLook look([&](QDialog *dlg) {
        auto *win = dynamic_cast<pr::report::output::PreviewWindow *>(dlg);
        ASSERT_TRUE(win);
        title = win->windowTitle();
        for (QAction *a : win->findChildren<QAction *>())
            if (!a->text().isEmpty())
                texts << a->text();
        if (auto *zoom = win->findChild<QComboBox *>())
            texts << zoom->itemText(0) << zoom->itemText(1);
        for (QLabel *l : win->findChildren<QLabel *>())
            if (l->text().contains(QString::fromUtf8("от")))
                pageOf = l->text().trimmed();
        hits = win->find(QString::fromUtf8("Писмо"));
        // The server maps, maximizes and paints the window in its own time (a
        // busy machine takes longer): the screen is looked at until it shows
        // the sheet, for ten seconds at most.
        QElapsedTimer waited;
        waited.start();
        do {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            window = win->frameGeometry();
            screen = win->screen()->availableGeometry();
            shot = win->screen()->grabWindow(0).toImage(); // what the X server shows
        } while ((!window.contains(screen.center()) || !showsASheet(shot)) && waited.elapsed() < 10000 &&
                 (QThread::msleep(50), true));
        dlg->reject();
    }, false);
    {
        // The call ends (and lets go of the data module) before freedll destroys it.
        const auto call = pr::reports::beginPrint();
        printrep2_doc(RegisterRegistry::stat(), RegisterRegistry::docs(), RegisterRegistry::res(),
                      QString::fromUtf8("Период: 01.03.2009 - 31.03.2009"), QString::fromUtf8("Служител: всички"),
                      QString::fromUtf8("Регистър на документите"), "v. 1.0", QString::fromUtf8("Резолюции"), 0, 0, 0);
    }
    pr::boundary::freedll();

    EXPECT_EQ(title, QString::fromUtf8("Преглед на справката"));
    for (const char *t : {"По ширина", "Цяла страница", "Първа страница", "Следваща страница", "Увеличаване", "Печат...",
                          "Запис като PDF...", "Затваряне"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t << " not among: " << texts.join(" | ").toStdString();
    EXPECT_TRUE(pageOf.startsWith(QString::fromUtf8("от "))) << pageOf.toStdString();
    EXPECT_GT(hits, 0);
    EXPECT_TRUE(window.contains(screen.center())) << "the window is maximized on the screen";
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QStringLiteral(PR_BINARY_DIR "/tests/preview/preview-bg.png")));
    const auto [white, dark] = sheetPixels(shot);
    EXPECT_GT(white, shot.width() * shot.height() / 40) << "no sheet on the screen";
    EXPECT_GT(dark, 200) << "nothing drawn on the sheet";
}

} // namespace

int main(int argc, char **argv) {
    const QByteArray dir = qgetenv("PR_XVFB_DIR");
    QFile f(QString::fromLocal8Bit(dir) + "/display");
    if (dir.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the test's X server is not running: no display file under PR_XVFB_DIR=\"%s\" "
                             "(scripts/xvfb-test-server.sh start DIR makes it)\n", dir.constData());
        return 1;
    }
    g_display = QString::fromLatin1(f.readAll()).trimmed();
    qputenv("DISPLAY", g_display.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
