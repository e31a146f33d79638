// The register through the real module costs SQLite the same preparations
// and authorizer settings whatever the number of its documents and pages:
// the call's guard is not paid again per page.
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

#include "../common/sqlite_calls.h"
#include "../system/host_api.h"
#include "platform/catalog/catalog.h"
#include "sample.h"

namespace {

struct Counts {
    long prepares, authorizers, reprepares;
    bool operator==(const Counts &o) const {
        return prepares == o.prepares && authorizers == o.authorizers && reprepares == o.reprepares;
    }
};

using Progress = int32_t (*)(const char *, int32_t, int32_t, void *);

// One register of a fresh sample registry of this many documents.
Counts registerOf(HostApi &api, int documents, Progress listener = nullptr, int *turns = nullptr) {
    QTemporaryDir dir;
    sqlite3 *db = nullptr;
    sqlite3_open((dir.path() + "/registry.sqlite").toUtf8().constData(), &db);
    // Switching extension loading off for the call's statements and on again
    // for the host's turns expires the statements: a listener's host has it off.
    if (listener)
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    pr::sample::createSchema(db);
    pr::sample::generate(db, documents, 20261222);
    const QString pdf = dir.path() + "/register.pdf";
    qputenv("PRINTARA_DESTINATION", ("file:" + pdf).toUtf8());
    auto cp = [](const QString &s) { return pr::catalog::toCp1251(s).toStdString(); };
    const QDate from(1900, 1, 1), to(9999, 12, 31);
    const std::string stat = cp(pr::sample::statisticsQuery(from, to)), docs = cp(pr::sample::registerDocumentsQuery(from, to)),
                      res = cp(pr::sample::registerResolutionsQuery());
    const auto print = reinterpret_cast<void (*)(const char *, const char *, const char *, const char *, const char *,
                                                 const char *, const char *, const char *, uint32_t, uint32_t, uint32_t)>(
        dlsym(api.handle, "printrep2_doc"));
    const auto setProgress = reinterpret_cast<void (*)(Progress, void *)>(dlsym(api.handle, "PrintaraSetProgress"));
    EXPECT_TRUE(print && setProgress);
    Counts c{};
    if (!print || !setProgress)
        return c;
    EXPECT_EQ(api.initdll(0, db), 1);
    setProgress(listener, turns);
    sqlite_calls::reset();
    print(stat.c_str(), docs.c_str(), res.c_str(), "", nullptr, "", "v1", "", 0, 0, 0);
    c = {sqlite_calls::prepares, sqlite_calls::authorizers, sqlite_calls::reprepares(db)};
    EXPECT_STREQ(api.lastError(), "");
    EXPECT_TRUE(QFile::exists(pdf));
    setProgress(nullptr, nullptr);
    api.freedll();
    qunsetenv("PRINTARA_DESTINATION");
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
    return c;
}

TEST(RegisterStatements, AsManyForFourTimesTheDocuments) {
    static HostApi api;
    ASSERT_TRUE(api.load(PR_BINARY_DIR "/lib/libPrintara.so"));
    registerOf(api, 10); // what the module checks once per process
    const Counts small = registerOf(api, 250);
    const Counts large = registerOf(api, 1000);
    EXPECT_TRUE(small == large) << "prepares " << small.prepares << " / " << large.prepares << ", authorizer set "
                                << small.authorizers << " / " << large.authorizers << ", re-prepared "
                                << small.reprepares << " / " << large.reprepares;
    EXPECT_GT(small.prepares, 0); // the counting sees the module's calls

    // A host's listener has a turn on every page: its connection is its own
    // then, and the statements kept for the call are not prepared again.
    const Progress listener = [](const char *, int32_t, int32_t, void *turns) -> int32_t {
        ++*static_cast<int *>(turns);
        return 0;
    };
    int smallTurns = 0, largeTurns = 0;
    const Counts withSmall = registerOf(api, 250, listener, &smallTurns);
    const Counts withLarge = registerOf(api, 1000, listener, &largeTurns);
    EXPECT_GT(largeTurns, smallTurns + 100);
    EXPECT_EQ(withSmall.authorizers, withLarge.authorizers);
    EXPECT_EQ(withSmall.reprepares, withLarge.reprepares);
}

} // namespace
