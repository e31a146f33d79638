// cycles_bench: full cycles of a host, as many as asked (default 1,000):
// initdll, SetLang, all ten reports to PDF files, freedll, over one open
// registry, through the real module; the version text differs in every cycle,
// as the documents of a host's prints do. What a cycle holds after it ends grows
// the process by that much each time; the resident size is taken after the
// first cycle and after the last (and every tenth of the way, to see a trend).
//
//   cycles_bench [--cycles N] [--documents D] [--mappings 1] [--pg CONNINFO]   (defaults 1000, 8, 0)
//
// --pg runs the cycles on that PostgreSQL database (its sample tables are
// replaced) instead of a SQLite file. --repeat R prints each report R times
// in every cycle (default 1), to see that a long cycle levels off too.
//
// --mappings 1 also tells which mappings grew between the first and the last
// cycle (the heap, a mapped file, a thread's stack).
//
// The last line is "cycles: N, rss first R0 MB, last R1 MB"; goal R1 - R0 < 1 MB.
#include <sqlite3.h>

#include <malloc.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench_registry.h"
#include "host_exports.h"
#include "platform/catalog/catalog.h"
#include "sample.h"

namespace {

double rssMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// Bytes the allocator has handed out and not had back (all arenas and mmaps).
double heapMb() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / 1048576;
}

// Resident kB per mapping name (anonymous memory as "[anon]"), to see where a
// growth lies: the heap, a mapped file, a thread's stack.
std::map<QByteArray, long> residentByMapping() {
    std::map<QByteArray, long> out;
    QFile f(QStringLiteral("/proc/self/smaps"));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QByteArray name;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 5 && parts[0].contains('-') && !parts[0].endsWith(':'))
            name = parts.size() >= 6 ? parts[5] : QByteArray("[anon]");
        else if (line.startsWith("Rss:"))
            out[name] += parts.value(1).toLong();
    }
    return out;
}

std::string cp1251(const QString &s) { return pr::catalog::toCp1251(s).toStdString(); }

} // namespace

int main(int argc, char **argv) {
    int cycles = 1000, documents = 8;
    bool mappings = false;
    QString pg;
    int repeat = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--cycles"))
            cycles = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--documents"))
            documents = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--mappings"))
            mappings = std::atoi(argv[i + 1]) != 0;
        else if (!std::strcmp(argv[i], "--repeat"))
            repeat = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--pg"))
            pg = QString::fromLocal8Bit(argv[i + 1]);
    }
    QTemporaryDir dir;
    Exports x(moduleBesideBench());
    const QString file = dir.filePath("registry.sqlite");
    if (pg.isEmpty()) {
        sqlite3 *lite = nullptr;
        sqlite3_open(file.toUtf8().constData(), &lite);
        pr::sample::createSchema(lite);
        pr::sample::generate(lite, documents);
        sqlite3_close(lite);
    } else if (!fillPostgres(pg, documents, "cycles_bench")) {
        return 1;
    }
    BenchRegistry registry;
    if (!registry.open(file, pg)) {
        std::fprintf(stderr, "cycles_bench: the registry does not open\n");
        return 1;
    }
    if (registry.lite)
        printara_sample_register_adt2str(registry.lite);
    void *db = registry.handle();

    const QDate from(2000, 1, 1), to(2100, 1, 1), day = pr::sample::defaultToday();
    const std::string stat = cp1251(pr::sample::statisticsQuery(from, to));
    const std::string docs = cp1251(pr::sample::registerDocumentsQuery(from, to));
    const std::string res = cp1251(pr::sample::registerResolutionsQuery());
    const std::string cor = cp1251(pr::sample::correspondentQuery(1));
    const std::string intdoc = cp1251(pr::sample::internalDocumentsQuery(from, to));
    const std::string daily = cp1251(pr::sample::dailyQuery(day));
    const std::string daily2 = cp1251(pr::sample::dailyResolutionsQuery(day));
    // A person with resolutions and a file with signatures, from the registry itself.
    const auto firstRow = [&](const char *sql) {
        std::vector<int> row;
        if (registry.pg) {
            PGresult *r = PQexec(registry.pg, sql);
            for (int c = 0; PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 && c < PQnfields(r); ++c)
                row.push_back(std::atoi(PQgetvalue(r, 0, c)));
            PQclear(r);
            return row;
        }
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(registry.lite, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                row.push_back(sqlite3_column_int(st, c));
        sqlite3_finalize(st);
        return row;
    };
    const std::vector<int> personRow = firstRow("select res_pers from resols where res_pers is not null limit 1");
    const std::vector<int> fileRow =
        firstRow("select ftps_id, FTPS_num, ftps_org_num from ftp_storage where ftps_ver = 0 limit 1");
    const int person = personRow.empty() ? 1 : personRow[0];
    const int fileId = fileRow.size() == 3 ? fileRow[0] : 1, fileNum = fileRow.size() == 3 ? fileRow[1] : 1,
              org = fileRow.size() == 3 ? fileRow[2] : 1;
    const std::string pers = cp1251(pr::sample::personStatisticsQuery(person, from, to));
    const std::string sigs = cp1251(registry.pg ? pr::sample::signatureList(registry.pg, fileId, fileNum, org)
                                                : pr::sample::signatureList(registry.lite, fileId, fileNum, org));
    const std::string caption = cp1251(QStringLiteral("Резолюции")), word = cp1251(QStringLiteral("резолюция"));
    const std::string orgName = cp1251(QStringLiteral("Община Севлиево")), title = cp1251(QStringLiteral("Регистър"));
    const std::string line = cp1251(QStringLiteral("за периода"));

    // A host prints other documents every time: each cycle has texts of its own.
    std::string version;
    const std::vector<std::pair<const char *, std::function<void()>>> reports = {
        {"cor_repU", [&] { x.printcor_repU(cor.c_str(), 1); }},
        {"OrvRep", [&] { x.PrintOrvInfo(fileId, fileNum, org, "C:\\docs\\file.pdf", sigs.c_str(), "", version.c_str()); }},
        {"IntDocRep", [&] { x.printIntDocRep(intdoc.c_str(), line.c_str(), ""); }},
        {"DayRep_U", [&] { x.printDayrep_U(daily.c_str(), daily2.c_str(), line.c_str(), ""); }},
        {"kregk_u", [&] { x.printKRegK_U("1,2,3", caption.c_str(), word.c_str(), version.c_str()); }},
        {"pregcart_u", [&] { x.printPRegCart_U("1,2,3", version.c_str(), orgName.c_str()); }},
        {"regcart_u", [&] { x.printRegCart_U("1,2,3", version.c_str(), orgName.c_str()); }},
        {"pers_repU", [&] { x.printpers_repU(pers.c_str(), line.c_str(), "", title.c_str(), version.c_str(), "", 0); }},
        {"rep2_doc",
         [&] { x.printrep2_doc(stat.c_str(), docs.c_str(), res.c_str(), line.c_str(), nullptr, title.c_str(), version.c_str(), "", 0, 0, 0); }},
        {"rd_unit", [&] { x.printrd_unit(version.c_str(), title.c_str(), 0, 1, 1); }},
    };
    double first = 0, last = 0;
    std::map<QByteArray, long> firstMappings;
    for (int c = 1; c <= cycles; ++c) {
        if (x.initdll(0, db) != 1) {
            std::fprintf(stderr, "cycles_bench: initdll: %s\n", x.lastError());
            return 1;
        }
        x.SetLang(c % 2 ? "bg" : "en", "default");
        version = "3." + std::to_string(c);
        for (const auto &[name, print] : reports) {
            qputenv("PRINTARA_DESTINATION", ("file:" + dir.filePath(QString::fromLatin1(name) + ".pdf")).toUtf8());
            for (int r = 1; r <= repeat; ++r) {
                print();
                if (*x.lastError()) {
                    std::fprintf(stderr, "cycles_bench: %s: %s\n", name, x.lastError());
                    return 1;
                }
                if (repeat >= 10 && r % (repeat / 10) == 0)
                    std::printf("cycle %d, %s %d: rss %.1f MB, heap in use %.2f MB\n", c, name, r, rssMb(), heapMb());
            }
        }
        x.freedll();
        last = rssMb();
        if (c == 1) {
            first = last;
            if (mappings)
                firstMappings = residentByMapping();
        }
        if (c <= 5 || c % std::max(1, cycles / 10) == 0) {
            std::printf("cycle %d: rss %.1f MB, heap in use %.2f MB\n", c, last, heapMb());
            std::fflush(stdout);
        }
    }
    if (mappings)
        for (const auto &[name, kb] : residentByMapping())
            if (kb != firstMappings[name])
                std::printf("grew: %s %+ld kB\n", name.constData(), kb - firstMappings[name]);
    std::printf("cycles: %d, rss first %.1f MB, last %.1f MB\n", cycles, first, last);
    return 0;
}
