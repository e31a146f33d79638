// printara register / persons: the document register of a period with its
// statistics charts, and the statistics of one employee's resolutions.
#include <QDate>
#include <QString>
#include <climits>
#include <cstdio>
#include <functional>
#include <memory>

#include "host.h"
#include "sample.h"

using namespace host;

namespace {

// Passed to the library unconverted, which works because it holds only ASCII characters, the same
// bytes in UTF-8 and code page 1251.
const char *kVersion = "v. 1.0";

// The period options: both dates or their defaults, the whole registry.
bool period(const Args &a, QDate &from, QDate &to) {
    auto date = [&a](const char *k, QDate def, QDate &out) {
        if (!a.has(k)) {
            out = def;
            return true;
        }
        return dateOption(k, a.get(k), out);
    };
    if (!date("from", QDate(1900, 1, 1), from) || !date("to", QDate(9999, 12, 31), to))
        return false;
    // Checked after the defaults are filled in, so one comparison covers each combination. Equal
    // dates pass and select a single day.
    if (from > to) {
        std::fputs("printara: --from lies after --to\n", stderr);
        return false;
    }
    return true;
}

// The report texts below are the host's own, in the language of --lang.
std::string periodLine(Api &api, const std::string &lang, bool whole, QDate from, QDate to) {
    if (whole)
        return reportText(api, lang, "Период: целият регистър");
    return reportText(api, lang, "Период: ") + printedDate(from) + " - " + printedDate(to);
}
std::string statLabel(Api &api, const std::string &lang) { return reportText(api, lang, "Резолюции"); }
std::string registerTitle(Api &api, const std::string &lang) {
    return reportText(api, lang, "Регистър на документите");
}
std::string personsTitle(Api &api, const std::string &lang) { return reportText(api, lang, "Справка по служител"); }
std::string employeeLine(Api &api, const std::string &lang, const std::string &name) {
    return reportText(api, lang, "Служител: ") + name;
}

// Whether the host's own statistics query finds a row; one that does not run finds none.
bool anyRow(Registry *db, const std::string &sql) {
    std::string why;
    return probe(db, sql, why) == Finds::Rows;
}

// Holds everything one register print needs, in UTF-8, so it can be built now and printed later or
// more than once. The print method converts the strings on each call and changes nothing in the
// job, which lets demo closures share it.
struct RegisterJob {
    std::string stat, docs, res, line1, title, label;
    // Both are switches for leaving something out, so the zero defaults give the full report.
    uint32_t noResolutions = 0, noCharts = 0;
    void print(Api &api) const {
        // The converted temporaries last until the call returns. The parameters are mostly plain
        // strings, so their order is the only thing that tells the three queries and the captions
        // apart.
        api.printrep2_doc(toCp1251(stat).c_str(), toCp1251(docs).c_str(), toCp1251(res).c_str(),
                          toCp1251(line1).c_str(), nullptr, toCp1251(title).c_str(), kVersion,
                          toCp1251(label).c_str(), 0, noResolutions, noCharts);
    }
};

// Builds the statistics and document queries from the same two dates, so the charts and the
// register cover the same period. The resolutions query takes no dates. The two switches are not
// listed and keep their zero defaults.
RegisterJob registerJob(QDate from, QDate to, const std::string &line1, const std::string &title,
                        const std::string &label) {
    return {pr::sample::statisticsQuery(from, to).toStdString(), pr::sample::registerDocumentsQuery(from, to).toStdString(),
            pr::sample::registerResolutionsQuery().toStdString(), line1, title, label};
}

// The counterpart of RegisterJob for one employee: a single statistics query and two heading
// lines. All members are strings, so an initialiser in the wrong order would compile and print the
// texts in the wrong places.
struct PersonsJob {
    std::string stat, line1, line2, title, label;
    void print(Api &api) const {
        api.printpers_repU(toCp1251(stat).c_str(), toCp1251(line1).c_str(), toCp1251(line2).c_str(),
                           toCp1251(title).c_str(), kVersion, toCp1251(label).c_str(), 0);
    }
};

int cmdRegister(const Args &a) {
    if (!a.has("db"))
        return usageError(a, "--db is required");
    QDate from, to;
    if (!period(a, from, to))
        return 2;
    PrintSetup p = preparePrint(a);
    if (!p)
        return p.status;
    Api &api = p.api;
    const std::string lang = a.get("lang");
    RegisterJob job = registerJob(from, to, periodLine(api, lang, !a.has("from") && !a.has("to"), from, to),
                                  a.get("title", registerTitle(api, lang)), statLabel(api, lang));
    job.noResolutions = a.has("no-resolutions") ? 1 : 0;
    job.noCharts = a.has("no-charts") ? 1 : 0;
    // The library would say so in a message box; a command line says it here.
    if (!anyRow(p.db.get(), job.stat)) {
        std::fprintf(stderr, "printara: no document was registered in that period; nothing printed\n");
        return 1;
    }
    return printOnce(p, a, [&] { job.print(api); });
}

int cmdPersons(const Args &a) {
    if (!a.has("db") || !a.has("person"))
        return usageError(a, a.has("db") ? "--person is required" : "--db is required");
    QDate from, to;
    unsigned long long person = 0;
    if (!period(a, from, to) || !numberOption(a, "person", "", 10, 1, INT_MAX, person))
        return 2;
    PrintSetup p = preparePrint(a);
    if (!p)
        return p.status;
    Api &api = p.api;
    const std::string name = firstValue(p.db.get(), "select res_txt from resolutors_nom where res_id = ?", int(person));
    if (name.empty()) {
        std::fprintf(stderr, "printara: there is no employee %llu in the registry\n", person);
        return 1;
    }
    const std::string lang = a.get("lang");
    PersonsJob job{pr::sample::personStatisticsQuery(int(person), from, to).toStdString(), employeeLine(api, lang, name),
                   periodLine(api, lang, !a.has("from") && !a.has("to"), from, to),
                   a.get("title", personsTitle(api, lang)), statLabel(api, lang)};
    if (!anyRow(p.db.get(), job.stat)) {
        std::fprintf(stderr, "printara: %s has no resolution in that period; nothing printed\n", name.c_str());
        return 1;
    }
    return printOnce(p, a, [&] { job.print(api); });
}

// The statistics read the category titles that the last project to open
// loaded, in whatever language that was (the first report after loading sees
// the built-in ones). A demo job is a cycle of its own after other languages'
// jobs, so it prints twice: the second print, written over the first, has the
// titles of its own language, as a host's second statistics report of a
// session has.
std::function<void()> withOwnTitles(std::function<void()> print) {
    // The closure owns a copy of print, and with it the shared job that print holds, so the job
    // lives as long as the closure does.
    return [print] {
        print();
        print();
    };
}

// Offers three PDFs of the last month: the full register, the same without resolutions, and the
// full one in English. The registry is not looked at here, so unlike the command nothing checks
// beforehand that the month has documents.
std::vector<DemoJob> registerDemo(Api &api, Registry *, int, const std::string &lang) {
    const QDate today = pr::sample::defaultToday();
    // When the earlier month is shorter, Qt moves to its last day: one month before 31 March 2026
    // is 28 February 2026.
    const QDate from = today.addMonths(-1);
    // Only the captions depend on the language; the queries are the same for both. The shared
    // pointer lets the closures below keep the job after this function returns.
    auto jobIn = [&](const std::string &l) {
        return std::make_shared<RegisterJob>(registerJob(from, today, periodLine(api, l, false, from, today),
                                                         registerTitle(api, l), statLabel(api, l)));
    };
    auto job = jobIn(lang), en = jobIn("en");
    // This has to be a copy of the job itself, not of the pointer; otherwise setting the switch
    // would drop the resolutions from the full register as well.
    auto brief = std::make_shared<RegisterJob>(*job);
    brief->noResolutions = 1;
    return {{"rep2_doc.pdf", lang, withOwnTitles([&api, job] { job->print(api); })},
            {"rep2_doc-documents-only.pdf", lang, withOwnTitles([&api, brief] { brief->print(api); })},
            {"rep2_doc-en.pdf", "en", withOwnTitles([&api, en] { en->print(api); })}};
}

// Offers one job over the whole registry, or none when no resolution names an employee.
std::vector<DemoJob> personsDemo(Api &api, Registry *db, int, const std::string &lang) {
    // The employee with the most resolutions, so the charts have something to show.
    const std::string id = firstValue(db, "select res_pers from resols where res_pers is not null "
                                          "group by res_pers order by count(*) desc, res_pers limit 1");
    // Must come before std::stoi, which throws on an empty string.
    if (id.empty())
        return {};
    const int person = std::stoi(id);
    const std::string name = firstValue(db, "select res_txt from resolutors_nom where res_id = ?", person);
    // These are the same bounds that period uses as defaults, so the PDF matches the persons
    // command run without dates for this employee.
    auto job = std::make_shared<PersonsJob>(PersonsJob{
        pr::sample::personStatisticsQuery(person, QDate(1900, 1, 1), QDate(9999, 12, 31)).toStdString(),
        employeeLine(api, lang, name), periodLine(api, lang, true, {}, {}), personsTitle(api, lang),
        statLabel(api, lang)});
    return {{"pers_repU.pdf", lang, withOwnTitles([&api, job] { job->print(api); })}};
}

// This file registers two commands, each with its own demo function. The default title quoted here
// repeats the text in registerTitle.
const Registration regRegister({"register",
                                "the document register of a period, with its statistics charts",
                                "--db REGISTRY [--from YYYY-MM-DD] [--to YYYY-MM-DD] [options]",
                                "Prints the register of the documents registered from --from to --to (default: the\n"
                                "whole registry), each with its resolutions, followed by the document and resolution\n"
                                "charts of the same documents.",
                                withOutputOptions({
                                    dbOption(),
                                    {"from", "YYYY-MM-DD", "first registration day"},
                                    {"to", "YYYY-MM-DD", "last registration day"},
                                    {"no-resolutions", "", "the document blocks only"},
                                    {"no-charts", "", "no statistics and no charts"},
                                    {"title", "TEXT", "the report title (default \"Регистър на документите\")"},
                                }),
                                "When the period holds no document, this is said on standard error and nothing is\n"
                                "printed (exit status 1).",
                                cmdRegister,
                                "the document register"},
                               registerDemo);
// Registered separately from the register command, though both use the same period handling. The
// default title quoted here repeats the text in personsTitle, so change both together.
const Registration regPersons({"persons",
                               "the statistics charts of one employee's resolutions",
                               "--db REGISTRY --person ID [--from YYYY-MM-DD] [--to YYYY-MM-DD] [options]",
                               "Prints the document and resolution charts of the resolutions addressed to employee\n"
                               "ID (resolutors_nom.res_id) on documents registered from --from to --to (default: the\n"
                               "whole registry).",
                               withOutputOptions({
                                   dbOption(),
                                   {"person", "ID", "the employee"},
                                   {"from", "YYYY-MM-DD", "first registration day"},
                                   {"to", "YYYY-MM-DD", "last registration day"},
                                   {"title", "TEXT", "the report title (default \"Справка по служител\")"},
                               }),
                               "When the selection holds nothing, this is said on standard error and nothing is\n"
                               "printed (exit status 1).",
                               cmdPersons,
                               "the employee's statistics"},
                              personsDemo);

} // namespace
