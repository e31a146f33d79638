// A print export from its first query to its last page: the status window is
// up while the host's query runs, gives the screen to the preview, and a
// Cancel pressed during the query ends the call as cancelled, in the
// catalogue's words, without a message box.
#include <sqlite3.h>

#include <QApplication>
#include <QDialog>
#include <QProgressDialog>
#include <gtest/gtest.h>

#include <optional>
#include "../common/preview_look.h"
#include "boundary/lifecycle.h"
#include "i18n/setlang.h"
#include "platform/catalog/catalog.h"
#include "platform/output/output.h"
#include "platform/ui/ui.h"
#include "printara.h"

namespace out = pr::report::output;

namespace {

// With no FROM clause this yields exactly one row, and during() is evaluated while SQLite computes
// it, so the callback runs inside the query.
const char *kQuery = "select during() as S_City, '1000' as S_PCode, 'Varna' as R_City, '9000' as R_PCode, '' as R_COMENT";

// Hidden progress dialogs are passed over, so null means that none is on the screen, not that none
// exists.
QProgressDialog *shownStatus() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dlg = qobject_cast<QProgressDialog *>(w); dlg && dlg->isVisible())
            return dlg;
    return nullptr;
}

struct Seen {
    bool statusInQuery = false;
    // Starts as true so that the EXPECT_FALSE on it fails if the preview hook never ran.
    bool statusOverPreview = true;
    bool previewShown = false;
    bool cancelInQuery = false;
};
// Global because the SQL callback is a plain function and gets no user data; SetUp resets it for
// each test.
Seen g_seen;
QStringList g_messages;

// The host's query calls this for its row: the user looks at the screen.
void during(sqlite3_context *ctx, int, sqlite3_value **) {
    QProgressDialog *status = shownStatus();
    g_seen.statusInQuery = status != nullptr && out::StatusWindow::current() != nullptr;
    // The row is still returned after the cancel, so the query itself succeeds and the cancelled
    // result has to come from the status window.
    if (status && g_seen.cancelInQuery)
        status->cancel();
    sqlite3_result_text(ctx, "Sofia", -1, SQLITE_STATIC);
}

class PrintCall : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_create_function(db, "during", 0, SQLITE_UTF8, nullptr, during, nullptr, nullptr), SQLITE_OK);
        g_seen = {};
        g_messages.clear();
        look.emplace([](QDialog *dlg) {
            g_seen.previewShown = true;
            g_seen.statusOverPreview = shownStatus() != nullptr;
            dlg->reject();
        });
        look->messages = [](const QString &, const QString &text) { g_messages << text; };
        pr::boundary::libraryLoad(QStringLiteral(PR_BINARY_DIR "/lib")); // the catalogues as built
        pr::i18n::SetLang(QStringLiteral("bg"), QStringLiteral("default"));
        ASSERT_TRUE(pr::boundary::initdll(0, db));
    }
    void TearDown() override {
        pr::boundary::freedll();
        look.reset();
        pr::i18n::SetLang(QString(), QStringLiteral("default"));
        sqlite3_close(db);
    }
    sqlite3 *db = nullptr;
    std::optional<ptest::PreviewLook> look;
};

} // namespace

TEST_F(PrintCall, TheStatusWindowIsUpDuringTheQueryAndMakesWayForThePreview) {
    printcor_repU(kQuery, 0);
    EXPECT_STREQ(PrintaraLastError(), "");
    EXPECT_EQ(PrintaraLastCancelled(), 0);
    EXPECT_TRUE(g_seen.statusInQuery) << "no status window while the host's query ran";
    EXPECT_TRUE(g_seen.previewShown);
    EXPECT_FALSE(g_seen.statusOverPreview) << "the status window stayed over the preview";
    EXPECT_EQ(shownStatus(), nullptr) << "the status window outlived the call";
    EXPECT_EQ(out::StatusWindow::current(), nullptr);
}

TEST_F(PrintCall, ACancelDuringTheQueryEndsTheCallAsCancelled) {
    // Must be set here, after SetUp has cleared g_seen, and before the call whose query reads it.
    g_seen.cancelInQuery = true;
    printcor_repU(kQuery, 0);
    EXPECT_TRUE(g_seen.statusInQuery);
    EXPECT_FALSE(g_seen.previewShown) << "a cancelled report was shown";
    EXPECT_EQ(PrintaraLastCancelled(), 1);
    // The error text is in code page 1251 and is converted before it is compared with the UTF-8
    // literal.
    EXPECT_EQ(pr::catalog::fromCp1251(PrintaraLastError()),
              QString::fromUtf8("printcor_repU: Справката е прекъсната от потребителя"));
    EXPECT_TRUE(g_messages.isEmpty()) << "a message box for the user's own cancel: " << g_messages.join('|').toStdString();
    // The next call starts afresh.
    g_seen.cancelInQuery = false;
    // previewShown was still false after the cancelled call, so a true value below can only come
    // from this one.
    printcor_repU(kQuery, 0);
    EXPECT_EQ(PrintaraLastCancelled(), 0);
    EXPECT_TRUE(g_seen.previewShown);
}
