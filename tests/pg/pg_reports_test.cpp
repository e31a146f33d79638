// Every report printed by the command-line host from the same generated
// registry on SQLite (--db) and on PostgreSQL (--pg): the two PDFs read the
// same (pdftotext -layout). Also the sample's adt2str on both, and the
// host's --pg option itself.
#include "pg_fixture.h"

#include "../common/cli_run.h"
#include "report_texts.h"

#include <QDate>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include "sample.h"

namespace {

// One sample registry on both databases for every test of this process.
struct Registries {
    QTemporaryDir dir;
    PgDatabase pg;
    QString file;
    QString conninfo;
    bool ok = false;
    Registries() {
        if (!dir.isValid() || !pg.ok())
            return;
        file = dir.path() + "/registry.sqlite";
        conninfo = QString::fromStdString(pg.conninfo());
        const Outcome lite = printara(dir.path(), {"sample", "--db", file, "--documents", "150"});
        const Outcome server = printara(dir.path(), {"sample", "--pg", conninfo, "--documents", "150"});
        EXPECT_EQ(lite.code, 0) << lite.err.toStdString();
        EXPECT_EQ(server.code, 0) << server.err.toStdString();
        ok = lite.code == 0 && server.code == 0;
    }
};

Registries &registries() {
    static Registries r;
    return r;
}

class ReportOnBothDatabases : public ::testing::TestWithParam<Report> {};

TEST_P(ReportOnBothDatabases, PrintsTheSameText) {
    Registries &r = registries();
    ASSERT_TRUE(r.ok);
    if (const char *change = GetParam().before) {
        ASSERT_TRUE(r.pg.exec(change));
        sqlite3 *lite = nullptr;
        ASSERT_EQ(sqlite3_open(r.file.toUtf8().constData(), &lite), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(lite, change, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(lite);
        sqlite3_close(lite);
    }
    expectSameText(r.dir.path(), GetParam(), reportArgs(GetParam(), r.pg), {{"--db", r.file}, {"--pg", r.conninfo}},
                   {"--db", "--pg"});
}

INSTANTIATE_TEST_SUITE_P(EveryReport, ReportOnBothDatabases, ::testing::ValuesIn(everyReport()),
                         [](const auto &info) { return std::string(info.param.name); });

// The host's adt2str on both: the same text for every input, the same refusal.
TEST(SampleOnPostgres, Adt2strGivesTheSqliteFunctionsText) {
    Registries &r = registries();
    ASSERT_TRUE(r.ok);
    sqlite3 *lite = nullptr;
    ASSERT_EQ(sqlite3_open(r.file.toUtf8().constData(), &lite), SQLITE_OK);
    printara_sample_register_adt2str(lite);
    auto liteValue = [&](const std::string &sql) {
        sqlite3_stmt *st = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(lite, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_ROW)
                out = sqlite3_column_type(st, 0) == SQLITE_NULL
                          ? "null"
                          : reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            else
                out = "error";
        }
        sqlite3_finalize(st);
        return out;
    };
    auto pgValue = [&](const std::string &sql) {
        PGresult *res = PQexec(r.pg.conn, sql.c_str());
        const std::string out = PQresultStatus(res) != PGRES_TUPLES_OK ? "error"
                                : PQgetisnull(res, 0, 0)               ? "null"
                                                                       : PQgetvalue(res, 0, 0);
        PQclear(res);
        return out;
    };
    const char *const inputs[] = {"'2009-03-10 09:30:00'", "'2026-12-01'", "'2026-02-28T23:59:59'", "null", "' '",
                                  "'10.03.2009'", "'2026-02-30'"};
    for (const char *in : inputs) {
        const std::string sql = std::string("select adt2str(") + in + ")";
        SCOPED_TRACE(sql);
        EXPECT_EQ(pgValue(sql), liteValue(sql));
    }
    // And on the columns themselves, typed on the server, texts in the file.
    const std::string columns = "select count(*) || ' ' || min(adt2str(DOC_DTzav)) || ' ' || max(adt2str(doc_dtend))"
                                " from documents";
    EXPECT_EQ(pgValue(columns), liteValue(columns));
    sqlite3_close(lite);
}

TEST(SampleOnPostgres, ADatabaseThatHoldsARegistryIsKeptWithoutForce) {
    Registries &r = registries();
    ASSERT_TRUE(r.ok);
    const std::string before = r.pg.column("select count(*) from documents");
    const Outcome again = printara(r.dir.path(), {"sample", "--pg", r.conninfo, "--documents", "3"});
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains("already exists")) << again.err.toStdString();
    EXPECT_EQ(r.pg.column("select count(*) from documents"), before);
}

TEST(HostOnPostgres, RefusesBothRegistriesAndSaysWhyItCannotConnect) {
    QTemporaryDir dir;
    const Outcome both = printara(dir.path(), {"cor", "--db", "x.sqlite", "--pg", "dbname=x", "--doc", "1"});
    EXPECT_EQ(both.code, 2);
    EXPECT_TRUE(both.err.contains("give either --db or --pg")) << both.err.toStdString();
    const Outcome none = printara(dir.path(), {"cor", "--pg", "host=/nonexistent-printara dbname=x", "--doc", "1"});
    EXPECT_EQ(none.code, 1);
    EXPECT_TRUE(none.err.startsWith("printara: cannot connect to the registry")) << none.err.toStdString();
    const Outcome help = printara(dir.path(), {"rd", "--help"});
    EXPECT_TRUE(help.out.contains("--pg CONNINFO")) << help.out.toStdString();
}

} // namespace
