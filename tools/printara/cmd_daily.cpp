// printara daily: the daily register of one registration day.
#include <climits>
#include <cstdint>
#include <cstdio>

#include "host.h"
#include "sample.h"

using namespace host;

namespace {

// Builds the first heading line. The text goes through reportText so that it follows the caption
// language. Both cmdDaily and demo use it, so the command and the sample PDF carry the same
// heading.
std::string title(Api &api, const std::string &lang) { return reportText(api, lang, "ДНЕВЕН РЕГИСТЪР"); }
std::string subtitle(Api &api, const std::string &lang, QDate day) {
    return reportText(api, lang, "на документите, регистрирани на ") + printedDate(day);
}

int cmdDaily(const Args &a) {
    if (!a.has("db"))
        return usageError(a, "--db is required");
    if ((a.has("day") && a.has("sql")) || (a.has("sql2") && !a.has("sql")))
        return usageError(a, "give either --day or --sql (with --sql2)");
    QDate day;
    if (a.has("day") && !dateOption("day", a.get("day"), day))
        return 2;
    PrintSetup p = preparePrint(a);
    if (!p)
        return p.status;
    Api &api = p.api;
    Registry *db = p.db.get();
    if (!a.has("day") && !a.has("sql"))
        day = queryDate(db, "select max(date(DOC_DTzav)) from documents");
    if (!a.has("sql") && !day.isValid()) {
        std::fputs("printara: the registry holds no documents\n", stderr);
        return 1;
    }
    const std::string sql = a.has("sql") ? a.get("sql") : pr::sample::dailyQuery(day).toStdString();
    const std::string sql2 = a.has("sql2") ? a.get("sql2")
                             : a.has("sql") ? std::string("select 1")
                                            : pr::sample::dailyResolutionsQuery(day).toStdString();
    const int rows = rowsFound(db, sql);
    if (rows < 0)
        return 1;
    if (rows == 0) {
        if (a.has("sql"))
            std::fputs("printara: the query finds no document; nothing written\n", stderr);
        else
            std::fprintf(stderr, "printara: no document was registered on %s; nothing written\n",
                         printedDate(day).c_str());
        return 1;
    }
    const std::string line1 = a.get("title", title(api, a.get("lang")));
    const std::string line2 = a.get("subtitle", a.has("sql") ? std::string() : subtitle(api, a.get("lang"), day));
    return printOnce(p, a, [&] {
        api.printDayrep_U(toCp1251(sql).c_str(), toCp1251(sql2).c_str(), toCp1251(line1).c_str(),
                          toCp1251(line2).c_str());
    });
}

std::vector<DemoJob> demo(Api &api, Registry *db, int, const std::string &lang) {
    // The busiest day of the registry: the most blocks on the sheet.
    const QDate day = queryDate(db, "select date(DOC_DTzav) from documents group by 1 order by count(*) desc, 1 limit 1");
    if (!day.isValid())
        return {};
    const std::string sql = pr::sample::dailyQuery(day).toStdString();
    const std::string sql2 = pr::sample::dailyResolutionsQuery(day).toStdString();
    const std::string line1 = title(api, lang), line2 = subtitle(api, lang, day);
    // The job runs after this function has returned, so the strings are captured by value. Only
    // api is held by reference, and it must outlive the job.
    return {{"DayRep_U.pdf", lang, [&api, sql, sql2, line1, line2] {
                 api.printDayrep_U(toCp1251(sql).c_str(), toCp1251(sql2).c_str(), toCp1251(line1).c_str(),
                                   toCp1251(line2).c_str());
             }}};
}

// Constructing this object hands cmdDaily and demo to the host; nothing else here refers to them.
// The default titles quoted in the option texts repeat the literals in title and subtitle, so
// change them together.
const Registration reg({"daily",
                        "the daily register of one registration day",
                        "--db REGISTRY [--day YYYY-MM-DD | --sql QUERY [--sql2 QUERY]] [options]",
                        "Prints the daily register: one block per document registered that day, in index order.",
                        withOutputOptions({
                            dbOption(),
                            {"day", "YYYY-MM-DD", "the registration day (default: the last day with registrations)"},
                            {"sql", "QUERY", "a documents query of your own (UTF-8) instead of the day's; the sheet\n"
                                             "reads DOC_TXTTYPE DOC_IDTXT DOC_DTZAV DOC_EXTID DEST_TXT COR_NAME DOC_ABOUT"},
                            {"sql2", "QUERY", "the second query the library runs beside it (default: the day's\n"
                                              "resolutions; it is not printed, but an error in it stops the print)"},
                            {"title", "TEXT", "first title line (default \"ДНЕВЕН РЕГИСТЪР\")"},
                            {"subtitle", "TEXT", "second title line (default \"на документите, регистрирани на DD.MM.YYYY\")"},
                        }),
                        "When the selection finds no document, this says so and writes nothing (exit status 1).",
                        cmdDaily,
                        "the daily register"},
                       demo);

} // namespace
