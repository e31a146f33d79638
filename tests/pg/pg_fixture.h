#pragma once
// The test cluster (scripts/pg-test-server.sh, started by the Pg.ServerStart
// fixture) and a fresh database on it for each test.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QFile>
#include <QString>

#include <atomic>
#include <string>
#include <vector>
#include <unistd.h>

#include "../system/host_api.h"

// The cluster's connection string without a database; "" and a failure saying
// why when the cluster is not running.
inline std::string pgServer() {
    const QByteArray dir = PR_PG_DIR;
    QFile f(QString::fromLocal8Bit(dir) + "/conninfo");
    if (dir.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "the PostgreSQL test cluster is not running (PR_PG_DIR=" << dir.constData()
                      << "): see the output of the test Pg.ServerStart";
        return {};
    }
    return f.readAll().trimmed().toStdString();
}

// A database of its own, dropped again at the end; conn is a connection to it.
class PgDatabase {
public:
    PgDatabase() {
        server_ = pgServer();
        if (server_.empty())
            return;
        static std::atomic<int> counter{0};
        name_ = "t" + std::to_string(getpid()) + "_" + std::to_string(counter++);
        if (!admin("drop database if exists " + name_) || !admin("create database " + name_))
            return;
        conn = PQconnectdb(conninfo().c_str());
        if (PQstatus(conn) != CONNECTION_OK) {
            ADD_FAILURE() << "cannot connect to " << conninfo() << ": " << PQerrorMessage(conn);
            PQfinish(conn);
            conn = nullptr;
        }
    }
    ~PgDatabase() {
        if (conn)
            PQfinish(conn);
        if (!name_.empty())
            admin("drop database if exists " + name_ + " with (force)");
    }
    PgDatabase(const PgDatabase &) = delete;
    PgDatabase &operator=(const PgDatabase &) = delete;

    std::string conninfo() const { return server_ + " dbname=" + name_; }
    bool ok() const { return conn != nullptr; }

    // Runs sql on conn; false with a failure when it does not succeed.
    bool exec(const std::string &sql) const {
        PGresult *r = PQexec(conn, sql.c_str());
        const ExecStatusType s = PQresultStatus(r);
        const bool good = s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
        if (!good)
            ADD_FAILURE() << sql << ": " << PQresultErrorMessage(r);
        PQclear(r);
        return good;
    }
    // The first column of every row, joined with '|'.
    std::string column(const std::string &sql) const {
        PGresult *r = PQexec(conn, sql.c_str());
        std::string out;
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            out = std::string("error: ") + PQresultErrorMessage(r);
        else
            for (int i = 0; i < PQntuples(r); ++i)
                out += std::string(PQgetvalue(r, i, 0)) + "|";
        PQclear(r);
        return out;
    }

    PGconn *conn = nullptr;

private:
    bool admin(const std::string &sql) {
        PGconn *c = PQconnectdb((server_ + " dbname=postgres").c_str());
        bool good = PQstatus(c) == CONNECTION_OK;
        if (good) {
            PGresult *r = PQexec(c, sql.c_str());
            good = PQresultStatus(r) == PGRES_COMMAND_OK;
            if (!good)
                ADD_FAILURE() << sql << ": " << PQresultErrorMessage(r);
            PQclear(r);
        } else {
            ADD_FAILURE() << "cannot reach the test cluster: " << PQerrorMessage(c);
        }
        PQfinish(c);
        return good;
    }
    std::string server_, name_;
};

// What the statements below would touch if they ran: a table of one row, a
// sequence and a function that writes.
inline const char *kRefusedStatementsTouch =
    "create table host_own(x integer); insert into host_own values (1);"
    "create sequence host_seq;"
    "create function writes() returns integer language sql as 'insert into host_own values (99) returning x'";

// Statements a print call refuses: each writes, acts on the session or the
// transaction, or is more than one statement.
inline std::vector<std::string> refusedStatements() {
    const std::string sheet = kConstantSheetQuery;
    return {
        "create table report_made(a integer)",
        "drop table host_own",
        "insert into host_own values (4)",
        "with d as (delete from host_own returning x) select count(*) from d",
        "select writes()",
        "select nextval('host_seq')",
        sheet + " from host_own for update",
        "set datestyle = 'SQL'",
        "copy host_own to stdout",
        "listen report_channel",
        "lock table host_own",
        "prepare p as select 1",
        "begin",
        "commit",
        "rollback",
        "savepoint s",
        "release savepoint s",
        "truncate host_own",
        "do $$ begin insert into host_own values (5); end $$",
        sheet + "; delete from host_own",
        sheet + " into made_here",
    };
}
