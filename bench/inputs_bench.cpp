// inputs_bench: every text argument of every export from 256 KB to 1 MB,
// through the real module as a host calls it, against a small sample registry.
//
// A host may pass any text: each call must take time and memory linear in its
// length (a budget per MB of argument) and a message about it must quote only
// its start. Texts are printable captions (words, and one unbroken word, the
// hardest case for line breaking), query texts with a long comment, id lists,
// signature lines; SetLang's codes are followed by a print, since a bad code
// once slowed every later print.
//
//   inputs_bench [--budget SECONDS_PER_MB] [--memory MB_PER_MB] [--only EXPORT[ ARG]] [--sizes KB,KB,...]
//   (defaults: 2 s and 50 MB per MB; sizes 256,512,1024)
//
// Memory is the call's peak resident size above what the process held before
// it (the kernel's high-water mark, reset before each call). One line per
// argument: "EXPORT ARG: 1024 KB X s Y MB, 512 KB ..., message N chars"; the
// last line is "inputs: worst N s/MB, M MB/MB" (the budget on the line before),
// taken at the largest size. Exits 1 when an argument is over a budget or a
// message quotes more than it may.
#include <dlfcn.h>
#include <malloc.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QFileInfo>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host_exports.h"
#include "platform/catalog/catalog.h"
#include "sample.h"

namespace {

// `unit` (code page 1251) repeated to `size` bytes, the rest `pad`.
std::string filled(const QString &unit, size_t size, char pad = 'x') {
    // Converted before measuring, so sizes count code page bytes, one for each Cyrillic letter,
    // where UTF-8 would take two. The unit must not be empty: the loop below would append nothing
    // and not end.
    const QByteArray u = pr::catalog::toCp1251(unit);
    std::string s;
    s.reserve(size);
    while (s.size() + size_t(u.size()) <= size)
        s.append(u.constData(), size_t(u.size()));
    // Only whole units were added, so the gap is shorter than one unit and the result is exactly
    // `size` bytes.
    s.append(size - s.size(), pad);
    return s;
}

// A query of the host's with a comment making it `size` bytes long.
std::string padded(const QString &sql, size_t size) {
    std::string s = pr::catalog::toCp1251(sql).toStdString() + " /* ";
    // Leaves room for the closing 3 bytes: a 100-byte query is 104 with the opener, so 1000 asks
    // for 893 of filler, and 104 + 893 + 3 = 1000. The comparison keeps the unsigned subtraction
    // from wrapping; a query already too long gets an empty comment and ends up over `size`.
    s += filled(QStringLiteral("бележка "), size > s.size() + 3 ? size - s.size() - 3 : 0);
    return s + " */";
}

// One word without a blank: no line break but between characters.
std::string unbroken(size_t size) { return filled(QStringLiteral("РегистърНаДокументите"), size); }

// The last byte is a number, so the list does not end in a comma. At 1 MB, 116508 units of 9 bytes
// make 1048572, 3 spaces fill up to 1048575, and the "1" completes it. `size` must be at least 1.
std::string idList(size_t size) { return filled(QStringLiteral("1, 2, 3, "), size - 1, ' ') + "1"; }

// Every id another one: a registry of that many documents would print them all.
std::string distinctIds(size_t size) {
    std::string s;
    s.reserve(size + 16);
    for (int id = 1; s.size() < size; ++id)
        s += std::to_string(id) + ", ";
    s.resize(size - 1);
    return s + "1";
}

// Builds numbered blocks of four lines, L, N, D and S, counting from 1 without gaps. The size is
// tested before a block is added, so the text ends on a whole block and may run over by part of
// one: blocks 1 to 9 take 50 bytes each, so a size of 120 gives 150.
std::string signatures(size_t size) {
    std::string s;
    for (int n = 1; s.size() < size; ++n)
        s += "L" + std::to_string(n) + "=1\r\nN" + std::to_string(n) + "=" +
             pr::catalog::toCp1251(QStringLiteral("Иван Петров")).toStdString() + "\r\nD" + std::to_string(n) +
             "=14.03.2026 09:30\r\nS" + std::to_string(n) + "=OK\r\n";
    return s;
}

// An employee to whom some resolution is addressed.
int firstPerson(sqlite3 *db) {
    sqlite3_stmt *st = nullptr;
    // Stays 1 when the query fails or finds no row, so the caller still gets a number to build its
    // query with.
    int id = 1;
    if (sqlite3_prepare_v2(db, "select res_pers from resols where res_pers is not null limit 1", -1, &st, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        id = sqlite3_column_int(st, 0);
    // Reached on each path; finalizing a null statement, as after a failed prepare, does nothing.
    sqlite3_finalize(st);
    return id;
}

// A kilobyte figure of /proc/self/status ("VmRSS", "VmHWM").
long statusKb(const char *field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return -1;
}

// The high-water mark starts again from the present resident size.
bool resetPeak() {
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
    f.close();
    return bool(f);
}

// One row of the table in main: `make` builds the text under test and `call` puts it in one
// parameter of the export, with short or working values in the others, so a slow run points at
// that parameter.
struct Case {
    const char *exportName;
    const char *arg;
    std::function<std::string(size_t)> make; // the argument at a size
    // The pointer is good only during the call: the string behind it belongs to one pass of the
    // measuring loop.
    std::function<void(const char *)> call;
};

} // namespace

int main(int argc, char **argv) {
    // No application object: the module makes its own, as for a host without Qt.
    double budget = 2.0, memoryBudget = 50.0;
    QByteArray only;
    std::vector<size_t> sizes = {256 * 1024, 512 * 1024, 1024 * 1024};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--budget"))
            budget = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--memory"))
            memoryBudget = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--only"))
            only = argv[i + 1];
        else if (!std::strcmp(argv[i], "--sizes")) {
            sizes.clear();
            for (const QByteArray &kb : QByteArray(argv[i + 1]).split(','))
                sizes.push_back(size_t(kb.toULong()) * 1024);
        }
    }
    std::sort(sizes.begin(), sizes.end());
    if (sizes.empty() || sizes.front() == 0) {
        std::fprintf(stderr, "inputs_bench: --sizes wants kilobytes such as 256,1024\n");
        return 2;
    }
    if (!resetPeak() || statusKb("VmHWM") < 0) {
        std::fprintf(stderr, "inputs_bench: the peak resident size cannot be read or reset (/proc/self)\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString lib = moduleBesideBench();
    Exports x(lib);
    sqlite3 *db = nullptr;
    sqlite3_open(dir.filePath("registry.sqlite").toUtf8().constData(), &db);
    pr::sample::createSchema(db);
    pr::sample::generate(db, 30);
    printara_sample_register_adt2str(db);
    const QString pdf = dir.filePath("out.pdf");
    qputenv("PRINTARA_DESTINATION", ("file:" + pdf).toUtf8());
    if (x.initdll(0, db) != 1) {
        std::fprintf(stderr, "inputs_bench: initdll: %s\n", x.lastError());
        return 1;
    }
    x.SetLang("bg", "default");

    const QDate from(2000, 1, 1), to(2100, 1, 1);
    const std::string stat = pr::catalog::toCp1251(pr::sample::statisticsQuery(from, to)).toStdString();
    const std::string docs = pr::catalog::toCp1251(pr::sample::registerDocumentsQuery(from, to)).toStdString();
    const std::string res = pr::catalog::toCp1251(pr::sample::registerResolutionsQuery()).toStdString();
    const std::string pers = pr::catalog::toCp1251(pr::sample::personStatisticsQuery(firstPerson(db), from, to)).toStdString();
    const std::string cor = pr::catalog::toCp1251(pr::sample::correspondentQuery(1)).toStdString();
    const std::string intdoc = pr::catalog::toCp1251(pr::sample::internalDocumentsQuery(from, to)).toStdString();
    const QDate day = pr::sample::defaultToday();
    const std::string daily = pr::catalog::toCp1251(pr::sample::dailyQuery(day)).toStdString();
    const std::string daily2 = pr::catalog::toCp1251(pr::sample::dailyResolutionsQuery(day)).toStdString();
    const std::string sigs = pr::sample::signatureList(db, 1, 1, 1).isEmpty() ? std::string("L1=1\r\nN1=A\r\n")
                             : pr::catalog::toCp1251(pr::sample::signatureList(db, 1, 1, 1)).toStdString();
    const auto text = [](size_t n) { return filled(QStringLiteral("Регистър на документите "), n); };
    const auto sql = [](const std::string &q) {
        return [q](size_t n) { return padded(pr::catalog::fromCp1251(q.c_str()), n); };
    };
    const char *ok = "1.0";
    std::vector<Case> cases = {
        {"SetLang", "language", text, [&](const char *a) { x.SetLang(a, "default"); x.printcor_repU(cor.c_str(), 1); }},
        {"SetLang", "domain", text, [&](const char *a) { x.SetLang("bg", a); x.printcor_repU(cor.c_str(), 1); }},
        {"printcor_repU", "sql", sql(cor), [&](const char *a) { x.printcor_repU(a, 1); }},
        {"printregcart", "ids", idList, [&](const char *a) { x.printregcart(a, "", "", ok, "", 1, 0); }},
        {"printregcart", "caption", text, [&](const char *a) { x.printregcart("1,2", a, "", ok, "", 1, 0); }},
        {"printregcart", "word", text, [&](const char *a) { x.printregcart("1,2", "", a, ok, "", 1, 0); }},
        {"printregcart", "version", text, [&](const char *a) { x.printregcart("1,2", "", "", a, "", 3, 0); }},
        {"printregcart", "organisation", text, [&](const char *a) { x.printregcart("1,2", "", "", ok, a, 2, 0); }},
        {"printKRegK_U", "ids", idList, [&](const char *a) { x.printKRegK_U(a, "", "", ok); }},
        {"printKRegK_U", "caption", text, [&](const char *a) { x.printKRegK_U("1,2", a, "", ok); }},
        {"printKRegK_U", "word", text, [&](const char *a) { x.printKRegK_U("1,2", "", a, ok); }},
        {"printKRegK_U", "version", text, [&](const char *a) { x.printKRegK_U("1,2", "", "", a); }},
        {"printRegCart_U", "ids", idList, [&](const char *a) { x.printRegCart_U(a, ok, ""); }},
        {"printRegCart_U", "version", text, [&](const char *a) { x.printRegCart_U("1,2", a, ""); }},
        {"printRegCart_U", "organisation", text, [&](const char *a) { x.printRegCart_U("1,2", ok, a); }},
        {"printPRegCart_U", "ids", idList, [&](const char *a) { x.printPRegCart_U(a, ok, ""); }},
        {"printPRegCart_U", "version", text, [&](const char *a) { x.printPRegCart_U("1,2", a, ""); }},
        {"printPRegCart_U", "organisation", text, [&](const char *a) { x.printPRegCart_U("1,2", ok, a); }},
        {"printrd_unit", "version", text, [&](const char *a) { x.printrd_unit(a, "", 0, 1, 1); }},
        {"printrd_unit", "title", text, [&](const char *a) { x.printrd_unit(ok, a, 0, 1, 1); }},
        {"printrep2_doc", "statisticsSql", sql(stat),
         [&](const char *a) { x.printrep2_doc(a, docs.c_str(), res.c_str(), "", "", "", ok, "", 0, 0, 0); }},
        {"printrep2_doc", "documentsSql", sql(docs),
         [&](const char *a) { x.printrep2_doc(stat.c_str(), a, res.c_str(), "", "", "", ok, "", 0, 0, 0); }},
        {"printrep2_doc", "resolutionsSql", sql(res),
         [&](const char *a) { x.printrep2_doc(stat.c_str(), docs.c_str(), a, "", "", "", ok, "", 0, 0, 0); }},
        {"printrep2_doc", "text4", text,
         [&](const char *a) { x.printrep2_doc(stat.c_str(), docs.c_str(), res.c_str(), a, "", "", ok, "", 0, 0, 0); }},
        {"printrep2_doc", "text5", text,
         [&](const char *a) { x.printrep2_doc(stat.c_str(), docs.c_str(), res.c_str(), "", a, "", ok, "", 0, 0, 0); }},
        {"printrep2_doc", "text6", text,
         [&](const char *a) { x.printrep2_doc(stat.c_str(), docs.c_str(), res.c_str(), "", "", a, ok, "", 0, 0, 0); }},
        {"printrep2_doc", "text7", text,
         [&](const char *a) { x.printrep2_doc(stat.c_str(), docs.c_str(), res.c_str(), "", "", "", a, "", 0, 0, 0); }},
        {"printrep2_doc", "text8", text,
         [&](const char *a) { x.printrep2_doc(stat.c_str(), docs.c_str(), res.c_str(), "", "", "", ok, a, 0, 0, 0); }},
        {"printpers_repU", "statisticsSql", sql(pers), [&](const char *a) { x.printpers_repU(a, "", "", "", ok, "", 0); }},
        {"printpers_repU", "text2", text, [&](const char *a) { x.printpers_repU(pers.c_str(), a, "", "", ok, "", 0); }},
        {"printpers_repU", "text3", text, [&](const char *a) { x.printpers_repU(pers.c_str(), "", a, "", ok, "", 0); }},
        {"printpers_repU", "text4", text, [&](const char *a) { x.printpers_repU(pers.c_str(), "", "", a, ok, "", 0); }},
        {"printpers_repU", "text5", text, [&](const char *a) { x.printpers_repU(pers.c_str(), "", "", "", a, "", 0); }},
        {"printpers_repU", "text6", text, [&](const char *a) { x.printpers_repU(pers.c_str(), "", "", "", ok, a, 0); }},
        {"printDayrep_U", "documentsSql", sql(daily), [&](const char *a) { x.printDayrep_U(a, daily2.c_str(), "", ""); }},
        {"printDayrep_U", "secondSql", sql(daily2), [&](const char *a) { x.printDayrep_U(daily.c_str(), a, "", ""); }},
        {"printDayrep_U", "header1", text, [&](const char *a) { x.printDayrep_U(daily.c_str(), daily2.c_str(), a, ""); }},
        {"printDayrep_U", "header2", text, [&](const char *a) { x.printDayrep_U(daily.c_str(), daily2.c_str(), "", a); }},
        {"printIntDocRep", "sql", sql(intdoc), [&](const char *a) { x.printIntDocRep(a, "", ""); }},
        {"printIntDocRep", "header1", text, [&](const char *a) { x.printIntDocRep(intdoc.c_str(), a, ""); }},
        {"printIntDocRep", "header2", text, [&](const char *a) { x.printIntDocRep(intdoc.c_str(), "", a); }},
        {"PrintOrvInfo", "fileName", text, [&](const char *a) { x.PrintOrvInfo(1, 1, 1, a, sigs.c_str(), "", ok); }},
        {"PrintOrvInfo", "signatureList", signatures, [&](const char *a) { x.PrintOrvInfo(1, 1, 1, "f.pdf", a, "", ok); }},
        {"PrintOrvInfo", "orgShortName", text, [&](const char *a) { x.PrintOrvInfo(1, 1, 1, "f.pdf", sigs.c_str(), a, ok); }},
        {"PrintOrvInfo", "version", text, [&](const char *a) { x.PrintOrvInfo(1, 1, 1, "f.pdf", sigs.c_str(), "", a); }},
    };

    // A message quotes at most 200 characters of a text; the rest of it is words.
    constexpr size_t kMessageMax = 2000;
    double worstSeconds = 0, worstMemory = 0;
    bool failed = false;
    const auto run = [&](const Case &c, const char *form, const std::function<std::string(size_t)> &make) {
        if (!only.isEmpty() && only != c.exportName && only != QByteArray(c.exportName) + ' ' + c.arg)
            return;
        std::string figures;
        size_t message = 0;
        double seconds = 0, megabytes = 0;
        for (const size_t size : sizes) {
            std::string arg = make(size);
            // Freed pages go back first: memory an earlier call left to the
            // allocator would otherwise hide what this one takes.
            ::malloc_trim(0);
            resetPeak();
            const long before = statusKb("VmRSS");
            QElapsedTimer t;
            t.start();
            c.call(arg.c_str());
            seconds = t.nsecsElapsed() / 1e9;
            megabytes = std::max(0L, statusKb("VmHWM") - before) / 1024.0;
            message = std::max(message, std::strlen(x.lastError()));
            char part[96];
            std::snprintf(part, sizeof part, "%s%zu KB %.3f s %.1f MB", figures.empty() ? "" : ", ", size / 1024,
                          seconds, megabytes);
            figures += part;
        }
        x.SetLang("bg", "default");
        const double mb = sizes.back() / 1048576.0;
        const double perMb = seconds / mb, memoryPerMb = megabytes / mb;
        worstSeconds = std::max(worstSeconds, perMb);
        worstMemory = std::max(worstMemory, memoryPerMb);
        const bool over = perMb > budget || memoryPerMb > memoryBudget || message > kMessageMax;
        failed |= over;
        std::printf("%s %s%s: %s, message %zu chars%s\n", c.exportName, c.arg, form, figures.c_str(), message,
                    over ? "  OVER" : "");
        std::fflush(stdout);
    };
    for (const Case &c : cases) {
        run(c, "", c.make);
        // A caption is also tried as one word that fills every line it wraps to.
        if (c.make.target<decltype(text)>())
            run(c, " (unbroken)", unbroken);
        if (c.make.target<decltype(&idList)>() && *c.make.target<decltype(&idList)>() == &idList)
            run(c, " (distinct)", distinctIds);
    }
    x.freedll();
    sqlite3_close(db);
    std::printf("budget: %.3f s/MB, %.1f MB/MB\n", budget, memoryBudget);
    std::printf("inputs: worst %.3f s/MB, %.1f MB/MB\n", worstSeconds, worstMemory);
    return failed ? 1 : 0;
}
