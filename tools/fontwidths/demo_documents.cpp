#include "demo_documents.h"

#include <algorithm>
#include <stdexcept>

#include "host.h"
#include "platform/output/output.h"
#include "sample.h"

namespace pr::demo {

void forEachDemoDocument(const std::function<void(const std::string &, const report::Document &)> &take,
                         int documents, const std::string &lang) {
    sqlite3 *raw = nullptr;
    if (sqlite3_open(":memory:", &raw) != SQLITE_OK)
        throw std::runtime_error("cannot open an in-memory registry");
    host::Db db(new host::Registry);
    db->lite = raw;
    printara_sample_register_adt2str(raw);
    sample::createSchema(raw);
    sample::generate(raw, documents, 20261222);

    // The exports of this process (linked in, and exported by an executable
    // built with ENABLE_EXPORTS), bound as the host binds those of the module.
    host::Api api = host::load("");
    std::vector<host::DemoJob> jobs;
    for (const host::DemoJobs &add : host::demoJobs())
        for (host::DemoJob &j : add(api, db.get(), documents, lang))
            jobs.push_back(std::move(j));
    std::stable_sort(jobs.begin(), jobs.end(),
                     [](const host::DemoJob &x, const host::DemoJob &y) { return x.file < y.file; });

    auto &hook = report::output::deliverHook;
    struct Unhook {
        ~Unhook() {
            report::output::deliverHook = nullptr;
            unsetenv("PRINTARA_DESTINATION");
        }
    } unhook;
    for (host::DemoJob &j : jobs) {
        int delivered = 0;
        hook = [&](const report::Document &d) {
            ++delivered;
            take(j.file, d);
            return true;
        };
        // A destination that needs no screen; the hook takes the document before it is written.
        setenv("PRINTARA_DESTINATION", "file:/dev/null", 1);
        if (!host::cycle(api, db.get(), j.lang, j.print) || !delivered)
            throw std::runtime_error("the demo report " + j.file + " failed: " + api.PrintaraLastError());
    }
}

} // namespace pr::demo
