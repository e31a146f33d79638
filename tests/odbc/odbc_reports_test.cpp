// Every report printed by the command-line host from the same generated
// registry through ODBC (--odbc, filled by printara sample --odbc) on MariaDB,
// PostgreSQL and an SQLite file, and from the file through the native SQLite
// driver (--db): the PDFs read the same. Also the sample's adt2str on each
// server against the SQLite function, and the host's --odbc option itself.
#include "../common/cli_run.h"
#include "../common/report_parity.h"
#include "../pg/pg_fixture.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "sample.h"

namespace {

constexpr char kDrivers[] = "/usr/lib/x86_64-linux-gnu/odbc/";

enum class Kind { MariaDb, PostgreSql, Sqlite };

struct Server {
    const char *name;
    Kind kind;
};
void PrintTo(const Server &s, std::ostream *os) { *os << s.name; }

// An open ODBC connection of the test's own, for what the test itself asks.
class Link {
public:
    explicit Link(const QString &connstr) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
        QByteArray in = connstr.toUtf8();
        if (!SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR *>(in.data()), SQL_NTS, nullptr,
                                            0, nullptr, SQL_DRIVER_NOPROMPT))) {
            ADD_FAILURE() << "cannot connect: " << connstr.toStdString();
            SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
            dbc_ = nullptr;
        }
    }
    ~Link() {
        if (dbc_) {
            SQLDisconnect(dbc_);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        }
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;
    bool ok() const { return dbc_ != nullptr; }
    // Runs a statement that changes the registry (in autocommit).
    bool exec(const std::string &sql) {
        SQLHSTMT st = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
        std::string text = sql;
        const SQLRETURN rc = SQLExecDirect(st, reinterpret_cast<SQLCHAR *>(text.data()), SQL_NTS);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
    }
    // The first column of the first row, "null" for null, "error" when it fails.
    std::string value(const std::string &sql) {
        const pr::sample::OdbcResult r = pr::sample::odbcQuery(dbc_, sql, {});
        if (!r.error.empty() || r.rows.empty())
            return "error";
        return r.rows[0][0];
    }
    void *handle() const { return dbc_; }

private:
    SQLHENV env_ = nullptr;
    SQLHDBC dbc_ = nullptr;
};

// A line of a file the test servers write ("" and a failure when it is not there).
QString serverFile(const QString &path, const char *fixture) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "the test server is not running (" << path.toStdString() << "): see the output of the test "
                      << fixture;
        return {};
    }
    return QString::fromUtf8(f.readAll()).trimmed();
}

// The sample registry twice from one seed: a file for --db, and through
// ODBC on the server (filled by printara sample --odbc).
struct Registries {
    QTemporaryDir dir;
    std::unique_ptr<PgDatabase> pg;
    QString file, connstr;
    bool ok = false;

    explicit Registries(Kind kind) {
        if (!dir.isValid())
            return;
        switch (kind) {
        case Kind::MariaDb: {
            const QString socket = serverFile(PR_MY_DIR "/socket", "MariaDb.ServerStart");
            if (socket.isEmpty())
                return;
            connstr = QStringLiteral("DRIVER=%1libmaodbc.so;SOCKET=%2;UID=printara;PWD=;DATABASE=printara")
                          .arg(kDrivers, socket);
            break;
        }
        case Kind::PostgreSql: {
            pg = std::make_unique<PgDatabase>();
            if (!pg->ok())
                return;
            const QString info = QString::fromStdString(pg->conninfo());
            const QString host = QRegularExpression(QStringLiteral("host=(\\S+)")).match(info).captured(1);
            const QString name = QRegularExpression(QStringLiteral("dbname=(\\S+)")).match(info).captured(1);
            connstr = QStringLiteral("DRIVER=%1psqlodbcw.so;Servername=%2;Username=printara;Database=%3")
                          .arg(kDrivers, host, name);
            break;
        }
        case Kind::Sqlite:
            connstr = QStringLiteral("DRIVER=%1libsqlite3odbc.so;Database=%2;LoadExt=%3")
                          .arg(kDrivers, dir.path() + "/through-odbc.sqlite", PR_ADT2STR_EXTENSION);
            break;
        }
        file = dir.path() + "/registry.sqlite";
        const Outcome lite = printara(dir.path(), {"sample", "--db", file, "--documents", "150"});
        const Outcome server =
            printara(dir.path(), {"sample", "--odbc", connstr, "--documents", "150", "--force"});
        EXPECT_EQ(lite.code, 0) << lite.err.toStdString();
        EXPECT_EQ(server.code, 0) << server.err.toStdString();
        ok = lite.code == 0 && server.code == 0;
    }

    // The first column of the first row in the file, through adt2str.
    std::string fileValue(const std::string &sql) const {
        sqlite3 *lite = nullptr;
        sqlite3_open(file.toUtf8().constData(), &lite);
        printara_sample_register_adt2str(lite);
        sqlite3_stmt *st = nullptr;
        std::string out = "error";
        if (sqlite3_prepare_v2(lite, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = sqlite3_column_type(st, 0) == SQLITE_NULL ? ""
                                                            : reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(lite);
        return out;
    }
    bool fileExec(const char *sql) const {
        sqlite3 *lite = nullptr;
        sqlite3_open(file.toUtf8().constData(), &lite);
        const bool good = sqlite3_exec(lite, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(lite);
        return good;
    }
};

class ThroughOdbc : public ::testing::TestWithParam<Server> {};

TEST_P(ThroughOdbc, EveryReportPrintsTheSameTextAsFromTheFile) {
    Registries r(GetParam().kind);
    ASSERT_TRUE(r.ok);
    const QString server = QStringLiteral("--odbc (%1)").arg(GetParam().name);
    for (const Report &report : everyReport()) {
        SCOPED_TRACE(report.name);
        QStringList args = report.args;
        // The file of the sheet with the most signatures, found in the registry.
        if (args.first() == "orv") {
            const QStringList parts = QString::fromStdString(r.fileValue(kMostSignedFile)).split(' ');
            ASSERT_EQ(parts.size(), 2);
            args << "--doc" << parts[0] << "--file" << parts[1];
        }
        if (report.before) {
            Link link(r.connstr);
            ASSERT_TRUE(link.ok() && link.exec(report.before)) << report.before;
            ASSERT_TRUE(r.fileExec(report.before)) << report.before;
        }
        QString text[2];
        for (int k = 0; k < 2; ++k) {
            const QString pdf = r.dir.path() + QStringLiteral("/%1-%2.pdf").arg(report.name).arg(k);
            const Outcome o = printara(r.dir.path(), QStringList(args) << (k ? "--odbc" : "--db")
                                                                       << (k ? r.connstr : r.file) << "--pdf" << pdf);
            ASSERT_EQ(o.code, 0) << (k ? server.toStdString() : "--db") << ": " << o.err.toStdString();
            text[k] = pdfText(pdf);
        }
        EXPECT_GT(text[0].count(u'\n'), 5) << text[0].toStdString();
        EXPECT_EQ(firstDifference(text[0], text[1], "--db", server), "");
    }
}

// The server's adt2str gives the SQLite function's text for every input, and
// refuses what it refuses.
TEST_P(ThroughOdbc, Adt2strGivesTheSqliteFunctionsText) {
    Registries r(GetParam().kind);
    ASSERT_TRUE(r.ok);
    Link link(r.connstr);
    ASSERT_TRUE(link.ok());
    const char *const inputs[] = {"'2009-03-10 09:30:00'", "'2026-12-01'", "'2026-02-28T23:59:59'", "null", "' '", "''",
                                  "'10.03.2009'", "'2026-02-30'", "'2024-02-29'", "'2026-13-01'", "'2026-00-10'",
                                  "'0000-01-01'", "'2026-01-01x'", "'2026-1-01'"};
    for (const char *in : inputs) {
        const std::string sql = std::string("select adt2str(") + in + ")";
        SCOPED_TRACE(sql);
        EXPECT_EQ(link.value(sql), r.fileValue(sql));
    }
    // And on the columns themselves, typed on the server, texts in the file.
    for (const char *sql : {"select min(adt2str(DOC_DTzav)) from documents", "select max(adt2str(doc_dtend)) from documents",
                            "select count(adt2str(doc_dtclose)) from documents"}) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(link.value(sql), r.fileValue(sql));
    }
}

TEST_P(ThroughOdbc, ADatabaseThatHoldsARegistryIsKeptWithoutForce) {
    Registries r(GetParam().kind);
    ASSERT_TRUE(r.ok);
    Link link(r.connstr);
    const std::string before = link.value("select count(*) from documents");
    const Outcome again = printara(r.dir.path(), {"sample", "--odbc", r.connstr, "--documents", "3"});
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains("already exists")) << again.err.toStdString();
    EXPECT_EQ(link.value("select count(*) from documents"), before);
    EXPECT_EQ(link.value("select adt2str('2026-01-02')"), "02.01.2026");
}

INSTANTIATE_TEST_SUITE_P(OnEachServer, ThroughOdbc,
                         ::testing::Values(Server{"MariaDB", Kind::MariaDb}, Server{"PostgreSQL", Kind::PostgreSql},
                                           Server{"SQLite", Kind::Sqlite}),
                         [](const auto &info) { return std::string(info.param.name); });

// On MariaDB each CREATE commits: a sample that fails half-way drops the
// tables it made, and only those. Here its adt2str meets one of the host's.
TEST(SampleOnMariaDb, AFailureHalfWayLeavesNoTableAndKeepsWhatWasThere) {
    const QString socket = serverFile(PR_MY_DIR "/socket", "MariaDb.ServerStart");
    ASSERT_FALSE(socket.isEmpty());
    const QString connstr =
        QStringLiteral("DRIVER=%1libmaodbc.so;SOCKET=%2;UID=printara;PWD=;DATABASE=printara").arg(kDrivers, socket);
    Link link(connstr);
    ASSERT_TRUE(link.ok());
    ASSERT_TRUE(link.exec("drop function if exists adt2str"));
    for (const char *t : {"org_info", "destination_nom", "resolutors_nom", "classtype_nom", "doctype_nom",
                          "regindex_nom", "coresp", "documents", "doccor", "resols", "ftp_storage", "intdoc_types",
                          "intdocs", "ftp_signatures"})
        ASSERT_TRUE(link.exec(std::string("drop table if exists ") + t));
    ASSERT_TRUE(link.exec("create function adt2str(s text) returns text deterministic return 'the host''s own'"));
    QTemporaryDir dir;
    const Outcome o = printara(dir.path(), {"sample", "--odbc", connstr, "--documents", "5"});
    EXPECT_EQ(o.code, 1);
    EXPECT_TRUE(o.err.contains("adt2str")) << o.err.toStdString();
    EXPECT_EQ(link.value("select count(*) from information_schema.tables where table_schema = 'printara'"), "0");
    EXPECT_EQ(link.value("select adt2str('2026-01-02')"), "the host's own");
    EXPECT_TRUE(link.exec("drop function adt2str"));
}

TEST(HostOnOdbc, RefusesTwoRegistriesAndSaysWhyItCannotConnect) {
    QTemporaryDir dir;
    for (const QStringList &two : {QStringList{"--db", "x.sqlite", "--odbc", "DSN=x"},
                                   QStringList{"--pg", "dbname=x", "--odbc", "DSN=x"}}) {
        const Outcome both = printara(dir.path(), QStringList{"cor", "--doc", "1"} + two);
        EXPECT_EQ(both.code, 2);
        EXPECT_TRUE(both.err.contains("give either --")) << both.err.toStdString();
    }
    const Outcome none = printara(dir.path(), {"cor", "--odbc", "DRIVER=/nonexistent/libnone.so", "--doc", "1"});
    EXPECT_EQ(none.code, 1);
    EXPECT_TRUE(none.err.startsWith("printara: cannot connect to the registry (DRIVER=/nonexistent/libnone.so): "))
        << none.err.toStdString();
    const Outcome empty = printara(dir.path(), {"cor", "--odbc", "", "--doc", "1"});
    EXPECT_EQ(empty.code, 2);
    EXPECT_TRUE(empty.err.contains("--odbc needs a connection string")) << empty.err.toStdString();
    const Outcome help = printara(dir.path(), {"rd", "--help"});
    EXPECT_TRUE(help.out.contains("--odbc CONNSTR")) << help.out.toStdString();
}

} // namespace
