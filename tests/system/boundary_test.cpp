// The module as a host sees it: loaded with dlopen, driven through the exports.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <thread>

#include "pdf_words.h"
#include "platform/catalog/catalog.h"
#include "printara.h"

namespace {

struct Lib {
    void *h = nullptr;
    uint8_t (*initdll)(uintptr_t, void *);
    void (*freedll)();
    void (*SetLang)(const char *, const char *);
    void (*printcor_repU)(const char *, uint32_t);
    const char *(*lastError)();
    int32_t (*setDestination)(int32_t, const char *);
    void (*setMessageHandler)(void (*)(const char *, int32_t, void *), void *);
    int32_t (*lastCancelled)();
    void (*setProgress)(int32_t (*)(const char *, int32_t, int32_t, void *), void *);

    // Any other export, by name, as a host binds it.
    template <class F> F fn(const char *name) const { return reinterpret_cast<F>(dlsym(h, name)); }

    static Lib &get() {
        static Lib lib = [] {
            Lib l;
            l.h = dlopen(PR_BINARY_DIR "/lib/libPrintara.so", RTLD_NOW | RTLD_LOCAL);
            if (!l.h)
                throw std::runtime_error(dlerror());
            l.initdll = reinterpret_cast<decltype(l.initdll)>(dlsym(l.h, "initdll"));
            l.freedll = reinterpret_cast<decltype(l.freedll)>(dlsym(l.h, "freedll"));
            l.SetLang = reinterpret_cast<decltype(l.SetLang)>(dlsym(l.h, "SetLang"));
            l.printcor_repU = reinterpret_cast<decltype(l.printcor_repU)>(dlsym(l.h, "printcor_repU"));
            l.lastError = reinterpret_cast<decltype(l.lastError)>(dlsym(l.h, "PrintaraLastError"));
            l.setDestination = reinterpret_cast<decltype(l.setDestination)>(dlsym(l.h, "PrintaraSetDestination"));
            l.setMessageHandler =
                reinterpret_cast<decltype(l.setMessageHandler)>(dlsym(l.h, "PrintaraSetMessageHandler"));
            l.lastCancelled = reinterpret_cast<decltype(l.lastCancelled)>(dlsym(l.h, "PrintaraLastCancelled"));
            l.setProgress = reinterpret_cast<decltype(l.setProgress)>(dlsym(l.h, "PrintaraSetProgress"));
            return l;
        }();
        return lib;
    }
    QString error() const { return pr::catalog::fromCp1251(lastError()); }
};

// The host's registry: a table of its own and the correspondent columns.
class HostDb {
public:
    HostDb() {
        sqlite3_open(":memory:", &db);
        // The three rows are a known content: hostRows() must still count 3 after the module has
        // used the connection.
        exec("create table host_own(x integer); insert into host_own values (1),(2),(3);");
        exec("create table cor(id integer, s_name text, s_addr text, s_city text, s_pcode text,"
             " r_name text, r_addr text, r_city text, r_pcode text, r_coment text)");
        exec("insert into cor values (1, 'Община Велико Търново', 'пл. Майка България 2', 'Велико Търново', '5000',"
             " 'Иван Петров', 'ул. Шипка 12', 'София', '1000', 'лично')");
        // The NULLs are deliberate: the sender has a postcode but no city, and the recipient has
        // neither.
        exec("insert into cor values (2, 'Община', 'адрес', NULL, '1000', 'Мария Иванова', 'ул. Раковска 5', NULL, NULL, 'втори')");
    }
    ~HostDb() { sqlite3_close(db); }
    // ASSERT_EQ needs a function returning void, and a failure leaves only exec(), not its caller.
    void exec(const char *sql) { ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db); }
    int hostRows() {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "select count(*) from host_own", -1, &st, nullptr);
        // A failed step gives -1, so a connection the module has broken cannot pass for an empty
        // table.
        int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    }
    sqlite3 *db = nullptr;
};

// The condition goes into the SQL as it stands. The result is a temporary, so callers take c_str()
// inside the print call itself, where the string lives until the call returns.
std::string corQuery(const QString &where) {
    return pr::catalog::toCp1251(QStringLiteral("select s_name S_NAME, s_addr S_ADDR, s_city S_City, s_pcode S_PCode,"
                                                " r_name R_NAME, r_addr R_ADDR, r_city R_City, r_pcode R_PCode,"
                                                " r_coment R_COMENT from cor where %1 order by id").arg(where))
        .toStdString();
}
std::string corQuery(int id) { return corQuery(QStringLiteral("id = %1").arg(id)); }

class Boundary : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("PRINTARA_PDF_DIR", dir.path().toUtf8());
    }
    // The destination passes through the process environment and stays set until the next call,
    // also across tests. Setting it after initdll works, but it must come before the print it is
    // meant for.
    void toFile(const QString &name) { qputenv("PRINTARA_DESTINATION", ("file:" + dir.filePath(name)).toUtf8()); }
    Lib &lib = Lib::get();
    HostDb host;
    QTemporaryDir dir;
};

TEST(Abi, ExportsExactlyTheInterface) {
    QProcess nm;
    nm.start("nm", {"-D", "--defined-only", PR_BINARY_DIR "/lib/libPrintara.so"});
    ASSERT_TRUE(nm.waitForFinished(30000));
    // Each export as the default version of its node: the 1.0 interface stays
    // in PRINTARA_1, which hosts built against 1.0 bind, and what 1.1 added is
    // in PRINTARA_1.1.
    std::map<std::string, std::string> exported; // name -> its node, or the whole entry when unversioned
    QSet<QString> nodes;
    for (const QString &line : QString::fromUtf8(nm.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(' ', Qt::SkipEmptyParts);
        if (parts.size() == 3 && parts[1] == "A")
            nodes.insert(parts[2]);
        if (parts.size() == 3 && parts[1] == "T")
            exported[parts[2].section("@@", 0, 0).toStdString()] =
                (parts[2].contains("@@") ? parts[2].section("@@", 1) : parts[2]).toStdString();
    }
    EXPECT_EQ(nodes, (QSet<QString>{"PRINTARA_1", "PRINTARA_1.1"}));
    std::map<std::string, std::string> expected;
    for (const char *name : {"SetLang", "printregcart", "printrd_unit", "printrep2_doc", "printpers_repU",
                             "printRegCart_U", "printPRegCart_U", "printKRegK_U", "printDayrep_U", "printIntDocRep",
                             "PrintOrvInfo", "initdll", "freedll", "printcor_repU", "PrintaraLastError",
                             "PrintaraLastCancelled", "PrintaraSetProgress"})
        expected[name] = "PRINTARA_1";
    for (const char *name : {"PrintaraSetDestination", "PrintaraSetMessageHandler", "PrintaraGetProgress"})
        expected[name] = "PRINTARA_1.1";
    EXPECT_EQ(exported, expected);
}

TEST_F(Boundary, CallsOutOfOrderAreRefusedWithoutHarm) {
    // This relies on no cycle being open, which holds because each fixture test ends with freedll.
    lib.printcor_repU(corQuery(1).c_str(), 1);
    EXPECT_TRUE(lib.error().contains("initdll")) << lib.error().toStdString();
    lib.freedll();
    EXPECT_TRUE(lib.error().contains("initdll"));

    // A cycle that cannot start leaves nothing to print with.
    EXPECT_EQ(lib.initdll(0, nullptr), 0);
    EXPECT_FALSE(lib.error().isEmpty());
    lib.printcor_repU(corQuery(1).c_str(), 1);
    EXPECT_TRUE(lib.error().contains("initdll")) << lib.error().toStdString();

    toFile("twice.pdf");
    EXPECT_EQ(lib.initdll(0, host.db), 1);
    EXPECT_EQ(lib.initdll(0, host.db), 1); // ends the first cycle, starts a new one
    EXPECT_EQ(lib.error(), "");
    lib.printcor_repU(corQuery(1).c_str(), 0);
    EXPECT_EQ(lib.error(), "");
    lib.freedll();
    EXPECT_EQ(lib.error(), "");
    lib.freedll();
    EXPECT_FALSE(lib.error().isEmpty());
    // Reading the host's own table shows that ending the cycles did not close the connection.
    EXPECT_EQ(host.hostRows(), 3);
}

TEST_F(Boundary, FiftyCyclesLeaveTheHostConnectionWorking) {
    for (int i = 0; i < 50; ++i) {
        toFile(QString("cycle%1.pdf").arg(i));
        ASSERT_EQ(lib.initdll(0, host.db), 1);
        // Alternates the rows: cycle 0 prints id 1, cycle 1 prints id 2, so consecutive cycles
        // carry different data.
        lib.printcor_repU(corQuery(1 + i % 2).c_str(), 1);
        ASSERT_EQ(lib.error(), "") << "cycle " << i;
        lib.freedll();
        ASSERT_EQ(host.hostRows(), 3) << "cycle " << i;
        ASSERT_TRUE(QFile::exists(dir.filePath(QString("cycle%1.pdf").arg(i))));
    }
}

TEST_F(Boundary, FailuresAreReportedAndTheNextCallWorks) {
    lib.initdll(0, host.db);
    toFile("bad.pdf");
    lib.printcor_repU("select x from nowhere", 1);
    EXPECT_TRUE(lib.error().contains("nowhere")) << lib.error().toStdString();
    // A missing column fails the call, naming the first the sheet reads.
    lib.printcor_repU("select 'a' S_NAME", 0);
    EXPECT_TRUE(lib.error().contains("no column S_ADDR", Qt::CaseInsensitive)) << lib.error().toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("bad.pdf")));
    lib.printcor_repU(corQuery(1).c_str(), 1);
    EXPECT_EQ(lib.error(), "");
    EXPECT_TRUE(QFile::exists(dir.filePath("bad.pdf")));
    lib.freedll();
    EXPECT_EQ(host.hostRows(), 3);
}

// The comment line prints only when asked for with a low byte of 1; an earlier
// recipient's comment never carries over to another envelope.
TEST_F(Boundary, CommentFollowsTheLowByteOfTheFlag) {
    lib.initdll(0, host.db);
    // 257 is 0x101, so its low byte is 1 and the comment prints; 2 and 255 are non-zero but not 1,
    // so it does not. The printing case comes first so that a comment left over from it would show
    // in the next sheet.
    struct Case { uint32_t flag; bool printed; } cases[] = {{1, true}, {0, false}, {257, true}, {2, false}, {255, false}};
    int n = 0;
    for (const auto &c : cases) {
        const QString name = QString("comment%1.pdf").arg(n++);
        toFile(name);
        lib.printcor_repU(corQuery(1).c_str(), c.flag);
        ASSERT_EQ(lib.error(), "");
        auto words = pdfWords(dir.filePath(name));
        EXPECT_EQ(findWord(words, "лично") != nullptr, c.printed) << "flag " << c.flag;
    }
    lib.freedll();
}

TEST_F(Boundary, SheetPrintsBothBlocksAtTheirPlaces) {
    lib.initdll(0, host.db);
    // The captions are looked up below in Bulgarian, so the language is fixed before the print.
    lib.SetLang("bg", "default");
    toFile("sheet.pdf");
    lib.printcor_repU(corQuery(2).c_str(), 1);
    ASSERT_EQ(lib.error(), "");
    lib.freedll();
    auto words = pdfWords(dir.filePath("sheet.pdf"));
    ASSERT_FALSE(words.empty());
    for (const auto &w : words)
        EXPECT_EQ(w.page, 1);
    const PdfWord *sender = findWord(words, "Община");
    const PdfWord *recipient = findWord(words, "Мария");
    const PdfWord *caption = findWord(words, "Получател");
    ASSERT_TRUE(sender && recipient && caption);
    EXPECT_NEAR(sender->xMinMm, 40.23, 0.5);
    EXPECT_NEAR(recipient->xMinMm, 85.34, 0.5);
    EXPECT_NEAR(caption->xMinMm, 85.34, 0.5);
    // Null city with a postcode: " 1000", the blank before the code.
    const PdfWord *pcode = findWord(words, "1000");
    ASSERT_TRUE(pcode);
    // Row 2 has no recipient postcode, so this "1000" is the sender's. The blank pushes it more
    // than 0.3 mm right of the block's edge at 40.23.
    EXPECT_GT(pcode->xMinMm, 40.23 + 0.3);
    EXPECT_TRUE(findWord(words, "втори"));
}

// One sheet from the first row, whatever the query returns; no row at all
// still prints the captions.
TEST_F(Boundary, SheetShowsTheFirstRowOrOnlyTheCaptions) {
    lib.initdll(0, host.db);
    lib.SetLang("bg", "default");
    struct Case { const char *name; QString where; bool names; };
    // "id >= 1" matches both rows and the query orders by id, so row 1 comes first; "id = 99"
    // matches none.
    const Case cases[] = {{"several.pdf", "id >= 1", true}, {"none.pdf", "id = 99", false}};
    for (const Case &c : cases) {
        toFile(c.name);
        lib.printcor_repU(corQuery(c.where).c_str(), 1);
        ASSERT_EQ(lib.error(), "") << c.name;
        const auto words = pdfWords(dir.filePath(c.name));
        for (const auto &w : words)
            EXPECT_EQ(w.page, 1) << c.name;
        EXPECT_TRUE(findWord(words, "Подател") && findWord(words, "Получател")) << c.name;
        EXPECT_EQ(findWord(words, "Иван") != nullptr, c.names) << c.name;
        EXPECT_FALSE(findWord(words, "Мария")) << c.name; // the second row never prints
    }
    lib.freedll();
}

// The host's destination call: it wins over PRINTARA_DESTINATION until the
// host gives the say back; a kind or name it cannot take is refused.
TEST_F(Boundary, TheHostsDestinationWinsOverTheEnvironment) {
    struct Back {
        ~Back() { Lib::get().setDestination(PRINTARA_TO_DEFAULT, nullptr); }
    } back;
    const std::string file = pr::catalog::toCp1251(dir.filePath("call-файл.pdf")).toStdString();
    const std::string folder = pr::catalog::toCp1251(dir.filePath("reports")).toStdString();
    ASSERT_EQ(lib.initdll(0, host.db), 1);
    toFile("env.pdf");
    EXPECT_EQ(lib.setDestination(PRINTARA_TO_PDF_FILE, file.c_str()), 1);
    lib.printcor_repU(corQuery(1).c_str(), 1);
    EXPECT_EQ(lib.error(), "");
    EXPECT_TRUE(QFile::exists(dir.filePath("call-файл.pdf")));
    EXPECT_FALSE(QFile::exists(dir.filePath("env.pdf")));

    EXPECT_EQ(lib.setDestination(PRINTARA_TO_PDF_FOLDER, folder.c_str()), 1);
    lib.printcor_repU(corQuery(1).c_str(), 1);
    lib.printcor_repU(corQuery(2).c_str(), 1);
    EXPECT_EQ(lib.error(), "");
    EXPECT_EQ(QDir(dir.filePath("reports")).entryList({"*.pdf"}, QDir::Files).size(), 2);

    struct Refused { int32_t kind; const char *target; const char *why; } refused[] = {
        {7, "x", "unknown destination kind 7"},
        {PRINTARA_TO_PDF_FILE, "", "a PDF file needs a name"},
        {PRINTARA_TO_PDF_FOLDER, nullptr, "a PDF folder needs a name"},
    };
    for (const Refused &r : refused) {
        EXPECT_EQ(lib.setDestination(r.kind, r.target), 0) << r.why;
        EXPECT_TRUE(lib.error().contains(r.why)) << lib.error().toStdString();
    }
    // Still the folder.
    lib.printcor_repU(corQuery(1).c_str(), 1);
    EXPECT_EQ(QDir(dir.filePath("reports")).entryList({"*.pdf"}, QDir::Files).size(), 3);

    EXPECT_EQ(lib.setDestination(PRINTARA_TO_PRINTER, "no-such-printer"), 1);
    lib.printcor_repU(corQuery(1).c_str(), 1);
    EXPECT_TRUE(lib.error().contains("no-such-printer")) << lib.error().toStdString();

    EXPECT_EQ(lib.setDestination(PRINTARA_TO_DEFAULT, nullptr), 1);
    lib.printcor_repU(corQuery(1).c_str(), 1);
    EXPECT_EQ(lib.error(), "");
    EXPECT_TRUE(QFile::exists(dir.filePath("env.pdf")));
    lib.freedll();
}

// A host's message handler gets every message, a failure as an error and the
// preview written without a display as a notice; the library writes nothing
// to standard error meanwhile, and again does when the handler is removed.
TEST_F(Boundary, TheHostsMessageHandlerGetsTheMessagesInsteadOfStandardError) {
    struct Got { QString text; bool error; };
    static std::vector<Got> got;
    got.clear();
    const auto handler = [](const char *text, int32_t isError, void *context) {
        EXPECT_EQ(context, &got);
        got.push_back({pr::catalog::fromCp1251(text), isError != 0});
    };
    // Standard error into a file for the while.
    const QString errFile = dir.filePath("stderr.txt");
    std::fflush(stderr);
    const int saved = dup(2);
    const int fd = open(QFile::encodeName(errFile).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    dup2(fd, 2);
    close(fd);
    lib.setMessageHandler(handler, &got);
    lib.initdll(0, host.db);
    lib.printcor_repU("select x from nowhere", 1);
    qunsetenv("PRINTARA_DESTINATION"); // the preview, written into PRINTARA_PDF_DIR
    lib.printcor_repU(corQuery(1).c_str(), 1);
    lib.setMessageHandler(nullptr, nullptr);
    lib.printcor_repU("select y from nowhere", 1);
    lib.freedll();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);

    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0].error);
    EXPECT_EQ(got[0].text, "printcor_repU: no such table: nowhere");
    EXPECT_FALSE(got[1].error);
    EXPECT_TRUE(got[1].text.startsWith("preview written to " + dir.path())) << got[1].text.toStdString();
    QFile err(errFile);
    ASSERT_TRUE(err.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(err.readAll());
    EXPECT_FALSE(written.contains("x from nowhere") || written.contains("preview written")) << written.toStdString();
    EXPECT_TRUE(written.contains("Printara: printcor_repU: no such table: nowhere")) << written.toStdString();
}

// Every export, called while a print call runs, from the host's progress
// handler and from a second thread: refused as busy on the caller's thread,
// it changes nothing, and the running call prints and reports its own result.
TEST_F(Boundary, EveryExportCalledDuringACallIsRefusedAsBusy) {
    using Progress = int32_t (*)(const char *, int32_t, int32_t, void *);
    struct Export { const char *name; std::function<void()> call; };
    const std::string sheet = corQuery(1);
    const Export exports[] = {
        {"SetLang", [&] { lib.SetLang("en", "default"); }},
        {"printregcart", [&] { lib.fn<void (*)(const char *, const char *, const char *, const char *, const char *,
                                                int32_t, uint32_t)>("printregcart")("1", "a", "b", "v", "o", 3, 0); }},
        {"printrd_unit", [&] { lib.fn<void (*)(const char *, const char *, int32_t, int32_t, uint32_t)>(
                                   "printrd_unit")("v", "t", 0, 1, 0); }},
        {"printrep2_doc", [&] { lib.fn<void (*)(const char *, const char *, const char *, const char *, const char *,
                                                 const char *, const char *, const char *, uint32_t, uint32_t,
                                                 uint32_t)>("printrep2_doc")("select 1", "select 1", "select 1", "",
                                                                             "", "", "", "", 0, 0, 0); }},
        {"printpers_repU", [&] { lib.fn<void (*)(const char *, const char *, const char *, const char *,
                                                  const char *, const char *, uint32_t)>("printpers_repU")(
                                     "select 1", "", "", "", "", "", 0); }},
        {"printRegCart_U", [&] { lib.fn<void (*)(const char *, const char *, const char *)>("printRegCart_U")(
                                     "1", "v", "o"); }},
        {"printPRegCart_U", [&] { lib.fn<void (*)(const char *, const char *, const char *)>("printPRegCart_U")(
                                      "1", "v", "o"); }},
        {"printKRegK_U", [&] { lib.fn<void (*)(const char *, const char *, const char *, const char *)>(
                                   "printKRegK_U")("1", "a", "b", "v"); }},
        {"printDayrep_U", [&] { lib.fn<void (*)(const char *, const char *, const char *, const char *)>(
                                    "printDayrep_U")("select 1", "select 1", "h1", "h2"); }},
        {"printIntDocRep", [&] { lib.fn<void (*)(const char *, const char *, const char *)>("printIntDocRep")(
                                     "select 1", "h1", "h2"); }},
        {"PrintOrvInfo", [&] { lib.fn<void (*)(int32_t, int32_t, int32_t, const char *, const char *, const char *,
                                                const char *)>("PrintOrvInfo")(1, 1, 1, "f", "", "o", "v"); }},
        {"initdll", [&] { lib.initdll(0, host.db); }},
        {"freedll", [&] { lib.freedll(); }},
        {"printcor_repU", [&] { lib.printcor_repU(sheet.c_str(), 0); }},
        {"PrintaraSetProgress", [&] { lib.setProgress(nullptr, nullptr); }},
    };
    struct Inside {
        const Export *e = nullptr;
        bool fromThread = false;
        int calls = 0;
        std::string seen;
        Lib *lib = nullptr;
    };
    const Progress handler = [](const char *, int32_t, int32_t, void *ctx) -> int32_t {
        auto &in = *static_cast<Inside *>(ctx);
        if (in.calls++ > 0)
            return 0;
        const auto callAndRead = [&in] {
            in.e->call();
            in.seen = in.lib->lastError();
        };
        if (in.fromThread)
            std::thread(callAndRead).join();
        else
            callAndRead();
        return 0;
    };
    for (const Export &e : exports) {
        for (const bool fromThread : {false, true}) {
            SCOPED_TRACE(std::string(e.name) + (fromThread ? " from another thread" : " from the handler"));
            ASSERT_EQ(lib.initdll(0, host.db), 1);
            lib.SetLang("bg", "default");
            toFile("running.pdf");
            Inside in{&e, fromThread, 0, {}, &lib};
            lib.setProgress(handler, &in);
            lib.printcor_repU(sheet.c_str(), 1);
            EXPECT_EQ(lib.error(), "");
            EXPECT_EQ(lib.lastCancelled(), 0);
            ASSERT_GT(in.calls, 0);
            EXPECT_EQ(in.seen.rfind(std::string(e.name) + ": busy", 0), 0u) << in.seen;
            EXPECT_TRUE(QFile::exists(dir.filePath("running.pdf")));
            lib.setProgress(nullptr, nullptr);
            // Nothing changed: the cycle goes on (no freedll, no second
            // initdll), on the same connection, in the same language.
            toFile("after.pdf");
            lib.printcor_repU(sheet.c_str(), 1);
            EXPECT_EQ(lib.error(), "");
            lib.freedll();
            EXPECT_EQ(lib.error(), "");
            ASSERT_EQ(lib.initdll(0, host.db), 1);
            lib.printcor_repU(sheet.c_str(), 1);
            EXPECT_TRUE(findWord(pdfWords(dir.filePath("after.pdf")), "Получател"));
            lib.freedll();
            EXPECT_EQ(host.hostRows(), 3);
            QFile::remove(dir.filePath("running.pdf"));
            QFile::remove(dir.filePath("after.pdf"));
        }
    }
}

// The running call's progress is told to its own thread, in the handler; a
// second thread reads no call running.
TEST_F(Boundary, TheProgressIsReadOnTheCallsThreadOnly) {
    using Progress = int32_t (*)(const char *, int32_t, int32_t, void *);
    using Get = int32_t (*)(PrintaraProgressInfo *);
    struct Seen { Get get; int handler = -1, thread = -1; } seen{lib.fn<Get>("PrintaraGetProgress")};
    ASSERT_NE(seen.get, nullptr);
    const Progress handler = [](const char *, int32_t, int32_t, void *ctx) -> int32_t {
        auto &s = *static_cast<Seen *>(ctx);
        if (s.handler < 0) {
            PrintaraProgressInfo info{};
            info.size = sizeof info;
            s.handler = s.get(&info);
            std::thread([&s] {
                PrintaraProgressInfo other{};
                other.size = sizeof other;
                s.thread = s.get(&other);
            }).join();
        }
        return 0;
    };
    ASSERT_EQ(lib.initdll(0, host.db), 1);
    toFile("progress.pdf");
    lib.setProgress(handler, &seen);
    lib.printcor_repU(corQuery(1).c_str(), 1);
    lib.setProgress(nullptr, nullptr);
    EXPECT_EQ(lib.error(), "");
    EXPECT_EQ(seen.handler, 1);
    EXPECT_EQ(seen.thread, 0);
    lib.freedll();
}

// A host query without a column its report reads fails the call naming the
// first one missing, instead of printing "(invalid)" in its place.
TEST_F(Boundary, AQueryWithoutAColumnItsReportReadsFailsNamingIt) {
    ASSERT_EQ(lib.initdll(0, host.db), 1);
    const char *stat = "select 1 doc_id, '' Doc_STflag, null doc_dtclose, '2026-01-01' doc_dtend, null res_num,"
                       " 0 doc_service, '' res_c1, null data_ans, null Res_EndDate";
    const auto rep2 = lib.fn<void (*)(const char *, const char *, const char *, const char *, const char *,
                                      const char *, const char *, const char *, uint32_t, uint32_t, uint32_t)>(
        "printrep2_doc");
    const auto pers = lib.fn<void (*)(const char *, const char *, const char *, const char *, const char *,
                                      const char *, uint32_t)>("printpers_repU");
    struct Case { const char *missing; std::function<void()> call; };
    const Case cases[] = {
        {"printcor_repU: the query sql gives no column S_ADDR", [&] { lib.printcor_repU("select 'a' S_NAME", 0); }},
        {"printDayrep_U: the query documentsSql gives no column DOC_EXTID",
         [&] { lib.fn<void (*)(const char *, const char *, const char *, const char *)>("printDayrep_U")(
                   "select 't' DOC_TXTTYPE, 'i' DOC_IDTXT, '2026-01-01' DOC_DTZAV, 'e' DOC_EXTlD", "select 1", "", ""); }},
        {"printIntDocRep: the query sql gives no column IDT_NAME",
         [&] { lib.fn<void (*)(const char *, const char *, const char *)>("printIntDocRep")("select 1", "", ""); }},
        {"printpers_repU: the query statisticsSql gives no column Doc_STflag",
         [&] { pers("select 1 doc_id", "", "", "", "", "", 0); }},
        {"printrep2_doc: the query statisticsSql gives no column doc_dtend",
         [&] { rep2("select 1 doc_id, '' Doc_STflag, null doc_dtclose", "select 1", "select 1", "", "", "", "", "", 0, 0, 0); }},
        {"printrep2_doc: the query documentsSql gives no column DOC_IDTXT",
         [&] { rep2(stat, "select 1 DOC_ID", "select 1", "", "", "", "", "", 0, 0, 1); }},
        {"printrep2_doc: the query resolutionsSql gives no column NAME1",
         [&] { rep2(stat, "select 1 DOC_ID, 'i' DOC_IDTXT, '2026-01-01' DOC_DTZAV, null DOC_DTEND, null DOC_DTCLOSE,"
                          " 'a' DOC_ABOUT, 't' DOC_TXTTYPE, 'c' FROMCOR, 0 DOC_HOW, '' DOC_STFLAG",
                    "select 1 RES_NUM, '' RES_C1, 'x' NAME01", "", "", "", "", "", 0, 0, 1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.missing);
        toFile("missing.pdf");
        c.call();
        EXPECT_TRUE(lib.error().startsWith(QString::fromLatin1(c.missing))) << lib.error().toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath("missing.pdf")));
    }
    // Without its comment asked for, the sheet does not need R_COMENT; without
    // charts, the register's statistics need no column.
    toFile("enough.pdf");
    lib.printcor_repU("select 'a' S_NAME, 'b' S_ADDR, 'c' S_City, 'd' S_PCode, 'e' R_NAME, 'f' R_ADDR, 'g' R_City,"
                      " 'h' R_PCode", 0);
    EXPECT_EQ(lib.error(), "");
    lib.printcor_repU("select 'a' S_NAME, 'b' S_ADDR, 'c' S_City, 'd' S_PCode, 'e' R_NAME, 'f' R_ADDR, 'g' R_City,"
                      " 'h' R_PCode", 1);
    EXPECT_TRUE(lib.error().contains("no column R_COMENT")) << lib.error().toStdString();
    lib.freedll();
}

} // namespace
