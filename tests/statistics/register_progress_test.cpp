// A host's handler of progress on one long report, the register of a
// registry through the real module: while the data is laid out it hears the
// documents done of the register's known total ("document 240 of 1,200")
// with no page count yet; while the file is written, "page N of M". The same
// numbers come as fields from PrintaraGetProgress.
#include <dlfcn.h>
#include <sqlite3.h>

#include <QDate>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/catalog/catalog.h"
#include "printara.h"
#include "sample.h"

namespace {

struct Heard {
    QString line;
    int page, pageCount;
    PrintaraProgressInfo info;
    int32_t running;
};
std::vector<Heard> g_heard;
int32_t (*g_getProgress)(PrintaraProgressInfo *) = nullptr;

int32_t onProgress(const char *line, int32_t page, int32_t pageCount, void *) {
    Heard h{pr::catalog::fromCp1251(QByteArray(line)), page, pageCount, {}, 0};
    h.info.size = sizeof h.info;
    h.running = g_getProgress(&h.info);
    g_heard.push_back(h);
    return 0;
}

std::string cp(const QString &s) { return pr::catalog::toCp1251(s).toStdString(); }

TEST(RegisterProgress, TheHandlerHearsTheDocumentsOfTheTotalThenThePagesOfTheCount) {
    void *h = dlopen(PR_BINARY_DIR "/lib/libPrintara.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(h) << dlerror();
    const auto initdll = reinterpret_cast<uint8_t (*)(uintptr_t, void *)>(dlsym(h, "initdll"));
    const auto freedll = reinterpret_cast<void (*)()>(dlsym(h, "freedll"));
    const auto setLang = reinterpret_cast<void (*)(const char *, const char *)>(dlsym(h, "SetLang"));
    const auto setProgress = reinterpret_cast<void (*)(PrintaraProgress, void *)>(dlsym(h, "PrintaraSetProgress"));
    g_getProgress = reinterpret_cast<int32_t (*)(PrintaraProgressInfo *)>(dlsym(h, "PrintaraGetProgress"));
    const auto printrep2_doc =
        reinterpret_cast<void (*)(const char *, const char *, const char *, const char *, const char *, const char *,
                                  const char *, const char *, uint32_t, uint32_t, uint32_t)>(dlsym(h, "printrep2_doc"));
    const auto lastError = reinterpret_cast<const char *(*)()>(dlsym(h, "PrintaraLastError"));
    ASSERT_TRUE(initdll && freedll && setLang && setProgress && g_getProgress && printrep2_doc && lastError);

    constexpr int kDocuments = 1200;
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    pr::sample::createSchema(db);
    printara_sample_register_adt2str(db);
    pr::sample::generate(db, kDocuments);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("PRINTARA_DESTINATION", ("file:" + dir.filePath("register.pdf")).toUtf8());

    PrintaraProgressInfo idle{};
    idle.size = sizeof idle;
    EXPECT_EQ(g_getProgress(&idle), 0);
    EXPECT_EQ(idle.stage, PRINTARA_STAGE_NONE);
    EXPECT_EQ(idle.secondsLeft, -1);

    setLang("en", "default");
    ASSERT_EQ(initdll(0, db), 1) << lastError();
    setProgress(onProgress, nullptr);
    const QDate from(1990, 1, 1), to(2100, 1, 1);
    printrep2_doc(cp(pr::sample::statisticsQuery(from, to)).c_str(),
                  cp(pr::sample::registerDocumentsQuery(from, to)).c_str(),
                  cp(pr::sample::registerResolutionsQuery()).c_str(), "", nullptr, "Register", "v1", "Resolutions", 0,
                  0, 0);
    setProgress(nullptr, nullptr);
    EXPECT_STREQ(lastError(), "");
    freedll();
    sqlite3_close(db);
    qunsetenv("PRINTARA_DESTINATION");

    ASSERT_FALSE(g_heard.empty());
    static const QRegularExpression documentOf(R"(^Generating page (\d+), document ([\d,]+) of 1,200(, about \d+ (s|min) left)?$)");
    static const QRegularExpression pageOf(R"(^Writing page (\d+) of (\d+)(, about \d+ (s|min) left)?$)");
    int stage = PRINTARA_STAGE_NONE, laidOut = 0, written = 0, lastDone = 0, lastPage = 0, pageCount = 0;
    for (const Heard &e : g_heard) {
        SCOPED_TRACE(e.line.toStdString());
        EXPECT_EQ(e.running, 1);
        EXPECT_EQ(e.info.size, int32_t(sizeof e.info));
        EXPECT_GE(e.info.stage, stage) << "the stages come in order";
        stage = e.info.stage;
        EXPECT_EQ(e.info.page, e.page);
        EXPECT_EQ(e.info.pageCount, e.pageCount);
        EXPECT_GE(e.info.secondsLeft, -1);
        if (e.info.stage == PRINTARA_STAGE_LAYING_OUT) {
            ++laidOut;
            // The page count keeps its meaning: not known while the pages are made.
            EXPECT_EQ(e.pageCount, 0);
            EXPECT_EQ(e.info.unit, PRINTARA_UNIT_DOCUMENTS);
            EXPECT_EQ(e.info.total, kDocuments);
            EXPECT_GE(e.info.done, lastDone);
            EXPECT_LE(e.info.done, kDocuments);
            EXPECT_GE(e.page, lastPage);
            lastDone = e.info.done;
            lastPage = e.page;
            const auto m = documentOf.match(e.line);
            ASSERT_TRUE(m.hasMatch());
            EXPECT_EQ(m.captured(1).toInt(), e.page);
            EXPECT_EQ(QString(m.captured(2)).remove(',').toInt(), e.info.done);
        } else if (e.info.stage == PRINTARA_STAGE_WRITING) {
            ++written;
            EXPECT_EQ(e.info.unit, PRINTARA_UNIT_PAGES);
            const auto m = pageOf.match(e.line);
            ASSERT_TRUE(m.hasMatch());
            if (pageCount == 0)
                pageCount = e.pageCount;
            EXPECT_EQ(e.pageCount, pageCount);
            EXPECT_EQ(m.captured(2).toInt(), pageCount);
            EXPECT_EQ(e.info.done, e.page);
            EXPECT_EQ(e.info.total, pageCount);
        } else {
            EXPECT_EQ(e.info.stage, PRINTARA_STAGE_PREPARING);
        }
    }
    EXPECT_GT(laidOut, 20) << "told at every sheet of a register of " << lastPage << " sheets";
    EXPECT_EQ(lastDone, kDocuments) << "the layout ends at the last document";
    EXPECT_EQ(pageCount, lastPage) << "the sheets laid out are the pages written";
    EXPECT_EQ(written, pageCount) << "every page written is told";
    EXPECT_EQ(g_heard.back().page, pageCount);
}

} // namespace
