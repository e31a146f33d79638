// A print call never writes the host's database nor changes its transaction
// state, whatever query text the host passes: driven through the real module,
// as a host loads it.
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
        exec("create table host_own(x integer); insert into host_own values (1),(2),(3);");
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
                           QString::number(sqlite3_get_autocommit(db))}
            .join(u'\n');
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

} // namespace
