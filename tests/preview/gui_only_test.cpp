// A process whose Qt application object is a QGuiApplication (a host's own):
// every window the window module would make is refused with a clear error
// instead of letting Qt end the process, and the status window simply stays
// off screen.
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <functional>

#include "../common/preview_look.h"
#include "platform/common/error.h"
#include "platform/output/output.h"
#include "platform/output/windowmodule.h"

namespace out = pr::report::output;

namespace {

TEST(GuiOnly, WindowsAreRefusedWithAClearError) {
    pr::report::Document doc;
    pr::report::EngineSystem engine;
    const std::function<void()> windows[] = {
        [] { out::windowModule().showMessage(QStringLiteral("Printara"), QStringLiteral("text"), pr::windows::Icon::Error); },
        [&] { out::windowModule().progressOpen(engine, nullptr); },
        [&] { out::windowModule().preview(out::sheetsFor(doc, engine)); },
    };
    for (const auto &open : windows) {
        try {
            open();
            ADD_FAILURE() << "a window was made under a QGuiApplication";
        } catch (const pr::EngineError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String("QApplication"))) << e.what();
        }
    }
}

TEST(GuiOnly, TheStatusWindowStaysOffScreen) {
    pr::report::EngineSystem engine;
    engine.showStatus = true;
    const ptest::PreviewLook onScreen; // even where windows are asked for
    out::StatusWindow status(engine);
    EXPECT_TRUE(status.update(QStringLiteral("page %p"), 1, 2));
    EXPECT_EQ(status.line(), QStringLiteral("page ") + engine.statusPageOfCount.arg(1).arg(2));
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
