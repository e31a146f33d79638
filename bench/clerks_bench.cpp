// clerks_bench: many clerks printing from one PostgreSQL registry at once.
// For each number of hosts N (default 1, 8, 32, 64) it starts N host
// processes, each with the module loaded as a host loads it and a connection
// of its own, printing in a loop for a fixed time a card of five documents, a
// correspondent sheet and the register of the registry's 2,000 documents in
// turn; and beside them a writer process that keeps registering documents.
// It prints per N
//   clerks: N hosts, M reports/s, p95 S ms, F failed
// and fails (exit 1) unless every report succeeded, every document the writer
// registered is in the registry, and no host's connection was left in a
// transaction after a report (each host looks after every call; the server's
// own list is looked at after each round). The writer's documents are dated
// after the register's period, so the register stays at 2,000 documents.
// Build in Release for figures.
#include <dlfcn.h>
#include <libpq-fe.h>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_registry.h"
#include "host_exports.h"
#include "platform/catalog/catalog.h"
#include "sample.h"

namespace {

constexpr int kDocuments = 2000;
const QDate kFrom(1900, 1, 1), kTo(2099, 12, 31);

std::string cp(const QString &s) { return pr::catalog::toCp1251(s).toStdString(); }

// One host: prints until the time is up; prints "host REPORTS FAILED STUCK"
// and a line of the reports' milliseconds.
int hostPhase(const QString &pg, double seconds, int seed, const QString &pdf) {
    Exports x(moduleBesideBench());
    BenchRegistry conn;
    if (!conn.open({}, pg)) {
        std::fprintf(stderr, "clerks_bench: cannot connect: %s\n", PQerrorMessage(conn.pg));
        return 1;
    }
    qputenv("PRINTARA_DESTINATION", ("file:" + pdf).toUtf8());
    if (x.initdll(0, conn.handle()) != 1) {
        std::fprintf(stderr, "clerks_bench: initdll: %s\n", x.lastError());
        return 1;
    }
    const std::string stat = cp(pr::sample::statisticsQuery(kFrom, kTo));
    const std::string docs = cp(pr::sample::registerDocumentsQuery(kFrom, kTo));
    const std::string res = cp(pr::sample::registerResolutionsQuery());
    const std::string org = cp(QStringLiteral("Община Севлиево"));
    QRandomGenerator pick{quint32(seed)};
    std::vector<double> ms;
    int failed = 0, stuck = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = seed; clock.nsecsElapsed() / 1e9 < seconds; ++i) {
        QElapsedTimer t;
        t.start();
        switch (i % 3) {
        case 0: {
            QStringList ids;
            for (int k = 0; k < 5; ++k)
                ids << QString::number(1 + pick.bounded(kDocuments));
            x.printRegCart_U(ids.join(',').toLatin1().constData(), "1.0", org.c_str());
            break;
        }
        case 1:
            x.printcor_repU(cp(pr::sample::correspondentQuery(1 + pick.bounded(kDocuments))).c_str(), 0);
            break;
        default:
            x.printrep2_doc(stat.c_str(), docs.c_str(), res.c_str(), "", nullptr, "", "v1", "", 0, 0, 0);
            break;
        }
        ms.push_back(t.nsecsElapsed() / 1e6);
        if (*x.lastError()) {
            ++failed;
            std::fprintf(stderr, "clerks_bench: host %d: %s\n", seed, x.lastError());
        }
        if (PQtransactionStatus(conn.pg) != PQTRANS_IDLE)
            ++stuck;
    }
    x.freedll();
    std::printf("host %zu %d %d\n", ms.size(), failed, stuck);
    for (double m : ms)
        std::printf("%.2f ", m);
    std::printf("\n");
    return 0;
}

// The writer: a document a transaction, as fast as the server takes them
// (with a pause, as a clerk registering at a counter would not go faster);
// prints "writer COUNT".
int writerPhase(const QString &pg, double seconds, int firstId) {
    PGconn *c = PQconnectdb(pg.toUtf8().constData());
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "clerks_bench: writer cannot connect: %s\n", PQerrorMessage(c));
        return 1;
    }
    int written = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.nsecsElapsed() / 1e9 < seconds) {
        const std::string id = std::to_string(firstId + written);
        const std::string sql = "insert into documents (doc_id, doc_idtxt, doc_about, doc_dtzav, doc_dtend) values (" +
                                id + ", 'W-" + id + "', 'written by the clerks benchmark', '2100-01-02 10:00', '2100-02-01')";
        PGresult *r = PQexec(c, sql.c_str());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok)
            std::fprintf(stderr, "clerks_bench: writer: %s", PQresultErrorMessage(r));
        PQclear(r);
        if (!ok)
            break;
        ++written;
        QThread::msleep(5);
    }
    PQfinish(c);
    std::printf("writer %d\n", written);
    return 0;
}

std::string one(PGconn *c, const std::string &sql) {
    PGresult *r = PQexec(c, sql.c_str());
    std::string v = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    return v;
}

void usage() {
    std::fputs("usage: clerks_bench --pg CONNINFO [--hosts 1,8,32,64] [--seconds S]\n"
               "  --pg       the database (its sample tables are replaced by a registry of 2,000 documents)\n"
               "  --hosts    numbers of host processes, one round each\n"
               "  --seconds  how long each round prints (default 10)\n",
               stderr);
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 6 && std::string(argv[1]) == "--host")
        return hostPhase(QString::fromLocal8Bit(argv[2]), std::atof(argv[3]), std::atoi(argv[4]),
                         QString::fromLocal8Bit(argv[5]));
    if (argc >= 5 && std::string(argv[1]) == "--writer")
        return writerPhase(QString::fromLocal8Bit(argv[2]), std::atof(argv[3]), std::atoi(argv[4]));
    QString pg;
    QStringList hosts{"1", "8", "32", "64"};
    double seconds = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--pg" && i + 1 < argc) pg = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--hosts" && i + 1 < argc) hosts = QString(argv[++i]).split(',', Qt::SkipEmptyParts);
        else if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
        else {
            usage();
            return 2;
        }
    }
    if (pg.isEmpty()) {
        usage();
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    if (!fillPostgres(pg, kDocuments, "clerks_bench"))
        return 1;
    PGconn *watch = PQconnectdb(pg.toUtf8().constData());
    if (PQstatus(watch) != CONNECTION_OK) {
        std::fprintf(stderr, "clerks_bench: cannot connect: %s\n", PQerrorMessage(watch));
        return 1;
    }
    QTemporaryDir dir;
    bool allGood = true;
    int nextId = 1000000;
    for (const QString &h : hosts) {
        const int n = h.toInt();
        if (n <= 0) {
            usage();
            return 2;
        }
        std::vector<std::unique_ptr<QProcess>> procs;
        for (int k = 0; k < n; ++k) {
            auto p = std::make_unique<QProcess>();
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(self, {"--host", pg, QString::number(seconds), QString::number(k + 1),
                            dir.filePath(QStringLiteral("host-%1.pdf").arg(k))});
            procs.push_back(std::move(p));
        }
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(self, {"--writer", pg, QString::number(seconds), QString::number(nextId)});
        std::vector<double> ms;
        long reports = 0, failed = 0, stuck = 0;
        for (auto &p : procs) {
            p->waitForFinished(-1);
            const QStringList lines = QString::fromUtf8(p->readAllStandardOutput()).split('\n');
            const QStringList head = lines.value(0).split(' ');
            if (p->exitCode() != 0 || head.value(0) != "host") {
                ++failed;
                continue;
            }
            reports += head.value(1).toLong();
            failed += head.value(2).toLong();
            stuck += head.value(3).toLong();
            for (const QString &m : lines.value(1).split(' ', Qt::SkipEmptyParts))
                ms.push_back(m.toDouble());
        }
        writer.waitForFinished(-1);
        const int written = QString::fromUtf8(writer.readAllStandardOutput()).split(' ').value(1).trimmed().toInt();
        const int arrived = std::atoi(one(watch, "select count(*) from documents where doc_id >= " +
                                                     std::to_string(nextId)).c_str());
        const int idle = std::atoi(one(watch, "select count(*) from pg_stat_activity where datname = current_database()"
                                              " and state like 'idle in transaction%' and pid <> pg_backend_pid()")
                                       .c_str());
        nextId += written + 1000;
        std::sort(ms.begin(), ms.end());
        const double p95 = ms.empty() ? 0 : ms[std::min(ms.size() - 1, size_t(ms.size() * 0.95))];
        std::printf("clerks: %d hosts, %.1f reports/s, p95 %.0f ms, %ld failed\n", n, reports / seconds, p95, failed);
        std::printf("        writer: %d documents registered, %d arrived; connections left in a transaction: %ld"
                    " after a report, %d on the server\n",
                    written, arrived, stuck, idle);
        std::fflush(stdout);
        if (failed || stuck || idle || writer.exitCode() != 0 || written == 0 || arrived != written)
            allGood = false;
    }
    PQfinish(watch);
    return allGood ? 0 : 1;
}
