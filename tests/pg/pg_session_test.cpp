// The host's PostgreSQL session through the real module, as it is before and
// after every call: hostile report texts that would act outside the call's
// read-only transaction, a host in pipeline mode, a backend ended in the
// middle of a report, and the report role of [Database] ReportRole.
#include "pg_fixture.h"

#include "../system/host_api.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// The module as a host on PostgreSQL loads it, once for the process.
HostApi &api() {
    static HostApi a = [] {
        HostApi h;
        setenv("PRINTARA_DRIVER", "postgresql", 1);
        EXPECT_TRUE(h.load(PR_BINARY_DIR "/lib/libPrintara.so"));
        return h;
    }();
    return a;
}

class PgSession : public ::testing::Test {
public:
    // What a call could leave behind in the session or beyond it.
    std::string snapshot();
    PgDatabase db;

protected:
    void SetUp() override {
        ASSERT_TRUE(api().handle && db.ok() && dir.isValid());
        // The settings file of these tests only (read again by every initdll).
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
        ASSERT_TRUE(QDir(dir.path()).mkpath("printara"));
        ASSERT_TRUE(db.exec("create extension dblink; create extension adminpack;"
                            "create table host_own(x integer); insert into host_own values (1),(2),(3);"
                            // A function of the host's that takes a session lock (twice) on its way.
                            "create function host_lock(k bigint) returns integer language plpgsql as"
                            " $$ begin perform pg_advisory_lock(k); perform pg_advisory_lock(k); return 1; end $$;"
                            // One that writes through a connection of its own, which the rollback cannot undo.
                            "create function host_elsewhere() returns text language sql as"
                            " $$ select dblink_exec('" + db.conninfo() + "', 'insert into host_own values (66)') $$"));
        pdf = dir.path() + "/sheet.pdf";
        qputenv("PRINTARA_DESTINATION", ("file:" + pdf).toUtf8());
    }
    void TearDown() override {
        qunsetenv("PRINTARA_DESTINATION");
        qunsetenv("XDG_CONFIG_HOME");
    }
    void settingsFile(const QByteArray &text) {
        QFile f(dir.path() + "/printara/Printara.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QTemporaryDir dir;
    QString pdf;
};

std::string PgSession::snapshot() {
    return db.column("select md5(string_agg(name || '=' || setting, ',' order by name)) from pg_settings") +
           db.column("select current_user || ',' || session_user") +
           db.column("select string_agg(name, ',' order by name) from pg_prepared_statements") +
           db.column("select string_agg(locktype || ' ' || coalesce(classid::text, '') || ' ' ||"
                     " coalesce(objid::text, '') || ' ' || coalesce(objsubid::text, '') || ' ' || mode, ','"
                     " order by 1) from pg_locks where pid = pg_backend_pid() and locktype <> 'virtualxid'"
                     " and mode <> 'AccessShareLock'") +
           db.column("select string_agg(relname, ',' order by relname) from pg_class where relpersistence = 't'") +
           db.column("select string_agg(name, ',' order by name) from pg_cursors") +
           db.column("select string_agg(c, ',' order by c) from pg_listening_channels() c") +
           db.column("select count(*) from pg_largeobject_metadata") +
           db.column("select coalesce(array_to_string(dblink_get_connections(), ','), '')") +
           db.column("select count(*) from pg_ls_dir('.') f where f like 'printara%'") +
           db.column("select string_agg(x::text, ',' order by x) from host_own") +
           std::to_string(PQtransactionStatus(db.conn)) + std::to_string(PQpipelineStatus(db.conn));
}

// Each text runs as the correspondent sheet's query; the session is the same
// before and after, in the host's transaction or not, with the host holding
// advisory locks of its own (a session one and, in its transaction, a
// transaction one).
TEST_F(PgSession, HostileTextsLeaveTheSessionAsItWas) {
    const std::string sheet = kConstantSheetQuery;
    const std::string other = db.conninfo();
    const std::string outside = "printcor_repU: the report query calls ";
    struct Case {
        std::string sql;
        std::string error; // "" prints; else the start of the error
    };
    const std::vector<Case> cases = {
        {"select pg_advisory_lock(11)", outside + "pg_advisory_lock()"},
        {sheet + ", pg_advisory_lock_shared(12)", outside + "pg_advisory_lock_shared()"},
        {sheet + " where pg_try_advisory_lock(13)", outside + "pg_try_advisory_lock()"},
        {sheet + ", \"pg_advisory_lock\"(14, 15)", outside + "pg_advisory_lock()"},
        {sheet + ", pg_catalog . PG_ADVISORY_LOCK /* a comment */ (16)", outside + "pg_advisory_lock()"},
        {sheet + ", pg_advisory_unlock_all()", outside + "pg_advisory_unlock_all()"},
        {sheet + ", pg_advisory_unlock(5)", outside + "pg_advisory_unlock()"},
        {"select dblink_connect('probe', '" + other + "')", outside + "dblink_connect()"},
        {"select dblink_exec('" + other + "', 'insert into host_own values (77)')", outside + "dblink_exec()"},
        {"select * from dblink('" + other + "', 'insert into host_own values (78) returning x') as t(x integer)",
         outside + "dblink()"},
        {sheet + ", lo_import('/etc/hostname')", outside + "lo_import()"},
        {sheet + ", lo_export(0, '/tmp/printara-lo')", outside + "lo_export()"},
        {sheet + ", pg_file_write('printara-probe', 'x', false)", outside + "pg_file_write()"},
        {sheet + ", pg_terminate_backend(pg_backend_pid())", outside + "pg_terminate_backend()"},
        // Calls the text does not show: the locks they took go before the call returns.
        {sheet + ", host_lock(21) as l", ""},
        // Undone by the rollback.
        {sheet + ", set_config('work_mem', '1MB', false) as w", ""},
        {sheet + ", lo_create(0) as o", ""},
        {sheet + ", pg_advisory_xact_lock(31)::text as x", ""},
        {sheet + " into temp made_here", "printcor_repU: the report query must be a single read-only statement"},
        {"declare c cursor with hold for " + sheet, "printcor_repU: the report query must be a single"},
        {"listen report_channel", "printcor_repU: the report query must be a single"},
        {"select ':'; select pg_advisory_lock(1)", "printcor_repU: the report query must be a single"},
        // Names in strings and comments are no calls.
        {sheet + ", 'pg_advisory_lock(1)' as t /* dblink(2) */", ""},
    };
    // The host's own code during the call (its progress handler) finds its session as it left it too.
    struct During {
        PgSession *test;
        std::string before, seen;
    } during{this, {}, {}};
    using Progress = int32_t (*)(const char *, int32_t, int32_t, void *);
    const auto setProgress = reinterpret_cast<void (*)(Progress, void *)>(dlsym(api().handle, "PrintaraSetProgress"));
    ASSERT_TRUE(setProgress);
    setProgress(
        [](const char *, int32_t, int32_t, void *context) -> int32_t {
            // Called while a statement runs too: the connection is the report's then.
            auto *d = static_cast<During *>(context);
            if (d->seen.empty() && PQpipelineStatus(d->test->db.conn) == PQ_PIPELINE_OFF)
                d->seen = d->test->snapshot();
            return 0;
        },
        &during);
    ASSERT_EQ(api().initdll(0, db.conn), 1) << api().lastError();
    ASSERT_TRUE(db.exec("select pg_advisory_lock(5)"));
    // Also on a session whose server ends idle transactions: nothing is kept
    // open between the call's statements there.
    enum Mode { Plain, HostTransaction, IdleTimeout };
    for (const Mode mode : {Plain, HostTransaction, IdleTimeout}) {
        const bool hostTransaction = mode == HostTransaction;
        if (hostTransaction)
            ASSERT_TRUE(db.exec("begin; insert into host_own values (9); select pg_advisory_xact_lock(6)"));
        if (mode == IdleTimeout)
            ASSERT_TRUE(db.exec("set idle_in_transaction_session_timeout = '1h'"));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(mode == Plain ? "" : hostTransaction ? "in the host's transaction: "
                                                                          : "idle timeout: ") + c.sql);
            const std::string before = snapshot();
            during.seen.clear();
            api().printcor_repU(c.sql.c_str(), 0);
            const std::string error = api().lastError();
            if (c.error.empty()) {
                EXPECT_EQ(error, "");
                EXPECT_EQ(during.seen, before);
            } else {
                EXPECT_EQ(error.substr(0, c.error.size()), c.error);
            }
            EXPECT_EQ(snapshot(), before);
            QFile::remove(pdf);
        }
        if (hostTransaction)
            ASSERT_TRUE(db.exec("commit"));
        if (mode == IdleTimeout)
            ASSERT_TRUE(db.exec("reset idle_in_transaction_session_timeout"));
    }
    api().freedll();
    setProgress(nullptr, nullptr);
    // The host's lock was its own throughout: held once, as it took it.
    EXPECT_EQ(db.column("select pg_advisory_unlock(5)::text"), "true|");
    EXPECT_EQ(db.column("select count(*) from pg_locks where locktype = 'advisory' and pid = pg_backend_pid()"),
              "0|");
}

// The deeper guard: reports run as a role granted only what they read, so a
// function of the host's that writes elsewhere is refused by the server.
TEST_F(PgSession, TheReportRoleLacksWhatReportsDoNotNeed) {
    ASSERT_TRUE(db.exec("drop role if exists printara_reports; create role printara_reports nologin;"
                        "grant select on host_own to printara_reports;"
                        "revoke execute on function host_elsewhere() from public"));
    const std::string sql = std::string(kConstantSheetQuery) + ", host_elsewhere() as e";
    // Without the role the host's function runs, and its row stays.
    ASSERT_EQ(api().initdll(0, db.conn), 1) << api().lastError();
    api().printcor_repU(sql.c_str(), 0);
    EXPECT_STREQ(api().lastError(), "");
    EXPECT_EQ(db.column("select count(*) from host_own where x = 66"), "1|");
    api().freedll();
    ASSERT_TRUE(db.exec("delete from host_own where x = 66"));

    settingsFile("[Database]\nReportRole=printara_reports\n");
    for (const bool hostTransaction : {false, true}) {
        SCOPED_TRACE(hostTransaction ? "in the host's transaction" : "no host transaction");
        ASSERT_EQ(api().initdll(0, db.conn), 1) << api().lastError();
        if (hostTransaction)
            ASSERT_TRUE(db.exec("begin; insert into host_own values (9)"));
        const std::string before = snapshot();
        api().printcor_repU(sql.c_str(), 0);
        EXPECT_STREQ(api().lastError(), "printcor_repU: permission denied for function host_elsewhere");
        EXPECT_EQ(snapshot(), before);
        // What the role may read still prints.
        api().printcor_repU((std::string(kConstantSheetQuery) + " from host_own limit 1").c_str(), 0);
        EXPECT_STREQ(api().lastError(), "");
        EXPECT_EQ(snapshot(), before);
        if (hostTransaction)
            ASSERT_TRUE(db.exec("rollback"));
        api().freedll();
    }
    EXPECT_EQ(db.column("select count(*) from host_own where x = 66"), "0|");
    ASSERT_TRUE(db.exec("drop owned by printara_reports; drop role printara_reports"));
}

TEST_F(PgSession, AHostInPipelineModeIsRefusedAsBusyAndLeftInIt) {
    ASSERT_EQ(api().initdll(0, db.conn), 1) << api().lastError();
    ASSERT_EQ(PQenterPipelineMode(db.conn), 1);
    api().printcor_repU(kConstantSheetQuery, 0);
    EXPECT_STREQ(api().lastError(),
                 "printcor_repU: The database connection is busy: the host has it in pipeline mode");
    EXPECT_EQ(PQpipelineStatus(db.conn), PQ_PIPELINE_ON);
    ASSERT_EQ(PQexitPipelineMode(db.conn), 1);
    api().printcor_repU(kConstantSheetQuery, 0);
    EXPECT_STREQ(api().lastError(), "");
    api().freedll();
}

// The backend ended by the server in the middle of a report: the host gets
// its connection back out of pipeline mode, and the reason is the server's.
TEST_F(PgSession, ABackendEndedMidReportLeavesTheConnectionOutOfPipelineMode) {
    ASSERT_EQ(api().initdll(0, db.conn), 1) << api().lastError();
    const int pid = PQbackendPID(db.conn);
    PGconn *admin = PQconnectdb(db.conninfo().c_str());
    ASSERT_EQ(PQstatus(admin), CONNECTION_OK);
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        PQclear(PQexec(admin, ("select pg_terminate_backend(" + std::to_string(pid) + ")").c_str()));
    });
    api().printcor_repU((std::string(kConstantSheetQuery) + ", pg_sleep(10)::text as z").c_str(), 0);
    killer.join();
    PQfinish(admin);
    EXPECT_STREQ(api().lastError(), "printcor_repU: terminating connection due to administrator command");
    EXPECT_EQ(PQpipelineStatus(db.conn), PQ_PIPELINE_OFF);
    // The host's next command says what happened, not that a pipeline is in the way.
    PGresult *r = PQexec(db.conn, "select 1");
    EXPECT_EQ(std::string(PQerrorMessage(db.conn)).find("pipeline"), std::string::npos) << PQerrorMessage(db.conn);
    PQclear(r);
    api().freedll();
    // The fixture drops the database with its own connection.
}

} // namespace
