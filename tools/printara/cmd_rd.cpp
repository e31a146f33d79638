// printara rd: the processing report of a document or of its follow-up chain.
#include <climits>
#include <cstdio>

#include "host.h"

using namespace host;

namespace {

// Returns UTF-8. Both callers convert it to code page 1251 themselves before it reaches the
// library, so it must not be converted here too.
std::string defaultTitle(Api &api, const std::string &lang) {
    return reportText(api, lang, "Справка за обработката на документ");
}

// Unreadable is kept apart from No so that a failing query is not reported as a missing document.
enum class Found { Yes, No, Unreadable };

// Whether the registry holds the document.
Found findDocument(Registry *db, long long id) {
    std::vector<std::vector<std::string>> rows;
    std::string why;
    // On failure the reason is printed here, so the caller only has to stop and adds no message of
    // its own.
    if (!rowsOf(db, "select 1 from documents where Doc_ID = ?1", {id}, rows, &why)) {
        std::fprintf(stderr, "printara: cannot read the registry: %s\n", why.c_str());
        return Found::Unreadable;
    }
    return rows.empty() ? Found::No : Found::Yes;
}

int cmdRd(const Args &a) {
    if (!a.has("db") || !a.has("doc"))
        return usageError(a, a.has("db") ? "--doc is required" : "--db is required");
    unsigned long long doc = 0, old = 0;
    if (!numberOption(a, "doc", "", 10, 1, INT_MAX, doc) || !numberOption(a, "old", "0", 10, 0, INT_MAX, old))
        return 2;
    PrintSetup p = preparePrint(a);
    if (!p)
        return p.status;
    Api &api = p.api;
    for (unsigned long long id : {doc, old}) {
        if (id == 0)
            continue;
        const Found f = findDocument(p.db.get(), (long long)id);
        if (f == Found::No)
            std::fprintf(stderr, "printara: document %llu is not in the registry %s\n", id, a.get("db").c_str());
        if (f != Found::Yes)
            return 1;
    }
    const std::string version = toCp1251(a.get("version-text", "1.0"));
    const std::string title = toCp1251(a.get("title", defaultTitle(api, a.get("lang"))));
    const uint32_t related = a.has("related") ? 1 : 0;
    return printOnce(p, a, [&] {
        api.printrd_unit(version.c_str(), title.c_str(), int32_t(old), int32_t(doc), related);
    });
}

std::vector<DemoJob> demo(Api &api, Registry *db, int, const std::string &lang) {
    std::vector<DemoJob> jobs;
    // Adds one job to the list. The title is looked up in the language of the job, not that of the
    // command, and is copied into the closure because it is printed later.
    auto job = [&](const std::string &file, const std::string &jobLang, int32_t old, int32_t doc, uint32_t related) {
        const std::string title = toCp1251(defaultTitle(api, jobLang));
        jobs.push_back({file, jobLang, [&api, title, old, doc, related] {
                            api.printrd_unit("1.0", title.c_str(), old, doc, related);
                        }});
    };
    // The longest follow-up chain, asked for from its last document as a host does.
    const long long first = firstNumber(
        db, "select doc_old_our from documents where doc_old_our is not null group by doc_old_our "
            "order by count(*) desc, doc_old_our limit 1");
    // If documents 9, 14 and 20 follow document 5, first is 5 and last is 20, and the job asks for
    // old 5, document 20 with related set to 1.
    const long long last = first ? firstNumber(db, "select max(Doc_ID) from documents where doc_old_our = ?", first) : 0;
    if (first) {
        job("rd_unit-chain-" + std::to_string(first) + ".pdf", lang, int32_t(first), int32_t(last), 1);
        job("rd_unit-chain-" + std::to_string(first) + "-en.pdf", "en", int32_t(first), int32_t(last), 1);
    }
    // A single document with the most resolutions.
    const long long busy =
        firstNumber(db, "select res_id from resols where Res_step >= 0 group by res_id order by count(*) desc, res_id limit 1");
    if (busy)
        job("rd_unit-" + std::to_string(busy) + ".pdf", lang, 0, int32_t(busy), 0);
    return jobs;
}

// The default version text 1.0 and the default title appear here and in the code above; a change
// to one has to be made in the other.
const Registration reg({"rd",
                        "the processing report of a document or its follow-up chain",
                        "--db REGISTRY --doc ID [options]",
                        "Prints the processing report of document ID: its registration, correspondents, who\n"
                        "registered and closed it, and every resolution given on it.",
                        withOutputOptions({
                            dbOption(),
                            {"doc", "ID", "the document"},
                            {"related", "", "the whole follow-up chain: the first document and every document\n"
                                            "registered as its follow-up"},
                            {"old", "FIRST", "the first document of the chain (default 0: ID is itself the first);\n"
                                             "with --related the chain of FIRST is printed"},
                            {"version-text", "TEXT", "the host program's version, printed after \"вер.\" (default 1.0)"},
                            {"title", "TEXT", "the report title (default \"Справка за обработката на документ\")"},
                        }),
                        "A document that is not in the registry is reported and nothing is printed (exit status 1).",
                        cmdRd,
                        "the processing report",
                        {{"version", "version-text"}}},
                       demo);

} // namespace
