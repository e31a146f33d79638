// cards_bench: registration cards from a sample registry on SQLite to PDF.
//
// For each card kind, N cards (one per document 1..N) are printed through the
// card export of the real module into a PDF file, and the same run is taken
// apart in the library's own code: the rows (document selection, the lookups
// of every card, the texts composed from them), the layout, the PDF. Text
// composition alone is timed on the same texts without the database; the
// queries are the rows less that. A second size (N/4) shows whether the
// costs grow linearly. Each measurement runs in a child process of its own,
// so its peak memory (VmHWM) is its own.
//
//   cards_bench [--cards N] [--out DIR] [--pg CONNINFO] [--odbc CONNSTR]
//               (N default 10,000; DIR default cards-bench-out)
//
// With --pg the same registry is also written into that PostgreSQL database
// (its sample tables are replaced) and every run is repeated there, beside
// SQLite's; with --odbc likewise on the database that ODBC connection string
// reaches.
//
// The last line is "cards: N cards/s" for the slowest kind, end to end
// through the export.
#include <dlfcn.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <cstdio>
#include <cstring>
#include <string>

#include "datamodule/DM_r.h"
#include "platform/catalog/catalog.h"
#include "platform/common/error.h"
#include "platform/output/output.h"
#include "platform/settings/settings.h"
#include "reports/cards/cardtexts.h"
#include "reports/cards/cards.h"
#include "reports/frame.h"
#include "bench_registry.h"
#include "sample.h"

namespace {

long peakKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

QString idList(int n) {
    QString ids;
    for (int i = 1; i <= n; ++i)
        ids += (i > 1 ? QStringLiteral(",") : QString()) + QString::number(i);
    return ids;
}

const char *kKindName[] = {"", "control card (kregk_u)", "fee card (pregcart_u)", "card (regcart_u)"};


// Child: the whole print through the export, as a host calls it.
int childExport(int kind, int n, const QString &db, const QString &pgInfo, const QString &pdf) {
    const QString lib = QCoreApplication::applicationDirPath() + "/../lib/libPrintara.so";
    void *h = dlopen(lib.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto initdll = reinterpret_cast<uint8_t (*)(uintptr_t, void *)>(dlsym(h, "initdll"));
    auto freedll = reinterpret_cast<void (*)()>(dlsym(h, "freedll"));
    auto setLang = reinterpret_cast<void (*)(const char *, const char *)>(dlsym(h, "SetLang"));
    auto kregk = reinterpret_cast<void (*)(const char *, const char *, const char *, const char *)>(dlsym(h, "printKRegK_U"));
    auto card3 = reinterpret_cast<void (*)(const char *, const char *, const char *)>(
        dlsym(h, kind == 2 ? "printPRegCart_U" : "printRegCart_U"));
    auto lastError = reinterpret_cast<const char *(*)()>(dlsym(h, "PrintaraLastError"));
    BenchRegistry conn;
    if (!conn.open(db, pgInfo))
        return 1;
    qputenv("PRINTARA_DESTINATION", ("file:" + pdf).toUtf8());
    initdll(0, conn.handle());
    setLang("bg", "default");
    const QByteArray ids = idList(n).toLatin1();
    const QByteArray caption = pr::catalog::toCp1251(QStringLiteral("Резолюции"));
    const QByteArray word = pr::catalog::toCp1251(QStringLiteral("резолюция"));
    const QByteArray org = pr::catalog::toCp1251(QStringLiteral("Община Севлиево"));
    QElapsedTimer t;
    t.start();
    if (kind == 1)
        kregk(ids.constData(), caption.constData(), word.constData(), "1.0");
    else
        card3(ids.constData(), "1.0", org.constData());
    const double s = t.nsecsElapsed() / 1e9;
    if (*lastError()) {
        std::fprintf(stderr, "%s\n", lastError());
        return 1;
    }
    freedll();
    std::printf("%.4f %ld\n", s, peakKb());
    return 0;
}

// Child: the same run in parts, in the library's own code.
int childParts(int kind, int n, const QString &db, const QString &pgInfo, const QString &pdf) {
    BenchRegistry conn;
    if (!conn.open(db, pgInfo))
        return 1;
    DM_i = std::make_unique<TDM_i>();
    TDM_i &dm = *DM_i;
    dm.rave_DB.adopt(conn.handle(), conn.driver());
    pr::report::ReportProject &project = kind == 1 ? dm.rav_kregkU : kind == 2 ? dm.rav_pregcartU : dm.rav_regcartU;
    const QString ids = idList(n);
    try {
        // Rows: selection, lookups, texts; the project is stopped as it opens.
        project.onBeforeOpen = [](pr::report::ReportProject &) { throw pr::Error("rows only"); };
        QElapsedTimer t;
        t.start();
        try {
            if (kind == 1)
                printKRegK_U(ids, "Резолюции", "резолюция", "1.0");
            else if (kind == 2)
                printPRegCart_U(ids, "1.0", "Община Севлиево");
            else
                printRegCart_U(ids, "1.0", "Община Севлиево");
        } catch (const pr::Error &e) {
            if (e.message() != "rows only")
                throw;
        }
        const double rows = t.nsecsElapsed() / 1e9;

        // Composition alone: the texts of a card from fixed values.
        t.restart();
        size_t sink = 0;
        const QDateTime when(QDate(2026, 3, 14), QTime(9, 30));
        for (int i = 0; i < n; ++i) {
            using namespace pr::cards;
            QString list = QStringLiteral("Иван Петров - София;Фирма ООД - Пловдив;");
            sink += directionBlock(i & 1, list, QStringLiteral("Община Севлиево")).size();
            sink += registrationLine(QStringLiteral("94-00-10"), when, DatePhrase::WithBlank).size();
            for (int l = 0; l < 5; ++l)
                sink += labelledLine(pr::_(QStringLiteral("Относно")), QStringLiteral("Искане за достъп")).size();
            if (kind == 1) {
                sink += addresseeLine(0, QStringLiteral("Иван Петров"), QStringLiteral("София")).size();
                sink += linkedDateText(when).size() + versionLine(QStringLiteral("1.0")).size();
            } else if (kind == 2) {
                sink += feeText(12.5).size() + optionalCommentLine(QStringLiteral(" с приложение")).size();
            }
        }
        const double compose = t.nsecsElapsed() / 1e9;

        project.onBeforeOpen = [&dm](pr::report::ReportProject &p) { dm.PrintaraTranslate(p); };
        t.restart();
        auto doc = project.layout();
        const double layout = t.nsecsElapsed() / 1e9;
        t.restart();
        pr::report::output::writePdf(*doc, pdf, false);
        const double write = t.nsecsElapsed() / 1e9;
        std::printf("%.4f %.4f %.4f %.4f %zu %ld %zu\n", rows, compose, layout, write, doc->pages.size(), peakKb(),
                    sink % 2);
    } catch (const pr::Error &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    DM_i.reset();
    return 0;
}

QStringList runChild(const QStringList &args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "cards_bench: %s failed\n", qPrintable(args.join(' ')));
        std::exit(1);
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(' ');
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList a = app.arguments();
    auto opt = [&](const QString &name, const QString &def) {
        const int i = a.indexOf(name);
        return i >= 0 && i + 1 < a.size() ? a[i + 1] : def;
    };
    const int n = opt("--cards", "10000").toInt();
    const QString out = QDir(opt("--out", "cards-bench-out")).absolutePath();
    if (a.contains("--child")) {
        const int kind = opt("--kind", "3").toInt();
        const QString db = opt("--db", ""), pg = opt("--pg", ""), pdf = opt("--pdf", "");
        return opt("--child", "") == "export" ? childExport(kind, n, db, pg, pdf) : childParts(kind, n, db, pg, pdf);
    }
    if (n < 4) {
        std::fprintf(stderr, "usage: cards_bench [--cards N] [--out DIR] [--pg CONNINFO] [--odbc CONNSTR]   (N at least 4)\n");
        return 2;
    }

    QDir().mkpath(out);
    const QString db = out + "/registry.sqlite";
    QFile::remove(db);
    {
        QElapsedTimer t;
        t.start();
        sqlite3 *conn = nullptr;
        sqlite3_open(db.toUtf8().constData(), &conn);
        pr::sample::createSchema(conn);
        pr::sample::generate(conn, n);
        sqlite3_close(conn);
        std::printf("sample registry: %s, %d documents (%.1f s)\n", qPrintable(db), n, t.nsecsElapsed() / 1e9);
    }
    // The servers besides the file: --pg, and --odbc as "odbc:" and its connection string.
    std::vector<std::pair<QString, QString>> servers = {{"sqlite", ""}};
    if (const QString pg = opt("--pg", ""); !pg.isEmpty())
        servers.emplace_back("postgresql", pg);
    if (const QString odbc = opt("--odbc", ""); !odbc.isEmpty())
        servers.emplace_back("odbc", "odbc:" + odbc);
    for (size_t i = 1; i < servers.size(); ++i) {
        QElapsedTimer t;
        t.start();
        if (!fillPostgres(servers[i].second, n, "cards_bench"))
            return 1;
        std::printf("sample registry on %s: %s (%.1f s)\n", qPrintable(servers[i].first), qPrintable(servers[i].second),
                    t.nsecsElapsed() / 1e9);
    }
    std::printf("\n%-24s %-10s %7s %6s %9s %9s %8s | %8s %8s %8s %8s %8s | %8s\n", "kind", "database", "cards",
                "pages", "export s", "cards/s", "peak MB", "rows s", "queries", "texts", "layout", "pdf", "parts MB");
    double slowest = -1;
    for (int kind = 1; kind <= 3; ++kind) {
        for (int cards : {n / 4, n}) {
            for (const auto &[name, info] : servers) {
                const bool server = !info.isEmpty();
                const QString pdf = out + QStringLiteral("/kind%1-%2-%3.pdf").arg(kind).arg(cards).arg(name);
                QStringList common = {"--kind", QString::number(kind), "--cards", QString::number(cards), "--db", db};
                if (server)
                    common << "--pg" << info;
                const QStringList e = runChild(QStringList{"--child", "export", "--pdf", pdf} + common);
                const QStringList p = runChild(QStringList{"--child", "parts", "--pdf", pdf + ".parts.pdf"} + common);
                const double seconds = e.value(0).toDouble(), rate = cards / seconds;
                const double rows = p.value(0).toDouble(), texts = p.value(1).toDouble();
                std::printf("%-24s %-10s %7d %6s %9.3f %9.0f %8.1f | %8.3f %8.3f %8.3f %8.3f %8.3f | %8.1f\n",
                            kKindName[kind], qPrintable(name), cards, qPrintable(p.value(4)), seconds,
                            rate, e.value(1).toLong() / 1024.0, rows, rows - texts, texts, p.value(2).toDouble(),
                            p.value(3).toDouble(), p.value(5).toLong() / 1024.0);
                if (!server && cards == n && (slowest < 0 || rate < slowest))
                    slowest = rate;
            }
        }
    }
    std::printf("\nrows = document selection + lookups + texts; queries = rows - texts (texts timed alone)\n");
    std::printf("cards: %.0f cards/s\n", slowest);
    return 0;
}
