// cancel_bench: how soon a long report query stops when the host's progress
// handler answers Cancel, through the real module, on SQLite and (with --pg
// CONNINFO) on PostgreSQL. For each query: how often the handler was called
// while the query ran, and the time from the moment the host wants to stop
// (MS after the call began: the handler answers Cancel at its first call
// from then on) to the return of the print call.
//
//   cancel_bench [--pg CONNINFO] [--after MS]   (Cancel after MS, default 1000)
//
// The last line is "cancel: worst N ms from the wish to stop to return, handler at least
// M per second"; goals N < 500, M >= 10.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host_exports.h"

namespace {

using Progress = int32_t (*)(const char *, int32_t, int32_t, void *);

struct Watch {
    QElapsedTimer clock;
    qint64 after = 1000;
    qint64 cancelledAt = -1;
    int calls = 0; // before the Cancel
};

int32_t handler(const char *, int32_t, int32_t, void *context) {
    auto *w = static_cast<Watch *>(context);
    if (w->cancelledAt >= 0)
        return 1;
    ++w->calls;
    if (w->clock.elapsed() < w->after)
        return 0;
    w->cancelledAt = w->clock.elapsed();
    return 1;
}

// The correspondent sheet's columns over a query that runs long.
std::string sheetOver(const std::string &inner) {
    return "select 'a' S_NAME, 'b' S_ADDR, 'c' S_City, 'd' S_PCode, 'e' R_NAME, 'f' R_ADDR, 'g' R_City,"
           " 'h' R_PCode, 'i' R_COMENT from (" + inner + ") q";
}

} // namespace

int main(int argc, char **argv) {
    QString pg;
    qint64 after = 1000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--pg"))
            pg = QString::fromLocal8Bit(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--after"))
            after = std::atoll(argv[i + 1]);
    }
    qputenv("PRINTARA_DESTINATION", "file:/dev/null");
    void *module = Exports::open(moduleBesideBench());
    Exports x(module);
    const auto setProgress = sym<void (*)(Progress, void *)>(module, "PrintaraSetProgress");
    const auto lastCancelled = sym<int32_t (*)()>(module, "PrintaraLastCancelled");

    struct Run {
        const char *what;
        std::string sql;
        bool server;
    };
    const std::vector<Run> runs = {
        {"sqlite count", sheetOver("with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000000000)"
                                   " select count(*) from n"), false},
        {"sqlite sort", sheetOver("with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000000)"
                                  " select count(*) from (select i % 7000001 k from n group by k)"), false},
        {"postgresql sleep", sheetOver("select pg_sleep(60)"), true},
        {"postgresql count", sheetOver("select count(*) from generate_series(1, 2000000000)"), true},
    };
    sqlite3 *lite = nullptr;
    sqlite3_open(":memory:", &lite);
    PGconn *server = pg.isEmpty() ? nullptr : PQconnectdb(pg.toUtf8().constData());
    if (server && PQstatus(server) != CONNECTION_OK) {
        std::fprintf(stderr, "cancel_bench: %s", PQerrorMessage(server));
        return 1;
    }
    double worst = 0, slowestRate = 1e9;
    for (const Run &r : runs) {
        if (r.server && !server)
            continue;
        qputenv("PRINTARA_DRIVER", r.server ? "postgresql" : "sqlite");
        if (x.initdll(0, r.server ? static_cast<void *>(server) : static_cast<void *>(lite)) != 1) {
            std::fprintf(stderr, "cancel_bench: initdll: %s\n", x.lastError());
            return 1;
        }
        Watch w;
        w.after = after;
        setProgress(handler, &w);
        w.clock.start();
        x.printcor_repU(r.sql.c_str(), 0);
        const qint64 end = w.clock.elapsed();
        setProgress(nullptr, nullptr);
        const bool cancelled = lastCancelled() == 1;
        x.freedll();
        if (!cancelled || w.cancelledAt < 0) {
            std::fprintf(stderr, "cancel_bench: %s was not cancelled: %s\n", r.what, x.lastError());
            return 1;
        }
        const double stop = double(end - w.after), rate = w.calls * 1000.0 / double(w.cancelledAt);
        std::printf("%s: handler %.1f per second while it ran, returned %.0f ms after the wish to stop\n", r.what, rate, stop);
        worst = std::max(worst, stop);
        slowestRate = std::min(slowestRate, rate);
    }
    sqlite3_close(lite);
    PQfinish(server);
    std::printf("cancel: worst %.0f ms from the wish to stop to return, handler at least %.1f per second\n", worst, slowestRate);
    return 0;
}
