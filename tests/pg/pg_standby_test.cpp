// Reports from a hot standby of the registry: the test cluster's primary and
// a standby made of it with pg_basebackup -R (scripts/pg-test-server.sh start
// --standby). Every report prints from the standby the same text as from the
// primary, and the statements the library refuses are refused with the same
// words on both.
#include "pg_fixture.h"

#include "../common/cli_run.h"
#include "../system/host_api.h"
#include "report_texts.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>
#include <vector>

namespace {

// The standby's connection string without a database, or "" and a failure.
std::string standbyServer() {
    QFile f(QStringLiteral(PR_PG_DIR "/standby-conninfo"));
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "the standby of the test cluster is not running: see the output of PgStandby.ServerStart";
        return {};
    }
    return f.readAll().trimmed().toStdString();
}

// A registry of 150 sample documents on the primary and, once the standby has
// replayed it, the standby's connection string to the same database.
struct Pair {
    QTemporaryDir dir;
    PgDatabase primary;
    QString primaryInfo, standbyInfo;
    bool ok = false;
    Pair() {
        const std::string standby = standbyServer();
        if (!dir.isValid() || !primary.ok() || standby.empty())
            return;
        primaryInfo = QString::fromStdString(primary.conninfo());
        const std::string dbname = primary.conninfo().substr(primary.conninfo().rfind("dbname="));
        standbyInfo = QString::fromStdString(standby + " " + dbname);
        const Outcome made = printara(dir.path(), {"sample", "--pg", primaryInfo, "--documents", "150"});
        EXPECT_EQ(made.code, 0) << made.err.toStdString();
        if (made.code != 0 || !primary.exec(kRefusedStatementsTouch))
            return;
        ok = replayed(primary.column("select pg_current_wal_lsn()"));
    }
    // Waits (up to 30 s) until the standby has replayed the primary's WAL to lsn.
    bool replayed(std::string lsn) {
        lsn = lsn.substr(0, lsn.find('|'));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            PGconn *c = PQconnectdb(standbyInfo.toUtf8().constData());
            const bool connected = PQstatus(c) == CONNECTION_OK;
            PGresult *r = connected ? PQexec(c, ("select pg_is_in_recovery() and pg_last_wal_replay_lsn() >= '" + lsn +
                                                 "'::pg_lsn").c_str())
                                    : nullptr;
            const bool done = r && PQresultStatus(r) == PGRES_TUPLES_OK && std::string(PQgetvalue(r, 0, 0)) == "t";
            PQclear(r);
            PQfinish(c);
            if (done)
                return true;
            QThread::msleep(100);
        }
        ADD_FAILURE() << "the standby did not replay the registry within 30 s (" << standbyInfo.toStdString() << ")";
        return false;
    }
};

Pair &pair() {
    static Pair p;
    return p;
}

class ReportOnStandby : public ::testing::TestWithParam<Report> {};

TEST_P(ReportOnStandby, PrintsTheSameTextAsOnThePrimary) {
    Pair &p = pair();
    ASSERT_TRUE(p.ok);
    expectSameText(p.dir.path(), GetParam(), reportArgs(GetParam(), p.primary),
                   {{"--pg", p.primaryInfo}, {"--pg", p.standbyInfo}}, {"primary", "standby"});
}

INSTANTIATE_TEST_SUITE_P(EveryReport, ReportOnStandby, ::testing::ValuesIn(everyReport()),
                         [](const auto &info) { return std::string(info.param.name); });

// The host's own connection to either server through the module: what the
// library refuses, it refuses in the same words; what it runs runs.
TEST(Standby, RefusesWhatThePrimaryRefusesInTheSameWords) {
    Pair &p = pair();
    ASSERT_TRUE(p.ok);
    setenv("PRINTARA_DRIVER", "postgresql", 1);
    static HostApi api;
    ASSERT_TRUE(api.load(PR_BINARY_DIR "/lib/libPrintara.so"));
    const QString pdf = p.dir.path() + "/sheet.pdf";
    qputenv("PRINTARA_DESTINATION", ("file:" + pdf).toUtf8());
    const std::string sheet = kConstantSheetQuery;
    // The two queries print; the rest are refused or fail.
    std::vector<std::string> statements = {sheet, sheet + " from host_own", "select * from no_such_table"};
    for (const std::string &refused : refusedStatements())
        statements.push_back(refused);
    const QString infos[] = {p.primaryInfo, p.standbyInfo};
    std::vector<std::string> errors[2];
    for (int k = 0; k < 2; ++k) {
        PGconn *c = PQconnectdb(infos[k].toUtf8().constData());
        ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
        ASSERT_EQ(api.initdll(0, c), 1) << api.lastError();
        for (const std::string &sql : statements) {
            QFile::remove(pdf);
            api.printcor_repU(sql.c_str(), 0);
            errors[k].push_back(api.lastError());
            EXPECT_EQ(QFile::exists(pdf), errors[k].back().empty()) << sql;
        }
        api.freedll();
        PQfinish(c);
    }
    for (size_t i = 0; i < statements.size(); ++i) {
        SCOPED_TRACE(statements[i]);
        EXPECT_EQ(errors[1][i], errors[0][i]);
        EXPECT_EQ(errors[0][i].empty(), i < 2);
    }
    qunsetenv("PRINTARA_DESTINATION");
}

} // namespace
