// A host without Qt of its own that prints every report once into PDF files
// and says nothing: a print that succeeds leaves both of its standard streams
// empty, whatever the library's Qt thinks of the environment. It says what
// failed, and only then.
//
//   quiet_host OUT_DIR [--own-handler]
//
// With --own-handler it installs a Qt message handler of its own first, which
// writes what it is given on standard output: the library leaves it in place.
#include <printara.h>
#include <sqlite3.h>

#include <QDate>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/catalog/catalog.h"
#include "sample.h"

namespace {

sqlite3 *g_db = nullptr;

std::string cp1251(const QString &s) { return pr::catalog::toCp1251(s).toStdString(); }

long long number(const char *sql) {
    sqlite3_stmt *st = nullptr;
    long long v = 0;
    if (sqlite3_prepare_v2(g_db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return v;
}

QDate date(const char *sql) {
    sqlite3_stmt *st = nullptr;
    QDate d;
    if (sqlite3_prepare_v2(g_db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        d = QDate::fromString(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))),
                              Qt::ISODate);
    sqlite3_finalize(st);
    return d;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: quiet_host OUT_DIR [--own-handler]\n");
        return 2;
    }
    if (argc == 3)
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            std::printf("host handler: %s\n", text.toUtf8().constData());
        });
    const std::string out = argv[1];
    if (sqlite3_open(":memory:", &g_db) != SQLITE_OK)
        return 1;
    printara_sample_register_adt2str(g_db);
    pr::sample::createSchema(g_db);
    pr::sample::generate(g_db, 300);

    const QDate today = pr::sample::defaultToday(), yearAgo = today.addYears(-1);
    const QDate busiest = date("select date(DOC_DTzav) from documents group by 1 order by count(*) desc, 1 limit 1");
    const std::string statistics = cp1251(pr::sample::statisticsQuery(yearAgo, today));
    const std::string documents = cp1251(pr::sample::registerDocumentsQuery(yearAgo, today));
    const std::string resolutions = cp1251(pr::sample::registerResolutionsQuery());
    const int person = int(number("select res_pers from resols where Res_step >= 0 group by 1 order by count(*) desc limit 1"));
    const std::string persons = cp1251(pr::sample::personStatisticsQuery(person, yearAgo, today));
    const std::string daily = cp1251(pr::sample::dailyQuery(busiest));
    const std::string dailyRes = cp1251(pr::sample::dailyResolutionsQuery(busiest));
    const std::string internal = cp1251(pr::sample::internalDocumentsQuery(yearAgo, today));
    const std::string cor = cp1251(pr::sample::correspondentQuery(1));
    const long long chain = number("select doc_old_our from documents where doc_old_our is not null limit 1");
    const long long chainEnd = number(("select max(Doc_ID) from documents where doc_old_our = " +
                                       std::to_string(chain)).c_str());
    const int fileId = int(number("select ftps_id from ftp_signatures order by 1 limit 1"));
    const std::string signatures = cp1251(pr::sample::signatureList(g_db, fileId, 1, 0));

    const std::vector<std::pair<const char *, std::function<void()>>> reports = {
        {"cor", [&] { printcor_repU(cor.c_str(), 1); }},
        {"regcart", [] { printRegCart_U("1,2,3", "1.0", "Records office"); }},
        {"pregcart", [] { printPRegCart_U("1,2,3", "1.0", "Records office"); }},
        {"kregk", [] { printKRegK_U("1,2,3", "Resolutions", "resolution", "1.0"); }},
        {"rd", [&] { printrd_unit("1.0", "Processing", int32_t(chain), int32_t(chainEnd), 1); }},
        {"register", [&] { printrep2_doc(statistics.c_str(), documents.c_str(), resolutions.c_str(), "Year",
                                         nullptr, "Register", "1.0", "Resolutions", 0, 0, 0); }},
        {"persons", [&] { printpers_repU(persons.c_str(), "Employee", "Year", "Persons", "1.0", "Resolutions", 0); }},
        {"daily", [&] { printDayrep_U(daily.c_str(), dailyRes.c_str(), "Daily", "Day"); }},
        {"internal", [&] { printIntDocRep(internal.c_str(), "Internal", "Year"); }},
        {"signatures", [&] { PrintOrvInfo(fileId, 1, 0, "file.pdf", signatures.c_str(), "", "5.0"); }},
    };
    int failed = 0;
    for (const char *lang : {"bg", "en"}) { // a cycle each, as a host switches language
        if (!initdll(0, g_db)) {
            std::fprintf(stderr, "quiet_host: initdll: %s\n", PrintaraLastError());
            return 1;
        }
        SetLang(lang, "default");
        for (const auto &[name, print] : reports) {
            const std::string file = out + "/" + name + "-" + lang + ".pdf";
            setenv("PRINTARA_DESTINATION", ("file:" + file).c_str(), 1);
            print();
            if (*PrintaraLastError()) {
                std::fprintf(stderr, "quiet_host: %s: %s\n", file.c_str(), PrintaraLastError());
                ++failed;
            }
        }
        freedll();
    }
    sqlite3_close(g_db);
    return failed ? 1 : 0;
}
