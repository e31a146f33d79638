// printara intdoc: the list of internal documents written over a period.
#include <climits>
#include <cstdint>
#include <cstdio>

#include "host.h"
#include "sample.h"

using namespace host;

namespace {

// Shared by cmdIntdoc and demo. The unnamed namespace keeps this name local, which is why other
// commands can have a title of their own.
std::string title(Api &api, const std::string &lang) { return reportText(api, lang, "ВЪТРЕШНИ ДОКУМЕНТИ"); }
// The two fixed pieces are looked up separately, and the spaces around the dates belong to them; a
// translation has to keep those spaces or the words run into the dates.
std::string subtitle(Api &api, const std::string &lang, QDate from, QDate to) {
    return reportText(api, lang, "за периода от ") + printedDate(from) + reportText(api, lang, " до ") + printedDate(to);
}

int cmdIntdoc(const Args &a) {
    if (!a.has("db"))
        return usageError(a, "--db is required");
    if (a.has("sql") && (a.has("from") || a.has("to")))
        return usageError(a, "give either --from/--to or --sql");
    QDate from, to;
    if (a.has("from") && !dateOption("from", a.get("from"), from))
        return 2;
    if (a.has("to") && !dateOption("to", a.get("to"), to))
        return 2;
    PrintSetup p = preparePrint(a);
    if (!p)
        return p.status;
    Api &api = p.api;
    Registry *db = p.db.get();
    if (!a.has("sql")) {
        if (!to.isValid())
            to = queryDate(db, "select max(date(ids_data)) from intdocs");
        if (!to.isValid()) {
            std::fputs("printara: the registry holds no internal documents\n", stderr);
            return 1;
        }
        if (!from.isValid())
            from = to.addDays(-30);
    }
    const std::string sql = a.has("sql") ? a.get("sql") : pr::sample::internalDocumentsQuery(from, to).toStdString();
    const int rows = rowsFound(db, sql);
    if (rows < 0)
        return 1;
    if (rows == 0) {
        if (a.has("sql"))
            std::fputs("printara: the query finds no internal document; nothing written\n", stderr);
        else
            std::fprintf(stderr, "printara: no internal document from %s to %s; nothing written\n",
                         printedDate(from).c_str(), printedDate(to).c_str());
        return 1;
    }
    const std::string line1 = a.get("title", title(api, a.get("lang")));
    const std::string line2 = a.get("subtitle", a.has("sql") ? std::string() : subtitle(api, a.get("lang"), from, to));
    return printOnce(p, a, [&] {
        api.printIntDocRep(toCp1251(sql).c_str(), toCp1251(line1).c_str(), toCp1251(line2).c_str());
    });
}

// Offers one job, or none when the registry has no internal document. The queries and headings are
// built now, while printing happens later.
std::vector<DemoJob> demo(Api &api, Registry *db, int, const std::string &lang) {
    const QDate to = queryDate(db, "select max(date(ids_data)) from intdocs");
    if (!to.isValid())
        return {};
    // A year, so the list runs onto a continuation sheet.
    const QDate from = to.addDays(-365);
    const std::string sql = pr::sample::internalDocumentsQuery(from, to).toStdString();
    const std::string line1 = title(api, lang), line2 = subtitle(api, lang, from, to);
    // The strings are copied into the closure because the locals are gone by the time it runs; api
    // is a reference and has to stay alive until then.
    return {{"IntDocRep.pdf", lang, [&api, sql, line1, line2] {
                 api.printIntDocRep(toCp1251(sql).c_str(), toCp1251(line1).c_str(), toCp1251(line2).c_str());
             }}};
}

// The 30 days and the default headings quoted in the option texts repeat what cmdIntdoc, title and
// subtitle do, so they need changing in both places.
const Registration reg({"intdoc",
                        "the list of internal documents of a period",
                        "--db REGISTRY [--from YYYY-MM-DD] [--to YYYY-MM-DD | --sql QUERY] [options]",
                        "Prints the internal documents written from --from to --to, one framed line each.",
                        withOutputOptions({
                            dbOption(),
                            {"from", "YYYY-MM-DD", "first day (default: 30 days before --to)"},
                            {"to", "YYYY-MM-DD", "last day (default: the day of the last internal document)"},
                            {"sql", "QUERY", "a query of your own (UTF-8) instead; the list reads\n"
                                             "IDT_NAME IDS_IDTXT IDS_DATA DOC_IDTXT COR_NAME"},
                            {"title", "TEXT", "first heading line (default \"ВЪТРЕШНИ ДОКУМЕНТИ\")"},
                            {"subtitle", "TEXT", "second heading line (default \"за периода от DD.MM.YYYY до DD.MM.YYYY\")"},
                        }),
                        "When the selection finds nothing, this says so and writes nothing (exit status 1).",
                        cmdIntdoc,
                        "the list of internal documents"},
                       demo);

} // namespace
