// printara cor: the correspondent sheet (envelope) of a document.
#include <climits>
#include <cstdio>

#include "host.h"
#include "sample.h"

using namespace host;

namespace {

const char *kCorHelp =
    "usage: printara cor --db REGISTRY (--doc ID | --sql QUERY) [--comment] [--lang CODE]\n"
    "                    [--pdf FILE | --printer] [--window XID]\n"
    "Prints the correspondent sheet from the first row of the query. --doc builds the\n"
    "host's usual query for document ID; --sql passes a query of your own (UTF-8; it needs\n"
    "the columns S_NAME S_ADDR S_City S_PCode R_NAME R_ADDR R_City R_PCode R_COMENT).\n"
    "  --comment   print the recipient's comment\n"
    "  --lang      language code for the captions (default: from LANG)\n"
    "  --pdf FILE  write a PDF file instead of showing the preview\n"
    "  --printer   send it to the default printer\n"
    "  --window XID  the X11 window that owns the library's windows, as a host's would\n"
    "              (decimal or 0x hex, e.g. from xwininfo)\n"
    "--pdf and --printer exclude each other; with neither, the preview is shown.\n";

int cmdCor(const Args &a) {
    if (!a.has("db") || (a.has("doc") == a.has("sql"))) {
        std::fputs(a.has("db") ? "printara: give either --doc or --sql\n" : "printara: --db is required\n", stderr);
        std::fputs(kCorHelp, stderr);
        return 2;
    }
    if (!oneDestination(a, kCorHelp))
        return 2;
    if (!pathsGiven(a, {"db", "pdf"}))
        return 2;
    unsigned long long doc = 0;
    uintptr_t window = 0;
    if (a.has("doc") && !numberOption(a, "doc", "", 10, 1, INT_MAX, doc))
        return 2;
    if (!windowOption(a, window))
        return 2;
    Api api = load(libPath);
    Db db(openRegistry(a.get("db"), false));
    if (!db)
        return 1;
    std::string sql = a.has("sql") ? a.get("sql") : pr::sample::correspondentQuery(int(doc)).toStdString();
    if (!findsRows(db.get(), sql,
                   a.has("doc") ? "document " + std::to_string(doc) + " is not in the registry (or has no correspondent)"
                                : std::string("the query finds no rows")))
        return 1;
    uint32_t withComment = a.has("comment") ? 1 : 0;
    return printOnce(api, db, a, window, [&] { api.printcor_repU(toCp1251(sql).c_str(), withComment); });
}

std::vector<DemoJob> demo(Api &api, sqlite3 *, int, const std::string &lang) {
    std::vector<DemoJob> jobs;
    for (int id : {1, 2, 3}) {
        std::string q = pr::sample::correspondentQuery(id).toStdString();
        jobs.push_back({"cor_repU-" + std::to_string(id) + ".pdf", lang,
                        [&api, q, id] { api.printcor_repU(toCp1251(q).c_str(), id == 1 ? 1u : 0u); }});
    }
    std::string q = pr::sample::correspondentQuery(1).toStdString();
    jobs.push_back({"cor_repU-1-en.pdf", "en", [&api, q] { api.printcor_repU(toCp1251(q).c_str(), 1u); }});
    return jobs;
}

const Registration reg({"cor", "the correspondent sheet (envelope) of a document", kCorHelp,
                        {"db", "doc", "sql", "lang", "pdf", "window"}, {"comment", "printer"}, cmdCor},
                       demo);

} // namespace
