// printara cor: the correspondent sheet (envelope) of a document.
#include <climits>
#include <cstdio>

#include "host.h"
#include "sample.h"

using namespace host;

namespace {

int cmdCor(const Args &a) {
    if (!a.has("db") || (a.has("doc") == a.has("sql")))
        return usageError(a, a.has("db") ? "give either --doc or --sql" : "--db is required");
    unsigned long long doc = 0;
    if (a.has("doc") && !numberOption(a, "doc", "", 10, 1, INT_MAX, doc))
        return 2;
    PrintSetup p = preparePrint(a);
    if (!p)
        return p.status;
    Registry *db = p.db.get();
    std::string sql = a.has("sql") ? a.get("sql") : pr::sample::correspondentQuery(int(doc)).toStdString();
    if (!findsRows(db, sql,
                   a.has("doc") ? "document " + std::to_string(doc) + " is not in the registry (or has no correspondent)"
                                : std::string("the query finds no rows")))
        return 1;
    uint32_t withComment = a.has("comment") ? 1 : 0;
    return printOnce(p, a, [&] { p.api.printcor_repU(toCp1251(sql).c_str(), withComment); });
}

// Makes a sheet for each of documents 1, 2 and 3, with the recipient's comment only on the first,
// then document 1 once more in English whatever lang says. Each lambda copies its query, as the
// jobs run later; api is held by reference and must still exist then.
std::vector<DemoJob> demo(Api &api, Registry *, int, const std::string &lang) {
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

const Registration reg({"cor",
                        "the correspondent sheet (envelope) of a document",
                        "--db REGISTRY (--doc ID | --sql QUERY) [options]",
                        "Prints the correspondent sheet from the first row of the query.",
                        withOutputOptions({
                            dbOption(),
                            {"doc", "ID", "the host's usual query for document ID"},
                            {"sql", "QUERY", "a query of your own (UTF-8); it needs the columns S_NAME S_ADDR\n"
                                             "S_City S_PCode R_NAME R_ADDR R_City R_PCode R_COMENT"},
                            {"comment", "", "print the recipient's comment"},
                        }),
                        "--pdf and --printer exclude each other; with neither, the preview is shown.",
                        cmdCor,
                        "the correspondent sheet"},
                       demo);

} // namespace
