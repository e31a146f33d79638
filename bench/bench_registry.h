#pragma once
// The registry a benchmark's child process hands the library: the SQLite file,
// or with a connection string a PostgreSQL database, or with "odbc:" and an
// ODBC connection string any database through ODBC (PRINTARA_DRIVER tells the
// library which kind of handle it gets).
#include <libpq-fe.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <exception>

#include "sample.h"

struct BenchRegistry {
    sqlite3 *lite = nullptr;
    PGconn *pg = nullptr;
    SQLHENV env = nullptr;
    SQLHDBC odbc = nullptr;
    // pgInfo empty: the file db, read-only.
    bool open(const QString &db, const QString &pgInfo) {
        if (pgInfo.startsWith("odbc:")) {
            qputenv("PRINTARA_DRIVER", "odbc");
            return connectOdbc(pgInfo.mid(5));
        }
        if (!pgInfo.isEmpty()) {
            pg = PQconnectdb(pgInfo.toUtf8().constData());
            qputenv("PRINTARA_DRIVER", "postgresql");
            return PQstatus(pg) == CONNECTION_OK;
        }
        qputenv("PRINTARA_DRIVER", "sqlite");
        return sqlite3_open_v2(db.toUtf8().constData(), &lite, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    }
    void *handle() const { return pg ? static_cast<void *>(pg) : odbc ? odbc : static_cast<void *>(lite); }
    const char *driver() const { return pg ? "postgresql" : odbc ? "odbc" : "sqlite"; }
    bool connectOdbc(const QString &connstr) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &odbc);
        QByteArray in = connstr.toUtf8();
        if (SQL_SUCCEEDED(SQLDriverConnect(odbc, nullptr, reinterpret_cast<SQLCHAR *>(in.data()), SQL_NTS, nullptr, 0,
                                           nullptr, SQL_DRIVER_NOPROMPT)))
            return true;
        std::fprintf(stderr, "cannot connect through ODBC: %s\n", in.constData());
        SQLFreeHandle(SQL_HANDLE_DBC, odbc);
        odbc = nullptr;
        return false;
    }
    BenchRegistry() = default;
    BenchRegistry(const BenchRegistry &) = delete;
    BenchRegistry &operator=(const BenchRegistry &) = delete;
    ~BenchRegistry() {
        sqlite3_close(lite);
        PQfinish(pg);
        if (odbc) {
            SQLDisconnect(odbc);
            SQLFreeHandle(SQL_HANDLE_DBC, odbc);
        }
        if (env)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
};

// Writes the sample registry of n documents (the default seed) into the
// PostgreSQL database pgInfo names (or, with "odbc:", the database that ODBC
// connection string reaches), replacing its sample tables; false with the
// reason on standard error.
inline bool fillPostgres(const QString &pgInfo, int n, const char *who) {
    if (pgInfo.startsWith("odbc:")) {
        BenchRegistry r;
        if (!r.open({}, pgInfo))
            return false;
        try {
            pr::sample::createOdbc(r.odbc, n, 20261222, pr::sample::defaultToday(), true);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s: %s\n", who, e.what());
            return false;
        }
        return true;
    }
    PGconn *c = PQconnectdb(pgInfo.toUtf8().constData());
    bool ok = true;
    try {
        pr::sample::createPg(c, n, 20261222, pr::sample::defaultToday(), true);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", who, e.what());
        ok = false;
    }
    PQfinish(c);
    return ok;
}
