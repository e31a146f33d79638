#pragma once
// The registry a benchmark's child process hands the library: the SQLite file,
// or with a connection string a PostgreSQL database (PRINTARA_DRIVER tells the
// library which kind of handle it gets).
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <exception>

#include "sample.h"

struct BenchRegistry {
    sqlite3 *lite = nullptr;
    PGconn *pg = nullptr;
    // pgInfo empty: the file db, read-only.
    bool open(const QString &db, const QString &pgInfo) {
        if (!pgInfo.isEmpty()) {
            pg = PQconnectdb(pgInfo.toUtf8().constData());
            qputenv("PRINTARA_DRIVER", "postgresql");
            return PQstatus(pg) == CONNECTION_OK;
        }
        qputenv("PRINTARA_DRIVER", "sqlite");
        return sqlite3_open_v2(db.toUtf8().constData(), &lite, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    }
    void *handle() const { return pg ? static_cast<void *>(pg) : static_cast<void *>(lite); }
    const char *driver() const { return pg ? "postgresql" : "sqlite"; }
    BenchRegistry() = default;
    BenchRegistry(const BenchRegistry &) = delete;
    BenchRegistry &operator=(const BenchRegistry &) = delete;
    ~BenchRegistry() {
        sqlite3_close(lite);
        PQfinish(pg);
    }
};

// Writes the sample registry of n documents (the default seed) into the
// PostgreSQL database pgInfo names, replacing its sample tables; false with
// the reason on standard error.
inline bool fillPostgres(const QString &pgInfo, int n, const char *who) {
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
