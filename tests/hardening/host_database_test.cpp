// A print call never writes the host's database nor changes its transaction
// state, whatever query text the host passes: driven through the real module,
// as a host loads it.
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../system/host_api.h"

namespace {

class HostDatabase : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(api().load(PR_BINARY_DIR "/lib/libPrintara.so")); }
    static HostApi &api() {
        static HostApi a;
        return a;
    }

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(sqlite3_open((dir.path() + "/host.sqlite").toUtf8().constData(), &db), SQLITE_OK);
        exec("create table host_own(x integer); create index host_own_x on host_own(x);"
             "insert into host_own values (1),(2),(3);");
        pdf = dir.path() + "/sheet.pdf";
        qputenv("PRINTARA_DESTINATION", ("file:" + pdf).toUtf8());
        ASSERT_EQ(api().initdll(0, db), 1) << api().lastError();
    }
    void TearDown() override {
        api().freedll();
        qunsetenv("PRINTARA_DESTINATION");
        EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
    }

    void exec(const char *sql) { ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db); }
    QString one(const char *sql) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
            return QString::fromUtf8(sqlite3_errmsg(db));
        QString all;
        while (sqlite3_step(st) == SQLITE_ROW)
            all += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))) + u'|';
        sqlite3_finalize(st);
        return all;
    }
    // Everything a query could change: schema, rows, header values, attached
    // databases, connection settings, the transaction.
    QString state() {
        return QStringList{one("select group_concat(sql, ';') from sqlite_master"),
                           one("select group_concat(x) from host_own"),
                           one("pragma user_version"),
                           one("pragma foreign_keys"),
                           one("pragma journal_mode"),
                           one("select group_concat(name) from pragma_database_list"),
                           one("pragma query_only"),
                           one("pragma synchronous"),
                           one("pragma cache_size"),
                           one("pragma temp_store"),
                           one("pragma busy_timeout"),
                           one("pragma locking_mode"),
                           QString::number(loadExtension()),
                           QString::number(sqlite3_get_autocommit(db))}
            .join(u'\n');
    }

    int loadExtension() {
        int on = -1;
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, -1, &on);
        return on;
    }

    QTemporaryDir dir;
    sqlite3 *db = nullptr;
    QString pdf;
};

TEST_F(HostDatabase, AnythingButOneReadOnlyStatementIsRefusedAndNothingRuns) {
    struct Case { const char *sql; bool hostTransaction; };
    const Case cases[] = {
        {"begin", false},
        {"begin immediate;", false},
        {"create table report_made(a)", false},
        {"drop table host_own", false},
        {"insert into host_own values (4)", false},
        {"delete from host_own", false},
        {"with d as (select 1) update host_own set x = 0", false},
        {kConstantSheetQuery, false}, // replaced below by two statements
        {"pragma user_version = 7", false},
        {"pragma foreign_keys = on", false},
        {"pragma journal_mode = wal", false},
        // Reporting pragmas given a value (see also the host's function below).
        {"pragma synchronous = off", false},
        {"pragma cache_size = 5", false},
        {"pragma temp_store = memory", false},
        {"pragma busy_timeout = 1", false},
        {"pragma locking_mode = exclusive", false},
        {"pragma main.cache_size = 7", false},
        {"attach ':memory:' as other", false},
        {"vacuum", false},
        {"commit", true},
        {"rollback", true},
        {"end", true},
        {"savepoint s", true},
        {"release s", true},
        {"begin", true},
        {"insert into host_own values (5)", true},
    };
    const std::string twoStatements = std::string(kConstantSheetQuery) + "; delete from host_own";
    for (const Case &c : cases) {
        const char *sql = c.sql == kConstantSheetQuery ? twoStatements.c_str() : c.sql;
        SCOPED_TRACE(sql);
        if (c.hostTransaction)
            exec("begin; insert into host_own values (9); savepoint s");
        const QString before = state();
        api().printcor_repU(sql, 0);
        EXPECT_STREQ(api().lastError(), "printcor_repU: the report query must be a single read-only statement");
        EXPECT_EQ(state().toStdString(), before.toStdString());
        EXPECT_FALSE(QFile::exists(pdf));
        if (c.hostTransaction) {
            exec("commit"); // the host's own work is still its own to keep
            EXPECT_EQ(one("select count(*) from host_own where x = 9").toStdString(), "1|");
            exec("delete from host_own where x = 9");
        }
    }
}

TEST_F(HostDatabase, AQueryInsideTheHostsTransactionLeavesItOpen) {
    exec("begin; insert into host_own values (9)");
    const QString before = state();
    api().printcor_repU("-- the sheet\n" + QByteArray(kConstantSheetQuery) + " ; /* done */", 0);
    EXPECT_STREQ(api().lastError(), "");
    EXPECT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(state().toStdString(), before.toStdString());
    exec("rollback");
    EXPECT_EQ(one("select count(*) from host_own").toStdString(), "3|");
}

// A function of the host's that writes, through a statement of its own
// prepared now (the authorizer sees it) or before the print call (only the
// connection's query_only stops it).
void hostWrite(sqlite3_context *ctx, int, sqlite3_value **) {
    auto *db = static_cast<sqlite3 *>(sqlite3_user_data(ctx));
    const int rc = sqlite3_exec(db, "insert into host_own values (42)", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        sqlite3_result_int(ctx, 1);
    else
        sqlite3_result_error_code(ctx, rc);
}
sqlite3_stmt *g_prepared = nullptr;
void hostWritePrepared(sqlite3_context *ctx, int, sqlite3_value **) {
    const int rc = sqlite3_step(g_prepared);
    sqlite3_reset(g_prepared);
    if (rc == SQLITE_DONE)
        sqlite3_result_int(ctx, 1);
    else
        sqlite3_result_error_code(ctx, rc);
}

// Statements SQLite calls read-only that write or load code: refused, and the
// connection's own settings come back as the host had them, also when the
// host enabled extension loading or set query_only itself.
TEST_F(HostDatabase, ReadOnlyStatementsThatWriteOrLoadCodeAreRefused) {
    ASSERT_EQ(sqlite3_create_function(db, "host_write", 0, SQLITE_UTF8, db, hostWrite, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_create_function(db, "host_write_prepared", 0, SQLITE_UTF8, db, hostWritePrepared, nullptr,
                                      nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_prepare_v2(db, "insert into host_own values (43)", -1, &g_prepared, nullptr), SQLITE_OK);
    const std::string load = std::string("select load_extension('") + PR_DELETING_EXTENSION + "')";
    const std::string loadAs = std::string(kConstantSheetQuery) + " where load_extension('" + PR_DELETING_EXTENSION +
                               "', 'sqlite3_extension_init') is null";
    const char *const cases[] = {
        "select * from pragma_optimize",
        "select * from pragma_optimize(65538)",
        "select optimize from pragma_optimize(-1)",
        load.c_str(),
        loadAs.c_str(),
        "select host_write()",
        "select host_write_prepared()",
        "select 'a' S_NAME where host_write() = 1",
    };
    for (const bool hostLoadsExtensions : {false, true}) {
        sqlite3_enable_load_extension(db, hostLoadsExtensions ? 1 : 0);
        for (const char *sql : cases) {
            SCOPED_TRACE(sql);
            // The host's own indexed query: what makes pragma_optimize analyze.
            EXPECT_EQ(one("select x from host_own where x = 2").toStdString(), "2|");
            const QString before = state();
            api().printcor_repU(sql, 0);
            EXPECT_STREQ(api().lastError(), "printcor_repU: the report query must be a single read-only statement");
            EXPECT_EQ(state().toStdString(), before.toStdString());
            EXPECT_FALSE(QFile::exists(pdf));
        }
    }
    sqlite3_finalize(g_prepared);
    // A host that keeps its connection query-only still prints, and keeps the setting.
    exec("pragma query_only = 1");
    const QString before = state();
    api().printcor_repU(kConstantSheetQuery, 0);
    EXPECT_STREQ(api().lastError(), "");
    EXPECT_EQ(state().toStdString(), before.toStdString());
    exec("pragma query_only = 0");
}

// A function of the host's that runs a statement of its own while one of the
// report's runs: the report's authorizer is the only guard there, since
// query_only and sqlite3_stmt_readonly both let a reporting pragma given a
// value through. It may read such a setting, never set it.
int g_nestedRc = -1;
void hostRuns(sqlite3_context *ctx, int, sqlite3_value **argv) {
    auto *db = static_cast<sqlite3 *>(sqlite3_user_data(ctx));
    g_nestedRc = sqlite3_exec(db, reinterpret_cast<const char *>(sqlite3_value_text(argv[0])), nullptr, nullptr,
                              nullptr);
    sqlite3_result_int(ctx, 1);
}

TEST_F(HostDatabase, AStatementOfTheHostsInsideTheReportsMaySetNoPragma) {
    ASSERT_EQ(sqlite3_create_function(db, "host_runs", 1, SQLITE_UTF8, db, hostRuns, nullptr, nullptr), SQLITE_OK);
    struct Case { const char *sql; int rc; };
    const Case cases[] = {
        {"pragma synchronous = off", SQLITE_AUTH}, {"pragma cache_size = 5", SQLITE_AUTH},
        {"pragma temp_store = memory", SQLITE_AUTH}, {"pragma busy_timeout = 1", SQLITE_AUTH},
        {"pragma main.cache_size = 7", SQLITE_AUTH}, {"pragma cache_size", SQLITE_OK},
        {"pragma synchronous", SQLITE_OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        const QString before = state();
        g_nestedRc = -1;
        const std::string query = std::string(kConstantSheetQuery) + " where host_runs('" + c.sql + "') = 1";
        api().printcor_repU(query.c_str(), 0);
        EXPECT_STREQ(api().lastError(), "");
        EXPECT_EQ(g_nestedRc, c.rc);
        EXPECT_EQ(state().toStdString(), before.toStdString());
        QFile::remove(pdf);
    }
}

// What a function of the host's sees of the connection while a statement of
// the report runs it: the guard is on for every statement of the call.
int g_seenQueryOnly = -1, g_seenLoadExtension = -1;
void hostLooks(sqlite3_context *ctx, int, sqlite3_value **) {
    auto *db = static_cast<sqlite3 *>(sqlite3_user_data(ctx));
    sqlite3_exec(
        db, "pragma query_only",
        [](void *, int, char **v, char **) {
            g_seenQueryOnly = v[0] ? std::atoi(v[0]) : -1;
            return 0;
        },
        nullptr, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, -1, &g_seenLoadExtension);
    sqlite3_result_int(ctx, 1);
}

// The guard holds while the report's statements run and the host's settings
// come back when the call ends, whether it printed, failed or was cancelled.
TEST_F(HostDatabase, TheHostsSettingsComeBackAfterEveryKindOfCall) {
    using Progress = int32_t (*)(const char *, int32_t, int32_t, void *);
    const auto setProgress = reinterpret_cast<void (*)(Progress, void *)>(dlsym(api().handle, "PrintaraSetProgress"));
    const auto cancelled = reinterpret_cast<int32_t (*)()>(dlsym(api().handle, "PrintaraLastCancelled"));
    ASSERT_TRUE(setProgress && cancelled);
    ASSERT_EQ(sqlite3_create_function(db, "host_looks", 0, SQLITE_UTF8, db, hostLooks, nullptr, nullptr), SQLITE_OK);
    const std::string sheet = kConstantSheetQuery;
    const std::string looks = sheet + " where host_looks() = 1";
    // Integer overflow: fails while it runs, after the statement was prepared.
    const std::string failing = sheet + " where abs(-9223372036854775807 - 1) > 0";
    const std::string slow = sheet + " from (with recursive c(n) as (select 1 union all select n + 1 from c"
                                     " where n < 1000000000) select n from c) where n = 0";
    struct Case { const std::string *sql; const char *error; bool cancel; };
    const Case cases[] = {
        {&looks, "", false},
        {&failing, "printcor_repU: integer overflow", false},
        {&slow, "printcor_repU: The report was cancelled by the user", true},
    };
    for (const bool hostLoadsExtensions : {false, true}) {
        sqlite3_enable_load_extension(db, hostLoadsExtensions ? 1 : 0);
        for (const Case &c : cases) {
            SCOPED_TRACE(*c.sql);
            g_seenQueryOnly = g_seenLoadExtension = -1;
            const QString before = state();
            if (c.cancel)
                setProgress([](const char *, int32_t, int32_t, void *) -> int32_t { return 1; }, nullptr);
            api().printcor_repU(c.sql->c_str(), 0);
            setProgress(nullptr, nullptr);
            EXPECT_STREQ(api().lastError(), c.error);
            EXPECT_EQ(cancelled(), c.cancel ? 1 : 0);
            EXPECT_EQ(state().toStdString(), before.toStdString());
            QFile::remove(pdf);
        }
    }
    // Seen from inside: query_only on, extension loading off.
    sqlite3_enable_load_extension(db, 1);
    api().printcor_repU(looks.c_str(), 0);
    EXPECT_STREQ(api().lastError(), "");
    EXPECT_EQ(g_seenQueryOnly, 1);
    EXPECT_EQ(g_seenLoadExtension, 0);
    EXPECT_EQ(loadExtension(), 1);
}

// Statements kept between prints go with freedll: the host can close its connection.
TEST_F(HostDatabase, FreedllLeavesNoStatementOnTheHostsConnection) {
    for (int i = 0; i < 3; ++i) {
        api().printcor_repU(kConstantSheetQuery, 0);
        EXPECT_STREQ(api().lastError(), "");
    }
    api().freedll();
    EXPECT_EQ(sqlite3_next_stmt(db, nullptr), nullptr);
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
    db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() + "/host.sqlite").toUtf8().constData(), &db), SQLITE_OK);
}

} // namespace
