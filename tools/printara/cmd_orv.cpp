// printara orv: the signature information sheet of an attached file.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host.h"
#include "sample.h"

using namespace host;

namespace {

// The stored name of the current version of a file; false when there is none.
bool storedFileName(Registry *db, int id, int num, int org, std::string &name) {
    // Version 0 is the current one in this table. The name parameter is written only when a row is
    // found, so callers must look at the result before using it.
    std::vector<std::vector<std::string>> rows;
    rowsOf(db,
           "select ftps_fname from ftp_storage where ftps_id = ?1 and FTPS_num = ?2 and "
           "ftps_org_num = ?3 and ftps_ver = 0",
           {id, num, org}, rows);
    const bool found = !rows.empty();
    if (found)
        name = rows[0][0];
    return found;
}

// Takes the organisation with the lowest org_id, so the choice is the same on each run when the
// table has several rows.
std::string shortOrganisation(Registry *db) {
    return firstValue(db, "select org_shname from org_info order by org_id limit 1");
}

std::string signatures(Registry *db, int id, int num, int org) {
    return (db->pg     ? pr::sample::signatureList(db->pg, id, num, org)
            : db->odbc ? pr::sample::signatureListOdbc(db->odbc, id, num, org)
                       : pr::sample::signatureList(db->lite, id, num, org))
        .toStdString();
}

int cmdOrv(const Args &a) {
    if (!a.has("db") || !a.has("doc"))
        return usageError(a, a.has("db") ? "--doc is required" : "--db is required");
    if (!pathsGiven(a, {"signatures"}))
        return 2;
    unsigned long long doc = 0, file = 0, org = 0;
    if (!numberOption(a, "doc", "", 10, 0, INT_MAX, doc) || !numberOption(a, "file", "1", 10, 0, INT_MAX, file) ||
        !numberOption(a, "org", "0", 10, 0, INT_MAX, org))
        return 2;
    std::string list;
    if (a.has("signatures")) {
        std::ifstream in(a.get("signatures"), std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "printara: cannot read the signature list %s: %s\n", a.get("signatures").c_str(),
                         std::strerror(errno));
            return 1;
        }
        std::ostringstream s;
        s << in.rdbuf();
        list = s.str();
    }
    PrintSetup p = preparePrint(a);
    if (!p)
        return p.status;
    Api &api = p.api;
    Registry *db = p.db.get();
    std::string stored;
    if (!storedFileName(db, int(doc), int(file), int(org), stored)) {
        std::fprintf(stderr, "printara: document %llu has no file %llu (organisation %llu); nothing written\n", doc,
                     file, org);
        return 1;
    }
    if (!a.has("signatures"))
        list = signatures(db, int(doc), int(file), int(org));
    const std::string name = a.get("name", stored);
    const std::string organisation = a.get("organisation", shortOrganisation(db));
    const std::string version = a.get("version-text", "5.0");
    return printOnce(p, a, [&] {
        api.PrintOrvInfo(int32_t(doc), int32_t(file), int32_t(org), toCp1251(name).c_str(), toCp1251(list).c_str(),
                         toCp1251(organisation).c_str(), toCp1251(version).c_str());
    });
}

std::vector<DemoJob> demo(Api &api, Registry *db, int, const std::string &lang) {
    // The file with the most signatures, named with a path as a Windows host stores it.
    int id = 0, num = 0, org = 0;
    std::vector<std::vector<std::string>> rows;
    // The extra sort keys settle ties: between two files with four signatures each, the one with
    // the lower document number is used, then the lower file and organisation numbers.
    if (rowsOf(db,
               "select ftps_id, FTPS_num, ftps_org_num from ftp_signatures "
               "group by 1, 2, 3 order by count(*) desc, 1, 2, 3 limit 1",
               {}, rows) &&
        !rows.empty()) {
        id = std::atoi(rows[0][0].c_str());
        num = std::atoi(rows[0][1].c_str());
        org = std::atoi(rows[0][2].c_str());
    }
    std::string stored;
    // An id of 0 means no signature was found. Signatures may also belong to a file that has no
    // current version, and then there is no name to print, so no job is offered in either case.
    if (!id || !storedFileName(db, id, num, org, stored))
        return {};
    const std::string name = "C:\\Velmor\\Files\\" + stored;
    const std::string list = signatures(db, id, num, org);
    const std::string organisation = shortOrganisation(db);
    // Everything the call needs is copied into the closure apart from api, because the job runs
    // after this function and its locals are gone.
    return {{"OrvRep.pdf", lang, [&api, id, num, org, name, list, organisation] {
                 api.PrintOrvInfo(id, num, org, toCp1251(name).c_str(), toCp1251(list).c_str(),
                                  toCp1251(organisation).c_str(), toCp1251("5.0").c_str());
             }}};
}

// The defaults in these texts (file 1, organisation 0, version text 5.0) are written out again in
// cmdOrv, and the version text in demo as well; keep them in step.
const Registration reg({"orv",
                        "the signature information sheet of an attached file",
                        "--db REGISTRY --doc ID [options]",
                        "Prints the sheet on the digital signatures of the current version of a file attached\n"
                        "to document ID.",
                        withOutputOptions({
                            dbOption(),
                            {"doc", "ID", "the document the file is attached to"},
                            {"file", "NUM", "the file's number within the document (default 1)"},
                            {"org", "NUM", "its organisation number (default 0)"},
                            {"name", "FILENAME", "the file name printed, possibly with a path (default: as stored)"},
                            {"signatures", "FILE", "a signature list of your own (UTF-8 key=value lines L1= N1= D1=\n"
                                                   "S1= ...) instead of the signatures the registry keeps for the file"},
                            {"organisation", "NAME", "the organisation for the heading (default: the registry's short\n"
                                                     "name); equal to [Organisation] ShortName of Printara.ini, the\n"
                                                     "full name prints"},
                            {"version-text", "TEXT", "the host's version text in the footer (default \"5.0\")"},
                        }),
                        "When the document has no such file, this says so and writes nothing (exit status 1).",
                        cmdOrv,
                        "the signature information sheet",
                        {{"version", "version-text"}}},
                       demo);

} // namespace
