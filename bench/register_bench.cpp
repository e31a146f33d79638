// register_bench: the document register with its resolutions and both charts,
// on a SQLite sample registry, written to PDF through the module's export
// printrep2_doc, as a host calls it. For each registry size it measures, each
// phase in a process of its own (so peak memory is the phase's own):
//   stats   the statistics query and CalcStatistics, one forward pass
//   export  printrep2_doc end to end: queries, statistics, layout, charts, PDF
//   lookups the per-document resolutions text alone, once per document:
//           "lookup us" with each statement guarded alone, "in call" in one print call
// and prints pages, seconds, pages per second, peak memory, and seconds per
// 1,000 documents (linearity). When engine_bench lies beside it, its
// "layout+pdf: N pages/s" is run and compared. Build in Release to measure.
// With --pg CONNINFO each registry is also written into that PostgreSQL
// database (its sample tables replaced) and measured there, line by line
// beside SQLite's. The exports of the two run in interleaved rounds
// (--rounds, default 3; the median is printed), so that a drift of the
// machine's load falls on both. On SQLite the export also counts the
// statements prepared, the authorizer settings and the re-preparations of the
// call (counted by interposing them: the module binds to this executable's).
// With --odbc CONNSTR likewise on the database that ODBC
// connection string reaches, through the ODBC driver.
#include <dlfcn.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "datamodule/DM_r.h"
#include "datamodule/dllCharts.h"
#include "platform/catalog/catalog.h"
#include "bench_registry.h"
#include "sample.h"
#include "../tests/common/sqlite_calls.h"

namespace {

long peakKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

const QDate kFrom(1900, 1, 1), kTo(9999, 12, 31);

// The registry a phase reads: a file, or "pg:" or "odbc:" and a connection string.
struct Registry : BenchRegistry {
    bool open(const QString &db) {
        return db.startsWith("pg:")     ? BenchRegistry::open({}, db.mid(3))
               : db.startsWith("odbc:") ? BenchRegistry::open({}, db)
                                        : BenchRegistry::open(db, {});
    }
};

// The statistics phase, linked: the query opened and counted once.
int statsPhase(const QString &db) {
    Registry h;
    if (!h.open(db)) return 1;
    auto dm = std::make_unique<TDM_i>();
    TdllChart chart;
    chart.processMessages = [] { QCoreApplication::processEvents(); };
    dm->rave_DB.adopt(h.handle(), h.driver());
    QElapsedTimer t;
    t.start();
    dm->Q1.setSql(pr::sample::statisticsQuery(kFrom, kTo));
    dm->Q1.open();
    const double openSec = t.nsecsElapsed() / 1e9;
    const int rows = dm->Q1.recordCount();
    t.restart();
    chart.CalcStatistics(dm->Q1, chart.rxtDocStat, chart.rxtResState, "Резолюции");
    const double countSec = t.nsecsElapsed() / 1e9;
    chart.rxtDocStat.first();
    const qint64 docs = chart.rxtDocStat.fieldByName("Number").asInteger();
    dm.reset();
    std::printf("stats %d %lld %.4f %.4f %ld\n", rows, docs, openSec, countSec, peakKb());
    return 0;
}

// The per-document lookup alone: the resolutions text run once per document
// id, as the register's master-detail link runs it, first with each statement
// guarded on its own (outside a print call), then inside one print call.
// Prints the microseconds per lookup of each.
int lookupsPhase(const QString &db, int documents) {
    Registry h;
    if (!h.open(db)) return 1;
    auto dm = std::make_unique<TDM_i>();
    dm->rave_DB.adopt(h.handle(), h.driver());
    pr::db::Connection *conn = dm->rave_DB.raw;
    const QString sql = pr::sample::registerResolutionsQuery();
    qint64 rows = 0;
    auto run = [&] {
        QElapsedTimer t;
        t.start();
        for (int id = 1; id <= documents; ++id) {
            dm->Q2.close();
            dm->Q2.setSql(sql);
            dm->Q2.setParam("doc_id", id);
            dm->Q2.open();
            rows += dm->Q2.recordCount();
        }
        return t.nsecsElapsed() / 1e3 / documents;
    };
    const double alone = run();
    conn->beginCall();
    const double inCall = run();
    conn->endCall();
    dm.reset();
    std::printf("lookups %lld %.1f %.1f\n", rows / 2, alone, inCall);
    return 0;
}

// The export phase, through the module as a host loads it.
int exportPhase(const QString &db, const QString &pdf, const QString &lib) {
    void *m = dlopen(lib.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m) {
        std::fprintf(stderr, "register_bench: %s\n", dlerror());
        return 1;
    }
    auto initdll = reinterpret_cast<uint8_t (*)(uintptr_t, void *)>(dlsym(m, "initdll"));
    auto freedll = reinterpret_cast<void (*)()>(dlsym(m, "freedll"));
    auto print = reinterpret_cast<void (*)(const char *, const char *, const char *, const char *, const char *,
                                           const char *, const char *, const char *, uint32_t, uint32_t, uint32_t)>(
        dlsym(m, "printrep2_doc"));
    auto lastError = reinterpret_cast<const char *(*)()>(dlsym(m, "PrintaraLastError"));
    if (!initdll || !freedll || !print || !lastError) return 1;
    Registry h;
    if (!h.open(db)) return 1;
    qputenv("PRINTARA_DESTINATION", ("file:" + pdf).toUtf8());
    auto cp = [](const QString &s) { return pr::catalog::toCp1251(s).toStdString(); };
    const std::string stat = cp(pr::sample::statisticsQuery(kFrom, kTo));
    const std::string docs = cp(pr::sample::registerDocumentsQuery(kFrom, kTo));
    const std::string res = cp(pr::sample::registerResolutionsQuery());
    QElapsedTimer t;
    t.start();
    initdll(0, h.handle());
    sqlite_calls::reset();
    print(stat.c_str(), docs.c_str(), res.c_str(), cp("Период: целият регистър").c_str(), nullptr,
          cp("Регистър на документите").c_str(), "v1", cp("Резолюции").c_str(), 0, 0, 0);
    const long prepares = sqlite_calls::prepares, authorizers = sqlite_calls::authorizers;
    const long reprepares = h.lite ? sqlite_calls::reprepares(h.lite) : 0;
    const std::string err = lastError();
    freedll();
    const double sec = t.nsecsElapsed() / 1e9;
    if (!err.empty()) {
        std::fprintf(stderr, "register_bench: %s\n", err.c_str());
        return 1;
    }
    std::printf("export %.4f %ld %ld %ld %ld\n", sec, peakKb(), prepares, authorizers, reprepares);
    return 0;
}

int pdfPages(const QString &pdf) {
    QProcess p;
    p.start("pdfinfo", {pdf});
    p.waitForFinished(60000);
    const auto m = QRegularExpression(R"(Pages:\s+(\d+))").match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QStringList child(const QString &self, const QStringList &args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(self, args);
    p.waitForFinished(-1);
    if (p.exitCode() != 0) {
        std::fprintf(stderr, "register_bench: phase %s failed\n", qPrintable(args.join(' ')));
        std::exit(1);
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(' ');
}

void usage() {
    std::fputs("usage: register_bench [--documents N,N,...] [--out DIR] [--pg CONNINFO] [--odbc CONNSTR] [--rounds N]\n"
               "  --documents       registry sizes (default 5000,10000,20000)\n"
               "  --out DIR         keep the registries and PDFs there\n"
               "  --pg              measure on this PostgreSQL database too (its sample tables are replaced)\n"
               "  --odbc            measure through ODBC on this database too (its sample tables are replaced)\n"
               "  --rounds N        exports of each database, interleaved; the median is printed (default 3)\n",
               stderr);
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStringList sizes{"5000", "10000", "20000"};
    QString outDir, pg, odbc;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--phase" && i + 2 < argc) {
            const QString phase = argv[i + 1], db = QString::fromLocal8Bit(argv[i + 2]);
            if (phase == "stats") {
                QCoreApplication app(argc, argv);
                return statsPhase(db);
            }
            if (phase == "lookups" && i + 3 < argc) {
                QCoreApplication app(argc, argv);
                return lookupsPhase(db, std::atoi(argv[i + 3]));
            }
            // As a host without Qt of its own: the module makes its application object.
            if (phase == "export" && i + 4 < argc)
                return exportPhase(db, QString::fromLocal8Bit(argv[i + 3]), QString::fromLocal8Bit(argv[i + 4]));
            return 2;
        }
        if (a == "--documents" && i + 1 < argc) sizes = QString(argv[++i]).split(',', Qt::SkipEmptyParts);
        else if (a == "--out" && i + 1 < argc) outDir = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--pg" && i + 1 < argc) pg = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--odbc" && i + 1 < argc) odbc = "odbc:" + QString::fromLocal8Bit(argv[++i]);
        else {
            usage();
            return 2;
        }
    }
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    const QString binDir = QFileInfo(self).absolutePath();
    const QString lib = QDir(binDir).filePath("../lib/libPrintara.so");
    QTemporaryDir tmp;
    const QString dir = outDir.isEmpty() ? tmp.path() : outDir;
    QDir().mkpath(dir);

    std::printf("%-10s %9s %9s %7s %10s %10s %8s %11s %9s %10s %8s %11s %10s %8s %9s %8s %7s\n", "database", "documents",
                "stat rows", "pages", "stat open", "stat count", "stat MB", "export sec", "pages/s", "s/1000doc", "peak MB",
                "count ns/row", "lookup us", "in call", "prepared", "auth set", "reprep");
    double lastRate = 0;
    for (const QString &s : sizes) {
        const int n = s.toInt();
        if (n <= 0) {
            usage();
            return 2;
        }
        const QString db = QDir(dir).filePath(QStringLiteral("registry-%1.sqlite").arg(n));
        QFile::remove(db);
        sqlite3 *h = nullptr;
        sqlite3_open(db.toUtf8().constData(), &h);
        pr::sample::createSchema(h);
        pr::sample::generate(h, n, 20261222);
        sqlite3_close(h);
        for (const QString &info : {pg, odbc})
            if (!info.isEmpty() && !fillPostgres(info, n, "register_bench"))
                return 1;
        QStringList servers{"sqlite"};
        if (!pg.isEmpty())
            servers << "postgresql";
        if (!odbc.isEmpty())
            servers << "odbc";
        const auto from = [&](const QString &name) {
            return name == "sqlite" ? db : name == "odbc" ? odbc : "pg:" + pg;
        };
        const auto pdfOf = [&](const QString &name) {
            return QDir(dir).filePath(QStringLiteral("rep2_doc-%1-%2.pdf").arg(n).arg(name));
        };
        // The exports, interleaved round by round.
        std::vector<std::vector<QStringList>> exports(servers.size());
        for (int r = 0; r < rounds; ++r)
            for (qsizetype k = 0; k < servers.size(); ++k)
                exports[k].push_back(child(self, {"--phase", "export", from(servers[k]), pdfOf(servers[k]), lib}));
        std::vector<double> median(servers.size());
        for (qsizetype k = 0; k < servers.size(); ++k) {
            const bool server = k > 0;
            std::vector<QStringList> &ex = exports[k];
            std::sort(ex.begin(), ex.end(), [](const QStringList &a, const QStringList &b) {
                return a.value(1).toDouble() < b.value(1).toDouble();
            });
            const QStringList &mid = ex[ex.size() / 2];
            const QStringList st = child(self, {"--phase", "stats", from(servers[k])});
            const QStringList lk = child(self, {"--phase", "lookups", from(servers[k]), QString::number(n)});
            const int pages = pdfPages(pdfOf(servers[k]));
            const double sec = mid.value(1).toDouble();
            median[k] = sec;
            if (!server)
                lastRate = pages / sec;
            QString rounds;
            for (const QStringList &e : ex)
                rounds += QStringLiteral(" %1").arg(e.value(1).toDouble(), 0, 'f', 3);
            std::printf("%-10s %9d %9d %7d %10.3f %10.4f %8.1f %11.2f %9.0f %10.3f %8.1f %11.0f %10.1f %8.1f %9s %8s %7s"
                        "   rounds:%s\n",
                        qPrintable(servers[k]), n, st.value(1).toInt(), pages, st.value(3).toDouble(),
                        st.value(4).toDouble(), st.value(5).toDouble() / 1024, sec, pages / sec, sec / n * 1000,
                        mid.value(2).toDouble() / 1024, st.value(4).toDouble() * 1e9 / std::max(1, st.value(1).toInt()),
                        lk.value(2).toDouble(), lk.value(3).toDouble(), server ? "-" : qPrintable(mid.value(3)),
                        server ? "-" : qPrintable(mid.value(4)), server ? "-" : qPrintable(mid.value(5)),
                        qPrintable(rounds));
        }
        for (qsizetype k = 1; k < servers.size(); ++k)
            std::printf("%s/sqlite at %d documents: %.2f x\n", qPrintable(servers[k]), n, median[k] / median[0]);
        // Through psqlODBC (to the PostgreSQL database --pg names): against the library's own driver.
        if (const qsizetype o = servers.indexOf("odbc"), q = servers.indexOf("postgresql");
            o > 0 && q > 0 && odbc.contains(QLatin1String("psqlodbc"), Qt::CaseInsensitive))
            std::printf("odbc/postgresql at %d documents: %.2f x\n", n, median[o] / median[q]);
    }
    const QString engineBench = QDir(binDir).filePath("engine_bench");
    if (QFile::exists(engineBench)) {
        QProcess p;
        p.start(engineBench, {"--engine-only"});
        p.waitForFinished(-1);
        const auto m = QRegularExpression(R"(layout\+pdf: (\d+) pages/s)").match(QString::fromUtf8(p.readAllStandardOutput()));
        if (m.hasMatch()) {
            const double engine = m.captured(1).toDouble();
            std::printf("engine_bench layout+pdf: %.0f pages/s; register at %s documents: %.0f pages/s = %.2f x engine\n",
                        engine, qPrintable(sizes.last()), lastRate, lastRate / engine);
        }
    }
    std::printf("register: %.0f pages/s\n", lastRate);
    return 0;
}
