#include "demo_documents.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "host.h"
#include "platform/output/sink.h"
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

    // Every laid-out document comes here instead of going on.
    struct Collect : report::output::Sink {
        std::function<void(const report::Document &)> into;
        bool take(const report::Document &d) override {
            into(d);
            return true;
        }
        ~Collect() override { unsetenv("PRINTARA_DESTINATION"); }
    } collect;
    for (host::DemoJob &j : jobs) {
        int delivered = 0;
        collect.into = [&](const report::Document &d) {
            ++delivered;
            take(j.file, d);
        };
        // A destination that needs no screen; the sink takes the document before it is written.
        setenv("PRINTARA_DESTINATION", "file:/dev/null", 1);
        if (!host::cycle(api, db.get(), j.lang, j.print) || !delivered)
            throw std::runtime_error("the demo report " + j.file + " failed: " + api.PrintaraLastError());
    }
}

} // namespace pr::demo
