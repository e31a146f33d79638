// printara: the command-line host. It loads libPrintara.so with dlopen exactly
// as a records-office host does, opens a registry, registers the host's SQL
// function adt2str, and calls initdll, SetLang, one print export and freedll.
#include <dlfcn.h>
#include <iconv.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sample.h"

namespace fs = std::filesystem;

namespace {

struct Api {
    void *handle = nullptr;
    void (*SetLang)(const char *, const char *) = nullptr;
    uint8_t (*initdll)(uintptr_t, void *) = nullptr;
    void (*freedll)() = nullptr;
    void (*printcor_repU)(const char *, uint32_t) = nullptr;
    const char *(*PrintaraLastError)() = nullptr;
};

std::string exeDir() {
    std::error_code ec;
    auto p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : p.parent_path().string();
}

template <class F> void bind(Api &api, F &fn, const char *name) {
    fn = reinterpret_cast<F>(dlsym(api.handle, name));
    if (!fn) {
        std::fprintf(stderr, "printara: %s does not export %s\n", "the library", name);
        std::exit(2);
    }
}

Api load(const std::string &libPath) {
    Api api;
    api.handle = dlopen(libPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!api.handle) {
        std::fprintf(stderr, "printara: cannot load %s: %s\n", libPath.c_str(), dlerror());
        std::exit(2);
    }
    bind(api, api.SetLang, "SetLang");
    bind(api, api.initdll, "initdll");
    bind(api, api.freedll, "freedll");
    bind(api, api.printcor_repU, "printcor_repU");
    bind(api, api.PrintaraLastError, "PrintaraLastError");
    return api;
}

// The library speaks code page 1251; this host's terminal and files are UTF-8.
std::string toCp1251(const std::string &utf8) {
    iconv_t cd = iconv_open("CP1251//TRANSLIT", "UTF-8");
    if (cd == iconv_t(-1))
        return utf8;
    std::string out(utf8.size() * 2 + 4, '\0');
    char *in = const_cast<char *>(utf8.data());
    size_t inLeft = utf8.size(), outLeft = out.size();
    char *o = out.data();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1)) {
            if (errno == EILSEQ || errno == EINVAL) { *o++ = '?'; --outLeft; ++in; --inLeft; continue; }
            break;
        }
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

struct Args {
    std::map<std::string, std::string> opts;
    bool has(const std::string &k) const { return opts.count(k) != 0; }
    std::string get(const std::string &k, const std::string &def = {}) const {
        auto it = opts.find(k);
        return it == opts.end() ? def : it->second;
    }
};

bool parse(int argc, char **argv, int from, const std::vector<std::string> &flags, Args &a) {
    for (int i = from; i < argc; ++i) {
        std::string k = argv[i];
        if (k.rfind("--", 0) != 0) {
            std::fprintf(stderr, "printara: unexpected argument %s\n", k.c_str());
            return false;
        }
        k = k.substr(2);
        bool isFlag = false;
        for (auto &f : flags) isFlag |= (f == k);
        if (isFlag) { a.opts[k] = "1"; continue; }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "printara: --%s needs a value\n", k.c_str());
            return false;
        }
        a.opts[k] = argv[++i];
    }
    return true;
}

sqlite3 *openRegistry(const std::string &path, bool create) {
    sqlite3 *db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "printara: cannot open registry %s: %s\n", path.c_str(), db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    printara_sample_register_adt2str(db);
    return db;
}

// One cycle of the library around one print call; returns false when the call failed.
bool cycle(Api &api, sqlite3 *db, const std::string &lang, const std::function<void()> &print, uintptr_t window = 0) {
    api.initdll(window, db);
    bool ok = api.PrintaraLastError()[0] == '\0';
    if (ok) {
        api.SetLang(toCp1251(lang).c_str(), "default");
        print();
        ok = api.PrintaraLastError()[0] == '\0';
    }
    api.freedll();
    if (!ok)
        std::fprintf(stderr, "printara: the report failed\n");
    return ok;
}

void setDestination(const Args &a) {
    if (a.has("pdf")) {
        std::string f = fs::absolute(a.get("pdf")).string();
        setenv("PRINTARA_DESTINATION", ("file:" + f).c_str(), 1);
    } else if (a.has("printer")) {
        setenv("PRINTARA_DESTINATION", "printer", 1);
    }
}

const char *kUsage =
    "usage: printara [--lib LIB] COMMAND [options]\n"
    "Loads libPrintara.so and prints a report from a registry database.\n\n"
    "commands:\n"
    "  cor     the correspondent sheet (envelope) of a document\n"
    "  demo    build a sample registry and write every report as PDF\n"
    "  sample  write a new sample registry\n\n"
    "printara COMMAND --help tells the options of a command.\n";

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
    "              (decimal or 0x hex, e.g. from xwininfo)\n";

const char *kDemoHelp =
    "usage: printara demo [--out DIR] [--documents N] [--lang CODE]\n"
    "Builds a sample registry of N documents (default 300) in DIR (default demo-out) and\n"
    "writes every report this library prints to PDF files in DIR, listing where they are.\n";

const char *kSampleHelp =
    "usage: printara sample --db FILE [--documents N] [--seed S] [--force]\n"
    "Writes a new sample registry; an existing FILE is kept unless --force.\n";

int cmdCor(Api &api, const Args &a) {
    if (!a.has("db") || (a.has("doc") == a.has("sql"))) {
        std::fputs(kCorHelp, stderr);
        return 2;
    }
    sqlite3 *db = openRegistry(a.get("db"), false);
    if (!db)
        return 1;
    std::string sql = a.has("sql") ? a.get("sql") : pr::sample::correspondentQuery(std::atoi(a.get("doc").c_str())).toStdString();
    setDestination(a);
    uint32_t withComment = a.has("comment") ? 1 : 0;
    const uintptr_t window = uintptr_t(std::strtoull(a.get("window", "0").c_str(), nullptr, 0));
    bool ok = cycle(api, db, a.get("lang"), [&] { api.printcor_repU(toCp1251(sql).c_str(), withComment); }, window);
    sqlite3_close(db);
    if (ok && a.has("pdf"))
        std::printf("%s\n", fs::absolute(a.get("pdf")).c_str());
    return ok ? 0 : 1;
}

int cmdSample(const Args &a) {
    if (!a.has("db")) {
        std::fputs(kSampleHelp, stderr);
        return 2;
    }
    std::string path = a.get("db");
    if (fs::exists(path)) {
        if (!a.has("force")) {
            std::fprintf(stderr, "printara: %s exists; pass --force to replace it\n", path.c_str());
            return 1;
        }
        fs::remove(path);
    }
    sqlite3 *db = openRegistry(path, true);
    if (!db)
        return 1;
    pr::sample::createSchema(db);
    pr::sample::generate(db, std::atoi(a.get("documents", "300").c_str()),
                         uint32_t(std::strtoul(a.get("seed", "20261222").c_str(), nullptr, 10)));
    sqlite3_close(db);
    std::printf("%s\n", path.c_str());
    return 0;
}

int cmdDemo(Api &api, const Args &a) {
    fs::path out = fs::absolute(a.get("out", "demo-out"));
    fs::create_directories(out);
    fs::path reg = out / "registry.sqlite";
    fs::remove(reg);
    sqlite3 *db = openRegistry(reg.string(), true);
    if (!db)
        return 1;
    int n = std::atoi(a.get("documents", "300").c_str());
    pr::sample::createSchema(db);
    pr::sample::generate(db, n, 20261222);
    std::printf("sample registry: %s (%d documents)\n", reg.c_str(), n);

    struct Job { std::string file; std::string lang; std::function<void()> print; };
    std::vector<Job> jobs;
    for (int id : {1, 2, 3}) {
        std::string q = pr::sample::correspondentQuery(id).toStdString();
        jobs.push_back({"cor_repU-" + std::to_string(id) + ".pdf", a.get("lang", "bg"),
                        [&api, q, id] { api.printcor_repU(toCp1251(q).c_str(), id == 1 ? 1u : 0u); }});
    }
    {
        std::string q = pr::sample::correspondentQuery(1).toStdString();
        jobs.push_back({"cor_repU-1-en.pdf", "en", [&api, q] { api.printcor_repU(toCp1251(q).c_str(), 1u); }});
    }
    int failed = 0;
    for (auto &j : jobs) {
        fs::path f = out / j.file;
        setenv("PRINTARA_DESTINATION", ("file:" + f.string()).c_str(), 1);
        if (cycle(api, db, j.lang, j.print))
            std::printf("written: %s\n", f.c_str());
        else
            ++failed;
    }
    sqlite3_close(db);
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char **argv) {
    int i = 1;
    std::string lib = exeDir() + "/../lib/libPrintara.so";
    if (i + 1 < argc && std::strcmp(argv[i], "--lib") == 0) {
        lib = argv[i + 1];
        i += 2;
    }
    if (i >= argc || !std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
        std::fputs(kUsage, i >= argc ? stderr : stdout);
        return i >= argc ? 2 : 0;
    }
    std::string cmd = argv[i++];
    bool help = i < argc && (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h"));
    Args a;
    if (cmd == "cor") {
        if (help) { std::fputs(kCorHelp, stdout); return 0; }
        if (!parse(argc, argv, i, {"comment", "printer"}, a)) return 2;
        Api api = load(lib);
        return cmdCor(api, a);
    }
    if (cmd == "demo") {
        if (help) { std::fputs(kDemoHelp, stdout); return 0; }
        if (!parse(argc, argv, i, {}, a)) return 2;
        Api api = load(lib);
        return cmdDemo(api, a);
    }
    if (cmd == "sample") {
        if (help) { std::fputs(kSampleHelp, stdout); return 0; }
        if (!parse(argc, argv, i, {"force"}, a)) return 2;
        return cmdSample(a);
    }
    std::fprintf(stderr, "printara: unknown command %s\n\n%s", cmd.c_str(), kUsage);
    return 2;
}
