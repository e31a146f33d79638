// A call that prints nothing never leaves the host believing it succeeded:
// PrintaraLastError says why, with a message on screen only where the user is
// told (nothing found), none where the call is refused outright. Driven through
// the real module without a display, where a message box goes to stderr.
#include <sqlite3.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

#include "../system/host_api.h"
#include "platform/catalog/catalog.h"

namespace {

struct Calls : HostApi {
    void (*printregcart)(const char *, const char *, const char *, const char *, const char *, int32_t, uint32_t);
    void (*printrep2_doc)(const char *, const char *, const char *, const char *, const char *, const char *,
                          const char *, const char *, uint32_t, uint32_t, uint32_t);
    void (*printpers_repU)(const char *, const char *, const char *, const char *, const char *, const char *, uint32_t);
    void (*PrintOrvInfo)(int32_t, int32_t, int32_t, const char *, const char *, const char *, const char *);
    void (*SetLang)(const char *, const char *);
    bool bind() {
        if (!load(PR_BINARY_DIR "/lib/libPrintara.so"))
            return false;
        printregcart = reinterpret_cast<decltype(printregcart)>(dlsym(handle, "printregcart"));
        printrep2_doc = reinterpret_cast<decltype(printrep2_doc)>(dlsym(handle, "printrep2_doc"));
        printpers_repU = reinterpret_cast<decltype(printpers_repU)>(dlsym(handle, "printpers_repU"));
        PrintOrvInfo = reinterpret_cast<decltype(PrintOrvInfo)>(dlsym(handle, "PrintOrvInfo"));
        SetLang = reinterpret_cast<decltype(SetLang)>(dlsym(handle, "SetLang"));
        return printregcart && printrep2_doc && printpers_repU && PrintOrvInfo && SetLang;
    }
};

// What `call` wrote to standard error (where a message box goes without a display).
QString stderrOf(const std::function<void()> &call) {
    std::fflush(stderr);
    FILE *capture = std::tmpfile();
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(capture), STDERR_FILENO);
    call();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::rewind(capture);
    QFile f;
    f.open(capture, QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(f.readAll());
    f.close();
    std::fclose(capture);
    return text;
}

TEST(HostCalls, ACallThatPrintsNothingSaysWhy) {
    Calls api;
    ASSERT_TRUE(api.bind());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("PRINTARA_PDF_DIR", dir.path().toUtf8());
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(api.initdll(0, db), 1) << api.lastError();
    const char *nothing = "select 1 as doc_id where 0";
    const struct {
        const char *what;
        const char *destination; // PRINTARA_DESTINATION for the call, nullptr: unset
        std::function<void()> call;
        QString expected;        // the start of PrintaraLastError
        bool shown;              // whether the user was told on screen too
    } cases[] = {
        {"card type 4", nullptr, [&] { api.printregcart("1", "", "", "", "", 4, 0); },
         "printregcart: unknown card type 4: 1, 2 or 3 expected", false},
        {"card type 0", nullptr, [&] { api.printregcart("1", "", "", "", "", 0, 1); },
         "printregcart: unknown card type 0", false},
        {"a misspelt destination", "prnter", [&] { api.printcor_repU(kConstantSheetQuery, 0); },
         "printcor_repU: unknown PRINTARA_DESTINATION \"prnter\"", false},
        {"no documents in the register", nullptr,
         [&] { api.printrep2_doc(nothing, nothing, nothing, "A", "B", "", "", "", 0, 0, 0); },
         "printrep2_doc: Не са открити документи", true},
        {"no documents for the persons", nullptr,
         [&] { api.printpers_repU(nothing, "A", "B", "", "", "", 0); }, "printpers_repU: Не са открити документи",
         true},
        {"no signed file", nullptr, [&] { api.PrintOrvInfo(1, 1, 1, "f.pdf", "", "", ""); },
         "PrintOrvInfo: Липсва информация", true},
    };
    for (const auto &c : cases) {
        if (c.destination)
            qputenv("PRINTARA_DESTINATION", c.destination);
        else
            qunsetenv("PRINTARA_DESTINATION");
        const QString shown = stderrOf(c.call);
        const QString error = pr::catalog::fromCp1251(api.lastError());
        EXPECT_TRUE(error.startsWith(c.expected)) << c.what << ": " << error.toStdString();
        if (c.shown) {
            // The same words on screen as for the host.
            EXPECT_TRUE(shown.contains(error.mid(error.indexOf(u' ') + 1).section(u'\r', 0, 0)))
                << c.what << ": " << shown.toStdString();
        } else {
            EXPECT_EQ(shown.toStdString(), "") << c.what;
        }
        EXPECT_TRUE(QDir(dir.path()).isEmpty()) << c.what << ": something was printed";
        // The next call that succeeds clears it.
        qputenv("PRINTARA_DESTINATION", ("file:" + dir.filePath("ok.pdf")).toUtf8());
        api.printcor_repU(kConstantSheetQuery, 0);
        EXPECT_STREQ(api.lastError(), "") << c.what;
        QFile::remove(dir.filePath("ok.pdf"));
    }
    qunsetenv("PRINTARA_DESTINATION");
    qunsetenv("PRINTARA_PDF_DIR");
    api.freedll();
    sqlite3_close(db);
}

// A message about a huge text quotes its start only, then "…".
TEST(HostCalls, AMessageQuotesOnlyTheStartOfAHugeText) {
    Calls api;
    ASSERT_TRUE(api.bind());
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(api.initdll(0, db), 1) << api.lastError();
    const std::string huge(1 << 20, 'q');
    const std::string badToken = "select " + huge + " from (select 1)";
    const std::string badIds = "1," + huge;
    const struct {
        const char *what;
        qsizetype quoted; // characters of the text the message quotes
        std::function<void()> call;
    } cases[] = {
        {"language code", 200, [&] { api.SetLang(huge.c_str(), "default"); }},
        {"catalogue domain", 200, [&] { api.SetLang("bg", huge.c_str()); }},
        {"query", 200, [&] { api.printcor_repU(badToken.c_str(), 0); }},
        {"id list", 40, [&] { api.printregcart(badIds.c_str(), "", "", "", "", 3, 0); }},
        {"destination", 200, [&] {
             qputenv("PRINTARA_DESTINATION", QByteArray::fromStdString(huge));
             api.printcor_repU(kConstantSheetQuery, 0);
             qunsetenv("PRINTARA_DESTINATION");
         }},
    };
    for (const auto &c : cases) {
        stderrOf(c.call);
        const QString error = pr::catalog::fromCp1251(api.lastError());
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_LT(error.size(), 600) << c.what << ": " << error.left(300).toStdString();
        EXPECT_TRUE(error.contains("qqqq")) << c.what << ": " << error.left(300).toStdString();
        EXPECT_FALSE(error.contains(QString(201, u'q'))) << c.what << ": " << error.left(300).toStdString();
        // The start quoted is whole: 200 characters (the id list's own message quotes 40), then the ellipsis,
        // and the closing mark where the text is quoted.
        const qsizetype from = error.indexOf(QStringLiteral("qqqq"));
        qsizetype to = from;
        while (to < error.size() && error[to] == u'q')
            ++to;
        EXPECT_EQ(to - from, c.quoted) << c.what << ": " << error.left(300).toStdString();
        if (from > 0 && error[from - 1] == u'"') {
            const QString after = error.mid(to, 4);
            EXPECT_TRUE(after.startsWith(QString(QChar(0x2026)) + u'"') || after == QStringLiteral("...\""))
                << c.what << ": " << after.toStdString();
        }
    }
    api.freedll();
    sqlite3_close(db);
}

} // namespace
