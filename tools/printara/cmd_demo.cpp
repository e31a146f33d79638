// printara demo: a sample registry and every report written as PDF.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "host.h"
#include "sample.h"

namespace fs = std::filesystem;
using namespace host;

namespace {

int cmdDemo(const Args &a) {
    if (!pathsGiven(a, {"out"}))
        return 2;
    unsigned long long documents = 0;
    if (!numberOption(a, "documents", "300", 10, 0, 10000000, documents))
        return 2;
    int n = int(documents);
    const std::string given = a.get("out", "demo-out");
    fs::path out = fs::absolute(given);
    if (std::error_code ec; !fs::create_directories(out, ec) && ec) {
        std::fprintf(stderr, "printara: cannot make the folder %s: %s\n", given.c_str(), ec.message().c_str());
        return 1;
    }
    Api api = load(libPath);
    Db db;
    if (registryOnServer) {
        // A registry on a server is printed as it is (printara sample --pg or --odbc fills one).
        db.reset(openRegistry(a.get("db"), false));
        if (!db)
            return 1;
        n = int(firstNumber(db.get(), "select count(*) from documents"));
        std::printf("registry: %s (%d documents)\n", a.get("db").c_str(), n);
    } else {
        fs::path reg = out / "registry.sqlite";
        std::error_code ec;
        if (fs::exists(fs::symlink_status(reg, ec)) && !fs::is_regular_file(fs::symlink_status(reg, ec))) {
            std::fprintf(stderr, "printara: %s is not a regular file; not replacing it\n", reg.c_str());
            return 1;
        }
        fs::remove(reg);
        db.reset(openRegistry(reg.string(), true));
        if (!db)
            return 1;
        try {
            pr::sample::createSchema(db->lite);
            pr::sample::generate(db->lite, n, 20261222);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "printara: cannot write the registry %s: %s\n", reg.c_str(), e.what());
            return 1;
        }
        std::printf("sample registry: %s (%d documents)\n", reg.c_str(), n);
    }

    std::vector<DemoJob> jobs;
    for (const DemoJobs &add : demoJobs())
        for (DemoJob &j : add(api, db.get(), n, a.get("lang", "bg")))
            jobs.push_back(std::move(j));
    std::stable_sort(jobs.begin(), jobs.end(), [](const DemoJob &x, const DemoJob &y) { return x.file < y.file; });
    int failed = 0;
    for (auto &j : jobs) {
        fs::path f = out / j.file;
        sendToFile(api, f.string());
        if (cycle(api, db.get(), j.lang, j.print, 0, "the report " + j.file))
            std::printf("written: %s\n", f.c_str());
        else
            ++failed;
    }
    return failed ? 1 : 0;
}

const Registration reg({"demo",
                        "build a sample registry and write every report as PDF",
                        "[options]",
                        "Builds a sample registry in DIR and writes every report this library prints to PDF\n"
                        "files in DIR, listing where they are.",
                        {
                            {"out", "DIR", "the folder to write into (default demo-out)"},
                            {"documents", "N", "how many documents the registry holds (default 300)"},
                            {"pg", "CONNINFO", "print from this registry on PostgreSQL instead of building one\n"
                                               "(printara sample --pg fills it)"},
                            {"odbc", "CONNSTR", "print from this registry through ODBC instead of building one\n"
                                                "(printara sample --odbc fills it)"},
                            {"lang", "CODE", "language of the captions (default bg; some reports are written in\n"
                                             "English as well)"},
                        },
                        "",
                        cmdDemo});

} // namespace
