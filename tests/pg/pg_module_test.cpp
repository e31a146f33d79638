// The host's PostgreSQL connection through the real module, as a host loads
// it: adopted, never written nor left in another transaction state, refused
// when it is not an open connection, and the host's own after freedll.
#include "pg_fixture.h"

#include "../system/host_api.h"
#include "sample.h"

#include <QDate>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <cstdlib>
#include <vector>

namespace {

class PgModule : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("PRINTARA_DRIVER", "postgresql", 1);
        ASSERT_TRUE(api().load(PR_BINARY_DIR "/lib/libPrintara.so"));
    }
    static HostApi &api() {
        static HostApi a;
        return a;
    }
    void SetUp() override {
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(db.exec(kRefusedStatementsTouch));
        ASSERT_TRUE(db.exec("insert into host_own values (2),(3)"));
        pdf = dir.path() + "/sheet.pdf";
        qputenv("PRINTARA_DESTINATION", ("file:" + pdf).toUtf8());
    }
    void TearDown() override { qunsetenv("PRINTARA_DESTINATION"); }

    // Everything a statement could change: schema, rows, sequences, session
    // settings, prepared statements, channels, locks, the transaction.
    std::string state() {
        return db.column("select string_agg(relname, ',' order by relname) from pg_class"
                         " where relnamespace = 'public'::regnamespace") +
               db.column("select string_agg(x::text, ',' order by x) from host_own") +
               db.column("select last_value::text || is_called::text from host_seq") +
               db.column("show datestyle") + db.column("show client_encoding") +
               db.column("show transaction_read_only") +
               db.column("select count(*) from pg_prepared_statements") +
               db.column("select count(*) from pg_listening_channels()") +
               db.column("select string_agg(locktype || mode || coalesce(relation::regclass::text, $$$$), $$,$$ order by 1) from pg_locks where pid = pg_backend_pid() and mode <> $$AccessShareLock$$"
                         // The server keeps a touched sequence's lock to the end of the top transaction.
                         " and coalesce(relation, 0) not in (select oid from pg_class where relkind = $$S$$)") +
               std::to_string(PQtransactionStatus(db.conn));
    }

    PgDatabase db;
    QTemporaryDir dir;
    QString pdf;
};

TEST_F(PgModule, AnythingButOneReadOnlyStatementIsRefusedAndTheHostsStateStays) {
    const std::string sheet = kConstantSheetQuery;
    const std::vector<std::string> statements = refusedStatements();
    // The host's session as the library would have it, and two it must set
    // for its statements (the opening then differs).
    const char *sessions[] = {"", "set datestyle = 'German'", "set client_encoding = 'WIN1251'"};
    for (const char *session : sessions)
    for (const bool hostTransaction : {false, true}) {
        ASSERT_TRUE(!*session || db.exec(session));
        ASSERT_EQ(api().initdll(0, db.conn), 1) << api().lastError();
        for (const std::string &sql : statements) {
            SCOPED_TRACE(session + std::string(hostTransaction ? " in the host's transaction: " : " ") + sql);
            if (hostTransaction)
                ASSERT_TRUE(db.exec("begin; insert into host_own values (9); savepoint host_s"));
            const std::string before = state();
            api().printcor_repU(sql.c_str(), 0);
            EXPECT_STREQ(api().lastError(), "printcor_repU: the report query must be a single read-only statement");
            EXPECT_EQ(state(), before);
            EXPECT_FALSE(QFile::exists(pdf));
            if (hostTransaction) {
                // Neither aborted nor ended: the host's work is still its own to keep.
                ASSERT_TRUE(db.exec("release savepoint host_s; commit"));
                EXPECT_EQ(db.column("select count(*) from host_own where x = 9"), "1|");
                ASSERT_TRUE(db.exec("delete from host_own where x = 9"));
            }
        }
        api().freedll();
        ASSERT_TRUE(db.exec("reset datestyle; reset client_encoding"));
    }
}

TEST_F(PgModule, AReportInsideTheHostsTransactionLeavesItAsItWas) {
    ASSERT_EQ(api().initdll(0, db.conn), 1) << api().lastError();
    ASSERT_TRUE(db.exec("begin; insert into host_own values (9)"));
    const std::string before = state();
    // Comments around the query and one closing semicolon still make a single statement, unlike
    // the semicolon followed by a delete in the test above.
    api().printcor_repU(("-- the sheet\n" + std::string(kConstantSheetQuery) + " ; /* done */").c_str(), 0);
    EXPECT_STREQ(api().lastError(), "");
    EXPECT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(state(), before);
    // A failing statement does not abort the host's transaction either.
    api().printcor_repU("select * from no_such_table", 0);
    EXPECT_STREQ(api().lastError(), "printcor_repU: relation \"no_such_table\" does not exist");
    // An aborted transaction would show here both in the status number and in the error texts of
    // the queries.
    EXPECT_EQ(state(), before);
    ASSERT_TRUE(db.exec("rollback"));
    api().freedll();
    // The host's rollback still removes its row 9, leaving 3 rows, so nothing in between had
    // committed it.
    EXPECT_EQ(db.column("select count(*) from host_own"), "3|");
}

TEST_F(PgModule, TheHostsConnectionWorksOnAfterFreedll) {
    ASSERT_EQ(api().initdll(0, db.conn), 1) << api().lastError();
    api().printcor_repU(kConstantSheetQuery, 0);
    EXPECT_STREQ(api().lastError(), "");
    api().freedll();
    // The fixture calls PQfinish on this connection in its destructor, so freedll must not have
    // closed it.
    EXPECT_EQ(PQstatus(db.conn), CONNECTION_OK);
    EXPECT_EQ(db.column("select count(*) from host_own"), "3|");
    // And a new cycle adopts it again.
    ASSERT_EQ(api().initdll(0, db.conn), 1) << api().lastError();
    api().freedll();
    EXPECT_EQ(db.column("select 1"), "1|");
}

TEST_F(PgModule, AHandleThatIsNoOpenConnectionIsRefusedWithAReason) {
    // libpq returns an object even when connecting fails, so this handle is not null but has a bad
    // status, and it still needs PQfinish.
    PGconn *failed = PQconnectdb("host=/nonexistent-printara-socket dbname=none connect_timeout=1");
    std::vector<unsigned char> notAConnection(64 * 1024, 0);
    // Any pointer field read from these bytes is non-null garbage, whereas the zeroed buffer above
    // gives null ones.
    std::vector<unsigned char> noise(64 * 1024, 0xA5);
    sqlite3 *lite = nullptr; // the other driver's handle, given to this one
    ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
    struct Case { const char *what; void *handle; const char *error; };
    const Case cases[] = {
        {"no handle", nullptr, "initdll: rave_DB: no database handle was given to adopt"},
        {"a failed connection", failed, "initdll: The database handle is not an open PostgreSQL connection"},
        {"zeroed memory", notAConnection.data(), "initdll: The database handle is not an open PostgreSQL connection"},
        {"other memory", noise.data(), "initdll: The database handle is not an open PostgreSQL connection"},
        {"an SQLite handle", lite, "initdll: The database handle is not an open PostgreSQL connection"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(api().initdll(0, c.handle), 0);
        EXPECT_STREQ(api().lastError(), c.error);
        // After a refused initdll a print call must report an error as well; only its presence is
        // checked, not its wording.
        api().printcor_repU(kConstantSheetQuery, 0);
        EXPECT_NE(std::string(api().lastError()), "");
    }
    // Refused handles stay with the caller, which releases them here.
    PQfinish(failed);
    sqlite3_close(lite);
    // The library is still ready for a proper handle.
    ASSERT_EQ(api().initdll(0, db.conn), 1) << api().lastError();
    api().freedll();
}

// A text a report runs for every document (the register's resolutions) runs
// as the server's prepared statement; none outlives the call, whether it
// printed, failed or was cancelled, inside the host's transaction or not. The
// host's own prepared statements stay, also one with the name the library
// would have taken.
TEST_F(PgModule, NoStatementOfTheLibraryOutlivesACall) {
    pr::sample::createPg(db.conn, 30, 20261222, QDate(2026, 12, 1), false);
    // Both are prepared before initdll, so printara_q1 is already taken when the library comes to
    // name its own statements.
    ASSERT_TRUE(db.exec("prepare host_p as select 1; prepare printara_q1 as select 2"));
    using Register = void (*)(const char *, const char *, const char *, const char *, const char *, const char *,
                              const char *, const char *, uint32_t, uint32_t, uint32_t);
    using Progress = int32_t (*)(const char *, int32_t, int32_t, void *);
    // dlsym gives an untyped pointer, so the compiler cannot check these signatures; they have to
    // match the library's exports by hand.
    const auto print = reinterpret_cast<Register>(dlsym(api().handle, "printrep2_doc"));
    const auto setProgress = reinterpret_cast<void (*)(Progress, void *)>(dlsym(api().handle, "PrintaraSetProgress"));
    const auto cancelled = reinterpret_cast<int32_t (*)()>(dlsym(api().handle, "PrintaraLastCancelled"));
    ASSERT_TRUE(print && setProgress && cancelled);
    const QDate from(1900, 1, 1), to(9999, 12, 31);
    const QByteArray stat = pr::sample::statisticsQuery(from, to).toUtf8();
    const QByteArray docs = pr::sample::registerDocumentsQuery(from, to).toUtf8();
    const QByteArray res = pr::sample::registerResolutionsQuery().toUtf8();
    // The resolutions of a document late in the register cannot be read: the
    // run fails there, after the statement of the documents before it was prepared.
    const std::string late = db.column("select max(res_id) from resols");
    QByteArray failing = res;
    // column() ends each value with '|', so the last character is cut off: "120|" becomes 120.
    // Other rows get 1 = 1 and pass, while the chosen one divides by zero. The divisor is built
    // from the column, so the error comes when the row is read and not while planning.
    failing.replace("order by", "and case when R.res_id = " + QByteArray(late.c_str(), qsizetype(late.size() - 1)) +
                                    " then 1 / (R.res_id - R.res_id) else 1 end = 1 order by");
    auto run = [&](const QByteArray &resolutions) {
        print(stat.constData(), docs.constData(), resolutions.constData(), "all", nullptr, "Register", "1.0",
              "Resolutions", 0, 0, 1);
    };
    // string_agg returns one row with the sorted names, hence the single '|' at the end.
    const std::string hostOnly = "host_p,printara_q1|";
    auto prepared = [&] { return db.column("select string_agg(name, ',' order by name) from pg_prepared_statements"); };

    // One adoption serves both passes, so anything left over from the first would also show in the
    // second.
    ASSERT_EQ(api().initdll(0, db.conn), 1) << api().lastError();
    for (const bool hostTransaction : {false, true}) {
        SCOPED_TRACE(hostTransaction ? "in the host's transaction" : "no host transaction");
        if (hostTransaction)
            ASSERT_TRUE(db.exec("begin; insert into host_own values (9)"));
        const std::string before = state();

        run(res);
        EXPECT_STREQ(api().lastError(), "");
        // remove() succeeds only if the file is there, so this proves the printing and clears the
        // path at once.
        EXPECT_TRUE(QFile::remove(pdf));
        EXPECT_EQ(prepared(), hostOnly);

        run(failing);
        EXPECT_STREQ(api().lastError(), "printrep2_doc: division by zero");
        // Inside the host's transaction this also shows that the failure did not abort it, since
        // the query would then return an error text.
        EXPECT_EQ(prepared(), hostOnly);

        // The callback returns 0 for page 1 and 1 from page 2 on, which cancels the run after it
        // has started. Capturing nothing, the lambda converts to the plain function pointer
        // needed.
        setProgress([](const char *, int32_t page, int32_t, void *) -> int32_t { return page >= 2; }, nullptr);
        run(res);
        // Removed at once, or the full run of the next pass would be cancelled too.
        setProgress(nullptr, nullptr);
        EXPECT_EQ(cancelled(), 1) << api().lastError();
        EXPECT_EQ(prepared(), hostOnly);
        // Compared after all three runs, so the printed, the failed and the cancelled one together
        // must have left no trace.
        EXPECT_EQ(state(), before);
        if (hostTransaction)
            ASSERT_TRUE(db.exec("rollback"));
    }
    api().freedll();
}

} // namespace
