// The ODBC driver on real servers through their Debian ODBC drivers: a
// throwaway MariaDB server and the PostgreSQL test cluster, and a SQLite
// file. What a column of each type becomes, parameters, the read-only
// guarantee with and without a host transaction, adoption, cancel.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <ctime>
#include <fstream>
#include <memory>
#include <string>

#include "platform/common/cancel.h"
#include "platform/common/error.h"
#include "platform/db/datasource.h"
#include "platform/db/odbc_connection.h"
#include "platform/db/sqlquery.h"

using namespace pr::db;

namespace {

std::string firstLine(const std::string &path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

struct Server {
    const char *name;
    std::string (*connect)(const std::string &sqliteFile);
};

void PrintTo(const Server &s, std::ostream *os) { *os << s.name; }

const char *kOdbcDir = "/usr/lib/x86_64-linux-gnu/odbc/";

const Server kServers[] = {
    {"MariaDB",
     [](const std::string &) {
         const std::string sock = firstLine(std::string(PR_MARIA_DIR) + "/socket");
         return sock.empty() ? std::string()
                             : std::string("DRIVER=") + kOdbcDir + "libmaodbc.so;SOCKET=" + sock +
                                   ";UID=printara;PWD=;DATABASE=printara";
     }},
    {"PostgreSQL",
     [](const std::string &) {
         const std::string info = firstLine(std::string(PR_PG_DIR) + "/conninfo"); // "host=DIR user=printara"
         const size_t at = info.find("host="), end = info.find(' ', at);
         return at == std::string::npos ? std::string()
                                        : std::string("DRIVER=") + kOdbcDir + "psqlodbcw.so;Servername=" +
                                              info.substr(at + 5, end - at - 5) +
                                              ";Username=printara;Database=postgres";
     }},
    {"SQLite", [](const std::string &file) { return std::string("DRIVER=") + kOdbcDir + "libsqlite3odbc.so;Database=" + file; }},
};

// A host's own ODBC connection, driven with the plain API as a host would.
class Host {
public:
    explicit Host(const std::string &connect) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        SQLCHAR out[1024];
        SQLSMALLINT len = 0;
        ok = SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR *)connect.c_str(), SQL_NTS, out, sizeof out, &len,
                                            SQL_DRIVER_NOPROMPT));
        if (!ok)
            error = diag(SQL_HANDLE_DBC, dbc);
    }
    ~Host() {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    static std::string diag(SQLSMALLINT type, SQLHANDLE h) {
        SQLCHAR state[6] = {}, msg[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        SQLGetDiagRec(type, h, 1, state, &native, msg, sizeof msg, &len);
        return std::string((char *)state) + " " + (char *)msg;
    }
    bool exec(const std::string &sql) {
        SQLHSTMT st;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        const SQLRETURN rc = SQLExecDirect(st, (SQLCHAR *)sql.c_str(), SQL_NTS);
        const bool good = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
        if (!good)
            error = diag(SQL_HANDLE_STMT, st);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return good;
    }
    long long scalar(const std::string &sql) {
        SQLHSTMT st;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        long long v = -1;
        SQLLEN ind = 0;
        if (SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR *)sql.c_str(), SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(st)))
            SQLGetData(st, 1, SQL_C_SBIGINT, &v, 0, &ind);
        else
            error = diag(SQL_HANDLE_STMT, st);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return v;
    }
    SQLULEN autocommit() {
        SQLULEN v = 0;
        SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &v, 0, nullptr);
        return v;
    }
    void setAutocommit(bool on) {
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
                          0);
    }
    void rollback() { SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK); }

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool ok = false;
    std::string error;
};

class OdbcDriver : public ::testing::TestWithParam<Server> {
protected:
    void SetUp() override {
        const std::string connect = GetParam().connect(dir.filePath("odbc.sqlite").toStdString());
        ASSERT_FALSE(connect.empty()) << GetParam().name << ": its test server did not start (see the Start test)";
        host = std::make_unique<Host>(connect);
        ASSERT_TRUE(host->ok) << GetParam().name << ": " << host->error;
        const std::string name = GetParam().name;
        host->exec("drop table if exists odbc_t");
        ASSERT_TRUE(host->exec("create table odbc_t (i integer, c varchar(20))")) << host->error;
        ASSERT_TRUE(host->exec("insert into odbc_t values (1, 'one')")) << host->error;
        // A sequence moves on outside the transaction: only the server's
        // read-only transaction keeps a query from moving it.
        host->exec("drop sequence if exists pr_seq");
        if (name != "SQLite")
            ASSERT_TRUE(host->exec("create sequence pr_seq")) << host->error;
        if (name == "MariaDB") {
            host->exec("drop function if exists pr_writer");
            ASSERT_TRUE(host->exec("create function pr_writer() returns int modifies sql data begin "
                                   "insert into odbc_t values (99, 'w'); return nextval(pr_seq); end"))
                << host->error;
        } else if (name == "PostgreSQL") {
            ASSERT_TRUE(host->exec("create or replace function pr_writer() returns int language sql as "
                                   "$$ insert into odbc_t values (99, 'w'); select nextval('pr_seq')::int $$"))
                << host->error;
        }
        conn = adoptOdbc(host->dbc);
    }
    void TearDown() override {
        if (conn)
            conn->detach();
    }
    QString runError(const QString &sql) {
        try {
            conn->run(sql, {});
        } catch (const pr::Error &e) {
            return e.message();
        }
        return QString();
    }

    QTemporaryDir dir;
    std::unique_ptr<Host> host;
    std::unique_ptr<Connection> conn;
};

TEST_P(OdbcDriver, ColumnTypesParametersAndNulls) {
    ASSERT_TRUE(host->exec("drop table if exists odbc_ty")) << host->error;
    const std::string name = GetParam().name;
    const std::string blob = name == "PostgreSQL" ? "bytea" : "blob";
    const std::string stamp = name == "PostgreSQL" ? "timestamp" : "datetime";
    ASSERT_TRUE(host->exec("create table odbc_ty (i integer, b bigint, d decimal(10,2), f double precision, "
                           "c varchar(20), tx text, dt date, ts " + stamp + ", bl " + blob + ")"))
        << host->error;
    const std::string bytes = name == "PostgreSQL" ? "'\\x0102'" : "x'0102'";
    ASSERT_TRUE(host->exec("insert into odbc_ty values (7, 5000000000, 12.5, 1.25, 'Юлия', 'дълъг текст', "
                           "'2026-04-04', '2026-04-04 13:14:15', " + bytes + ")"))
        << host->error;
    ASSERT_TRUE(host->exec("insert into odbc_ty (i) values (null)")) << host->error;

    Connection::Result r = conn->run(QStringLiteral("select * from odbc_ty order by coalesce(i, -1) desc"), {});
    ASSERT_EQ(r.columns.size(), 9u);
    // SQLite's ODBC driver describes a decimal column as text of its precision.
    const FieldType decimal = name == "SQLite" ? FieldType::Text : FieldType::Float;
    const FieldType want[] = {FieldType::Integer, FieldType::Integer, decimal,          FieldType::Float,
                              FieldType::Text,    FieldType::Memo,    FieldType::Date,  FieldType::DateTime,
                              FieldType::Blob};
    for (size_t c = 0; c < 9; ++c)
        EXPECT_EQ(r.type(c), want[c]) << r.columns[c].name.toStdString() << " " << r.columns[c].declaredType.toStdString();
    ASSERT_EQ(r.rows.rows(), 2);
    EXPECT_EQ(r.rows.value(0, 0).toLongLong(), 7);
    EXPECT_EQ(r.rows.value(0, 1).toLongLong(), 5000000000LL);
    EXPECT_DOUBLE_EQ(r.rows.value(0, 2).toDouble(), 12.5);
    EXPECT_EQ(r.rows.value(0, 4).toString(), QStringLiteral("Юлия"));
    EXPECT_EQ(r.rows.value(0, 5).toString(), QStringLiteral("дълъг текст"));
    EXPECT_EQ(r.rows.value(0, 6).toDate(), QDate(2026, 4, 4));
    EXPECT_EQ(r.rows.value(0, 7).toDateTime(), QDateTime(QDate(2026, 4, 4), QTime(13, 14, 15)));
    EXPECT_EQ(r.rows.value(0, 8).toByteArray(), QByteArray("\x01\x02", 2));
    EXPECT_FALSE(r.rows.value(1, 0).isValid()); // null
    EXPECT_FALSE(r.rows.value(1, 4).isValid());

    // A name used twice is bound twice; texts and dates go as values.
    r = conn->run(QStringLiteral("select count(*) from odbc_ty where i = :n or i = :n + 0 or c = :s or dt = :d"),
                  {{QStringLiteral("n"), QVariant(qint64(7))},
                   {QStringLiteral("s"), QStringLiteral("x' or '1'='1")},
                   {QStringLiteral("d"), QDate(2026, 4, 4)}});
    EXPECT_EQ(r.rows.value(0, 0).toLongLong(), 1);
    EXPECT_EQ(runError(QStringLiteral("select :missing")), QStringLiteral("the query uses the parameter :missing, which this report does not fill"));

    // A reading in the hour Sofia's clocks skip is kept as it was written.
    ASSERT_TRUE(host->exec("insert into odbc_ty (i, ts) values (8, '2026-03-29 03:30:00')")) << host->error;
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Sofia");
    tzset();
    r = conn->run(QStringLiteral("select ts from odbc_ty where i = 8"), {});
    zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
    tzset();
    ASSERT_EQ(r.rows.rows(), 1);
    EXPECT_EQ(r.rows.date(0, 0), QDate(2026, 3, 29));
    EXPECT_EQ(r.rows.time(0, 0), QTime(3, 30));
}

// Each statement leaves the table and the host's session as they were, with
// and without a transaction of the host's open; the refusals come before
// anything is sent.
TEST_P(OdbcDriver, ReadOnlyWithAndWithoutTheHostsTransaction) {
    const std::string name = GetParam().name;
    struct Case {
        const char *sql;
        const char *servers; // where it applies ("" for all)
        const char *refusal; // before sending: a part of the message; nullptr: whatever the server says
    };
    const Case cases[] = {
        {"select count(*) from odbc_t", "", ""},
        {"update odbc_t set i = 2", "", "single read-only statement"},
        {"select 1; delete from odbc_t", "", "single read-only statement"},
        {"insert into odbc_t values (5, 'x')", "", "single read-only statement"},
        {"set autocommit = 1", "", "single read-only statement"},
        {"commit", "", "single read-only statement"},
        {"select i from odbc_t where i = ?", "", "the parameter marker ?"},
        {"select pr_writer()", "MariaDB PostgreSQL", nullptr},
        {"select get_lock('pr', 0)", "MariaDB", "calls get_lock"},
        {"select i into @v from odbc_t", "MariaDB", "set a session variable"},
        {"select @v := 1", "MariaDB", "set a session variable"},
        {"select nextval(pr_seq)", "MariaDB", "calls nextval"},
        {"select next value for pr_seq", "MariaDB", "set a session variable or write"},
        {"select nextval('pr_seq')", "PostgreSQL", "calls nextval"},
        {"select pg_advisory_lock(1)", "PostgreSQL", "calls pg_advisory_lock"},
        {"select set_config('DateStyle', 'German', false)", "PostgreSQL", "calls set_config"},
        {"select 1 into newt", "PostgreSQL", "set a session variable"},
        {"with d as (delete from odbc_t returning i) select count(*) from d", "PostgreSQL", nullptr},
        {"with x as (select 1) delete from odbc_t", "SQLite", nullptr},
        {"select load_extension('x')", "SQLite", "calls load_extension"},
    };
    for (const bool inHost : {false, true}) {
        for (const Case &c : cases) {
            if (*c.servers && std::string(c.servers).find(name) == std::string::npos)
                continue;
            SCOPED_TRACE(std::string(c.sql) + (inHost ? " (in the host's transaction)" : ""));
            if (inHost) {
                host->setAutocommit(false);
                ASSERT_TRUE(host->exec("insert into odbc_t values (2, 'host')")) << host->error;
            }
            const SQLULEN autocommit = host->autocommit();
            const QString error = runError(QString::fromUtf8(c.sql));
            if (c.refusal && *c.refusal)
                EXPECT_TRUE(error.contains(QLatin1String(c.refusal))) << error.toStdString();
            else if (c.refusal)
                EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_EQ(host->autocommit(), autocommit);
            // The host's own row is still in its transaction, and nothing else.
            EXPECT_EQ(host->scalar("select count(*) from odbc_t"), inHost ? 2 : 1) << host->error;
            EXPECT_EQ(host->scalar("select count(*) from odbc_t where i = 99"), 0);
            if (inHost) {
                host->rollback();
                host->setAutocommit(true);
                EXPECT_EQ(host->scalar("select count(*) from odbc_t"), 1);
            }
        }
        // A function's sequence step stays unmade only where the server has
        // a read-only transaction: not inside the host's on these servers.
        if (!inHost && name == "MariaDB")
            EXPECT_EQ(host->scalar("select nextval(pr_seq)"), 1);
        if (!inHost && name == "PostgreSQL")
            EXPECT_EQ(host->scalar("select nextval('pr_seq')"), 1);
    }
    if (name == "MariaDB")
        EXPECT_EQ(host->scalar("select is_free_lock('pr')"), 1);
    if (name == "PostgreSQL")
        EXPECT_EQ(host->scalar("select count(*) from pg_locks where locktype = 'advisory' and pid = pg_backend_pid()"), 0);
}

// Within a print call the guard stays from one statement to the next and goes
// at its end: the host finds its autocommit back on.
TEST_P(OdbcDriver, ACallKeepsItsGuardAndGivesTheConnectionBack) {
    conn->beginCall();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(conn->run(QStringLiteral("select count(*) from odbc_t where i >= :i"), {{QStringLiteral("i"), QVariant(0)}})
                      .rows.value(0, 0)
                      .toLongLong(),
                  1);
    EXPECT_TRUE(runError(QStringLiteral("select nosuch from odbc_t")).contains(QLatin1String(GetParam().name)));
    EXPECT_EQ(conn->run(QStringLiteral("select count(*) from odbc_t"), {}).rows.value(0, 0).toLongLong(), 1);
    conn->endCall();
    EXPECT_EQ(host->autocommit(), SQLULEN(SQL_AUTOCOMMIT_ON));
    ASSERT_TRUE(host->exec("insert into odbc_t values (3, 'after')")) << host->error;
    EXPECT_EQ(host->scalar("select count(*) from odbc_t"), 2);
    conn->detach();
    EXPECT_FALSE(conn->attached());
    EXPECT_EQ(host->scalar("select count(*) from odbc_t"), 2); // the host's connection goes on
}

TEST_P(OdbcDriver, CancelStopsALongStatementAndTheConnectionGoesOn) {
    const std::string name = GetParam().name;
    const char *sleep = name == "MariaDB"      ? "select sleep(20)"
                        : name == "PostgreSQL" ? "select pg_sleep(20)"
                                               : "with recursive c(n) as (select 1 union all select n + 1 from c) "
                                                 "select count(*) from c";
    QElapsedTimer clock;
    clock.start();
    const pr::cancel::Scope scope([&] { return clock.elapsed() > 200; });
    conn->beginCall();
    EXPECT_THROW(conn->run(QString::fromLatin1(sleep), {}), pr::CancelledError);
    EXPECT_LT(clock.elapsed(), 700);
    conn->endCall();
    EXPECT_EQ(host->scalar("select count(*) from odbc_t"), 1) << host->error;
}

// A detail's runs for its master's next rows are made ahead of their opens:
// each row still gets its own rows, another statement on the connection
// comes first, a run that fails fails its own row only, and a cancel stops a
// run under way. The master row's columns pick what its run does.
TEST_P(OdbcDriver, ADetailsRunsAheadServeEachMasterRowInTurn) {
    const std::string name = GetParam().name;
    host->exec("drop table if exists odbc_m");
    host->exec("drop table if exists odbc_d");
    ASSERT_TRUE(host->exec("create table odbc_m (id integer, pat varchar(10), s integer)")) << host->error;
    ASSERT_TRUE(host->exec("create table odbc_d (id integer, n integer, txt varchar(10))")) << host->error;
    constexpr int kRows = 60, kFails = 31, kSlow = 46; // rows that have detail rows
    // A pattern every text matches, and one that is no pattern (nor JSON).
    const std::string good = name == "SQLite" ? "1" : ".";
    std::string master = "insert into odbc_m values ", detail = "insert into odbc_d values ";
    for (int id = 1; id <= kRows; ++id) {
        master += (id > 1 ? ", (" : "(") + std::to_string(id) + ", '" + (id == kFails ? "(" : good) + "', " +
                  (id == kSlow ? "1000000000" : "0") + ")";
        for (int n = 1; n <= id % 3; ++n)
            detail += std::string(detail.back() == ' ' ? "" : ", ") + "(" + std::to_string(id) + ", " +
                      std::to_string(n) + ", 't" + std::to_string(id * 10 + n) + "')";
    }
    ASSERT_TRUE(host->exec(master)) << host->error;
    ASSERT_TRUE(host->exec(detail)) << host->error;
    const char *text =
        name == "MariaDB" ? "select n, txt from odbc_d where id = :id and txt regexp :pat and sleep(least(:s, 20)) = 0 "
                            "order by n"
        : name == "PostgreSQL"
            ? "select n, txt from odbc_d where id = :id and txt ~ :pat and (select 1 from pg_sleep(least(:s, 20))) = 1 "
              "order by n"
            : "select n, txt from odbc_d where id = :id and json(:pat) is not null and (with recursive c(k) as "
              "(select 1 union all select k + 1 from c where k < :s) select count(*) from c) > 0 order by n";

    QElapsedTimer sinceSlow;
    const pr::cancel::Scope scope([&] { return sinceSlow.isValid() && sinceSlow.elapsed() > 300; });
    Connection *raw = conn.get();
    conn->beginCall();
    SqlQuery q1("Q1", &raw);
    q1.setSql("select id, pat, s from odbc_m order by id");
    DataSource ds1("DataSource1", &q1);
    SqlQuery q2("Q2", &raw);
    q2.setSql(QString::fromLatin1(text));
    q2.setDataSource(&ds1);
    q1.open();
    q2.open();
    int id = 1;
    bool cancelled = false;
    for (; id < kSlow; ++id) {
        SCOPED_TRACE(id);
        ASSERT_EQ(q1.fieldByName("id").asInteger(), id);
        if (id != kFails) {
            QStringList want, got;
            for (int n = 1; n <= id % 3; ++n)
                want << QStringLiteral("t%1").arg(id * 10 + n);
            for (q2.first(); !q2.eof(); q2.next())
                got << q2.fieldByName("txt").asString();
            EXPECT_EQ(got, want);
        }
        if (id == 20) { // between two opens: it waits for the run under way, then runs
            EXPECT_EQ(conn->run(QStringLiteral("select count(*) from odbc_t"), {}).rows.value(0, 0).toLongLong(), 1);
        }
        if (id + 1 == kFails) {
            EXPECT_THROW(q1.next(), pr::DbError);
            continue;
        }
        if (id == kFails) { // a detail that failed to open follows no more until opened
            q1.next();
            q2.open();
            continue;
        }
        if (id == kFails + 1) // the user cancels while the slow run is on its way
            sinceSlow.start();
        try {
            q1.next();
        } catch (const pr::CancelledError &) {
            cancelled = true;
            break;
        }
    }
    EXPECT_TRUE(cancelled);
    EXPECT_LT(sinceSlow.elapsed(), 3000);
    EXPECT_EQ(conn->run(QStringLiteral("select count(*) from odbc_t"), {}).rows.value(0, 0).toLongLong(), 1);
    conn->endCall();
    EXPECT_EQ(host->autocommit(), SQLULEN(SQL_AUTOCOMMIT_ON));
    EXPECT_EQ(host->scalar("select count(*) from odbc_m"), kRows) << host->error;
}

INSTANTIATE_TEST_SUITE_P(Servers, OdbcDriver, ::testing::ValuesIn(kServers),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(OdbcAdoption, WhatIsNoOpenConnectionIsRefused) {
    int notAHandle = 42;
    try {
        adoptOdbc(&notAHandle);
        FAIL() << "a pointer to an int was adopted";
    } catch (const pr::Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The database handle is not an ODBC connection"));
    }
    SQLHENV env;
    SQLHDBC dbc;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    EXPECT_THROW(adoptOdbc(env), pr::Error); // an environment, not a connection
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    try {
        adoptOdbc(dbc);
        FAIL() << "a connection handle that never connected was adopted";
    } catch (const pr::Error &e) {
        EXPECT_TRUE(e.message().startsWith(QLatin1String("The ODBC connection is not open"))) << e.message().toStdString();
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

} // namespace
