// printara card: registration cards of the three kinds for a list of documents.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "host.h"

using namespace host;

namespace {

// The registering organisation as the registry names it, or "" when it has none.
std::string ownOrganisation(Registry *db) { return firstValue(db, "select org_name from org_info limit 1"); }

// How many elements of the list that are plain ids name a document of the
// registry (bound as parameters; the library refuses the others itself), and
// those that name none.
int documentsFound(Registry *db, const std::string &ids, std::vector<std::string> &missing) {
    // Counts by element, not by distinct id: "12,12" queries document 12 twice, and an unknown id
    // given twice is also listed twice in missing.
    int found = 0;
    std::stringstream in(ids);
    for (std::string e; std::getline(in, e, ',');) {
        // Trims blanks and tabs round the element, so " 14 " is looked up as "14"; an element of
        // nothing but blanks is skipped.
        size_t b = e.find_first_not_of(" \t"), end = e.find_last_not_of(" \t");
        if (b == std::string::npos)
            continue;
        e = e.substr(b, end - b + 1);
        char *rest = nullptr;
        long long id = std::strtoll(e.c_str(), &rest, 10);
        // A rest that is not empty means the element is no plain number: "12a" stops at "a". Such
        // an element is neither counted as found nor reported as missing.
        if (*rest || e.empty())
            continue;
        const int n = int(firstNumber(db, "select count(*) from documents where Doc_ID = ?1", id));
        found += n;
        if (n == 0)
            missing.push_back(e);
    }
    return found;
}

int cmdCard(const Args &a) {
    if (!a.has("db") || !a.has("kind") || !a.has("ids"))
        return usageError(a, "--db, --kind and --ids are required");
    unsigned long long kind = 0;
    if (!numberOption(a, "kind", "", 10, 1, 3, kind))
        return 2;
    PrintSetup p = preparePrint(a);
    if (!p)
        return p.status;
    Api &api = p.api;
    Db &db = p.db;
    const std::string ids = a.get("ids");
    std::vector<std::string> missing;
    if (documentsFound(db.get(), ids, missing) == 0) {
        std::fprintf(stderr, "printara: no document of the list \"%s\" is in the registry; nothing printed\n",
                     ids.c_str());
        return 1;
    }
    if (!missing.empty()) {
        std::string list;
        for (const std::string &id : missing)
            list += (list.empty() ? "" : ", ") + id;
        warn((missing.size() == 1 ? "there is no document " : "there are no documents ") + list +
             " in the registry; the other cards are printed");
    }
    const std::string org = a.has("org") ? a.get("org") : ownOrganisation(db.get());
    const std::string caption = toCp1251(a.get("caption", reportText(api, a.get("lang"), "Резолюции")));
    const std::string word = toCp1251(a.get("word", reportText(api, a.get("lang"), "резолюция")));
    const std::string version = toCp1251(a.get("version-text", "1.0"));
    const std::string orgText = toCp1251(org), idText = toCp1251(ids);
    // The printer is printregcart's own choice (its flag), the PDF file the host's destination.
    if (a.has("pdf"))
        setDestination(api, a);
    const uint32_t flag = a.has("printer") ? 1 : 0;
    bool ok = cycle(
        api, db.get(), a.get("lang"),
        [&] {
            api.printregcart(idText.c_str(), caption.c_str(), word.c_str(), version.c_str(), orgText.c_str(),
                             int32_t(kind), flag);
        },
        p.window, a.command->printed);
    return finishPrint(db, a, ok);
}

// The first documents of the demo registry that show each card's parts:
// correspondents, resolutions, later documents, fees.
std::string demoIds(Registry *db, const char *where, int limit) {
    // The condition is pasted into the SQL as it stands, so it must be a fixed text from this file
    // and never outside input. Ordering by Doc_ID keeps the choice the same on every run over the
    // same registry.
    std::string sql = std::string("select Doc_ID from documents where ") + where + " order by Doc_ID limit " +
                      std::to_string(limit);
    std::string ids;
    std::vector<std::vector<std::string>> rows;
    rowsOf(db, sql, {}, rows);
    for (const auto &r : rows)
        ids += (ids.empty() ? "" : ",") + r[0];
    // Falls back to document 1 when nothing matches, so a demo card is never asked for with an
    // empty list.
    return ids.empty() ? "1" : ids;
}

// Builds one job for each kind of card. The jobs run after this function has returned, so their
// lambdas copy the strings they use; api is held by reference and must outlive the jobs.
std::vector<DemoJob> demo(Api &api, Registry *db, int, const std::string &lang) {
    const std::string org = toCp1251(ownOrganisation(db));
    // Kind 1 shows both later documents and resolutions, so a document qualifies only if another
    // row names it in doc_old_our and resols has a row for it.
    const std::string control =
        demoIds(db, "Doc_ID in (select doc_old_our from documents) and Doc_ID in (select res_id from resols)", 4);
    const std::string fee = demoIds(db, "doc_price > 0", 4);
    const std::string plain = demoIds(db, "Doc_ID in (select DC_DocID from doccor)", 4);
    std::vector<DemoJob> jobs;
    const std::string caption = toCp1251(reportText(api, lang, "Резолюции"));
    const std::string word = toCp1251(reportText(api, lang, "резолюция"));
    jobs.push_back({"kregk_u.pdf", lang, [&api, control, caption, word] {
                        api.printregcart(control.c_str(), caption.c_str(), word.c_str(), "1.0", "", 1, 0);
                    }});
    // Kinds 2 and 3 get an empty caption and word, which belong to kind 1, and the organisation,
    // which kind 1 is given as empty.
    jobs.push_back({"pregcart_u.pdf", lang,
                    [&api, fee, org] { api.printregcart(fee.c_str(), "", "", "1.0", org.c_str(), 2, 0); }});
    jobs.push_back({"regcart_u.pdf", lang,
                    [&api, plain, org] { api.printregcart(plain.c_str(), "", "", "1.0", org.c_str(), 3, 0); }});
    return jobs;
}

Command cardCommand() {
    return {"card",
            "registration cards (kinds 1, 2, 3) for a list of documents",
            "--db REGISTRY --kind 1|2|3 --ids ID,ID,... [options]",
            "Prints one registration card per document of the list.",
            withOutputOptions({
                dbOption(),
                {"kind", "1|2|3", "1: registration-control card (with resolutions and later documents)\n"
                                  "2: registration card with fee and deadline\n"
                                  "3: registration card"},
                {"ids", "ID,ID,...", "document ids separated by commas, e.g. 12,14,20"},
                {"version-text", "TEXT", "the version text on the card (default 1.0)"},
                {"org", "NAME", "the registering organisation, sender or recipient on kinds 2 and 3\n"
                                "(default: the registry's own name)"},
                {"caption", "TEXT", "caption before the resolution addressees, kind 1 (default \"Резолюции\")"},
                {"word", "TEXT", "word in the last-resolution line, kind 1 (default \"резолюция\")"},
            }),
            "--pdf and --printer exclude each other; with neither, the preview is shown.\n"
            "Ids that find no document are named in a warning; when none of the list is in the\n"
            "registry, nothing is printed and the exit status is 1.",
            cmdCard,
            "the registration cards",
            {{"version", "version-text"}}};
}

// Being at namespace scope, this object is constructed during static initialisation, which is how
// the command and its demo jobs get registered without a call from anywhere in this file.
const Registration reg(cardCommand(), demo);

} // namespace
