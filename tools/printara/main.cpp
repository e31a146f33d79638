// printara: the command-line host. It loads libPrintara.so with dlopen exactly
// as a records-office host does, opens a registry, registers the host's SQL
// function adt2str, and calls initdll, SetLang, one print export and freedll.
#include <dlfcn.h>
#include <iconv.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QString>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "sample.h"

namespace fs = std::filesystem;

namespace {

// The library this host loads: beside the binary unless --lib names another.
std::string libPath;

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

// The options one command knows: those that take a value and the flags.
struct Command {
    const char *help;
    std::set<std::string> values;
    std::set<std::string> flags;
};

enum class Parsed { Ok, Help, Bad };

bool isHelp(const std::string &s) { return s == "--help" || s == "-h"; }

// Reads the options after the command. --help anywhere asks for help, except
// as the value of an option: a value is taken verbatim (a query may well begin
// with "--"). The first fault is reported unless help was asked for.
Parsed parse(int argc, char **argv, int from, const Command &cmd, Args &a) {
    std::string fault;
    bool usageToo = false;
    auto fail = [&](std::string msg, bool withUsage) {
        if (fault.empty()) { fault = std::move(msg); usageToo = withUsage; }
    };
    for (int i = from; i < argc; ++i) {
        const std::string arg = argv[i];
        if (isHelp(arg))
            return Parsed::Help;
        if (arg.size() <= 2 || arg.rfind("--", 0) != 0) {
            if (arg.size() > 1 && arg[0] == '-')
                fail("unknown option " + arg, true);
            else
                fail("unexpected argument " + arg, true);
            continue;
        }
        const size_t eq = arg.find('=');
        const std::string k = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        if (cmd.flags.count(k)) {
            if (eq != std::string::npos)
                fail("--" + k + " takes no value", true);
            else
                a.opts[k] = "1";
        } else if (cmd.values.count(k)) {
            if (eq != std::string::npos)
                a.opts[k] = arg.substr(eq + 1);
            else if (i + 1 < argc)
                a.opts[k] = argv[++i];
            else
                fail("--" + k + " needs a value", false);
        } else {
            fail("unknown option --" + k, true);
        }
    }
    if (fault.empty())
        return Parsed::Ok;
    std::fprintf(stderr, "printara: %s\n", fault.c_str());
    if (usageToo)
        std::fputs(cmd.help, stderr);
    return Parsed::Bad;
}

// A whole number in [lo, hi], all of the text consumed: atoi would turn "abc"
// into 0 and strtoull would wrap "-5" around.
bool parseNumber(const std::string &s, int base, unsigned long long lo, unsigned long long hi,
                 unsigned long long &out) {
    if (s.empty() || !std::isdigit(static_cast<unsigned char>(s[0])))
        return false;
    errno = 0;
    char *end = nullptr;
    const unsigned long long v = std::strtoull(s.c_str(), &end, base);
    if (errno == ERANGE || *end != '\0' || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// Reads option k as a number; reports the fault and returns false when it is not one.
bool numberOption(const Args &a, const std::string &k, const std::string &def, int base,
                  unsigned long long lo, unsigned long long hi, unsigned long long &out) {
    const std::string text = a.get(k, def);
    if (parseNumber(text, base, lo, hi, out))
        return true;
    std::fprintf(stderr, "printara: --%s takes a whole number from %llu to %llu%s, not \"%s\"\n", k.c_str(), lo, hi,
                 base == 0 ? " (decimal or 0x hex)" : "", text.c_str());
    return false;
}

// Options naming a file or folder: an empty name would quietly mean something else
// (SQLite opens a temporary database for "").
bool pathsGiven(const Args &a, std::initializer_list<const char *> keys) {
    for (const char *k : keys) {
        if (a.has(k) && a.get(k).empty()) {
            std::fprintf(stderr, "printara: --%s needs a file name\n", k);
            return false;
        }
    }
    return true;
}

struct DbCloser {
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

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
    "printara COMMAND --help tells the options of a command. An option's value follows\n"
    "it as the next argument or as --option=VALUE.\n";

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
    "              (decimal or 0x hex, e.g. from xwininfo)\n"
    "--pdf and --printer exclude each other; with neither, the preview is shown.\n";

const char *kDemoHelp =
    "usage: printara demo [--out DIR] [--documents N] [--lang CODE]\n"
    "Builds a sample registry of N documents (default 300) in DIR (default demo-out) and\n"
    "writes every report this library prints to PDF files in DIR, listing where they are.\n";

const char *kSampleHelp =
    "usage: printara sample --db FILE [--documents N] [--seed S] [--force]\n"
    "Writes a new sample registry of N documents (default 300) from seed S (default\n"
    "20261222); an existing FILE is kept unless --force, which replaces only a regular file.\n";

int cmdCor(const Args &a) {
    if (!a.has("db") || (a.has("doc") == a.has("sql"))) {
        std::fputs(a.has("db") ? "printara: give either --doc or --sql\n" : "printara: --db is required\n", stderr);
        std::fputs(kCorHelp, stderr);
        return 2;
    }
    if (a.has("pdf") && a.has("printer")) {
        std::fputs("printara: --pdf and --printer exclude each other\n", stderr);
        std::fputs(kCorHelp, stderr);
        return 2;
    }
    if (!pathsGiven(a, {"db", "pdf"}))
        return 2;
    unsigned long long doc = 0, window = 0;
    if (a.has("doc") && !numberOption(a, "doc", "", 10, 1, INT_MAX, doc))
        return 2;
    if (!numberOption(a, "window", "0", 0, 0, UINTPTR_MAX, window))
        return 2;
    Api api = load(libPath);
    Db db(openRegistry(a.get("db"), false));
    if (!db)
        return 1;
    std::string sql = a.has("sql") ? a.get("sql") : pr::sample::correspondentQuery(int(doc)).toStdString();
    setDestination(a);
    uint32_t withComment = a.has("comment") ? 1 : 0;
    bool ok = cycle(api, db.get(), a.get("lang"), [&] { api.printcor_repU(toCp1251(sql).c_str(), withComment); },
                    uintptr_t(window));
    db.reset();
    if (ok && a.has("pdf"))
        std::printf("%s\n", fs::absolute(a.get("pdf")).c_str());
    return ok ? 0 : 1;
}

int cmdSample(const Args &a) {
    if (!a.has("db")) {
        std::fputs("printara: --db is required\n", stderr);
        std::fputs(kSampleHelp, stderr);
        return 2;
    }
    if (!pathsGiven(a, {"db"}))
        return 2;
    unsigned long long documents = 0, seed = 0;
    if (!numberOption(a, "documents", "300", 10, 0, 10000000, documents) ||
        !numberOption(a, "seed", "20261222", 10, 0, UINT32_MAX, seed))
        return 2;
    const std::string path = a.get("db");
    const bool force = a.has("force");
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) {
        if (!force) {
            std::fprintf(stderr, "printara: %s exists; pass --force to replace it\n", path.c_str());
            return 1;
        }
        // Follows a link: a link to a registry file may be replaced, a folder never.
        if (!fs::is_regular_file(fs::status(path, ec))) {
            std::fprintf(stderr, "printara: %s is not a regular file; --force replaces only a file\n", path.c_str());
            return 1;
        }
    }
    // Written aside and moved into place once complete, so that a failure
    // neither leaves half a registry nor loses the one it was to replace.
    const std::string temp = path + ".part-" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    try {
        Db db(openRegistry(temp, true));
        if (!db)
            return 1;
        pr::sample::createSchema(db.get());
        pr::sample::generate(db.get(), int(documents), uint32_t(seed));
        if (sqlite3_close(db.get()) != SQLITE_OK)
            throw std::runtime_error("closing " + temp + ": " + sqlite3_errmsg(db.get()));
        db.release();
        if (force) {
            if (std::rename(temp.c_str(), path.c_str()) != 0)
                throw std::runtime_error("cannot move the registry to " + path + ": " + std::strerror(errno));
        } else {
            // link() fails when the file appeared meanwhile: never overwrite without --force.
            if (::link(temp.c_str(), path.c_str()) != 0)
                throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
            ::unlink(temp.c_str());
        }
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}

int cmdDemo(const Args &a) {
    if (!pathsGiven(a, {"out"}))
        return 2;
    unsigned long long documents = 0;
    if (!numberOption(a, "documents", "300", 10, 0, 10000000, documents))
        return 2;
    const int n = int(documents);
    fs::path out = fs::absolute(a.get("out", "demo-out"));
    fs::create_directories(out);
    fs::path reg = out / "registry.sqlite";
    std::error_code ec;
    if (fs::exists(fs::symlink_status(reg, ec)) && !fs::is_regular_file(fs::symlink_status(reg, ec))) {
        std::fprintf(stderr, "printara: %s is not a regular file; not replacing it\n", reg.c_str());
        return 1;
    }
    fs::remove(reg);
    Api api = load(libPath);
    Db db(openRegistry(reg.string(), true));
    if (!db)
        return 1;
    pr::sample::createSchema(db.get());
    pr::sample::generate(db.get(), n, 20261222);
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
        if (cycle(api, db.get(), j.lang, j.print))
            std::printf("written: %s\n", f.c_str());
        else
            ++failed;
    }
    return failed ? 1 : 0;
}

const std::map<std::string, Command> &commands() {
    static const std::map<std::string, Command> all = {
        {"cor", {kCorHelp, {"db", "doc", "sql", "lang", "pdf", "window"}, {"comment", "printer"}}},
        {"demo", {kDemoHelp, {"out", "documents", "lang"}, {}}},
        {"sample", {kSampleHelp, {"db", "documents", "seed"}, {"force"}}},
    };
    return all;
}

int run(const std::string &name, const Args &a) {
    if (name == "cor")
        return cmdCor(a);
    if (name == "demo")
        return cmdDemo(a);
    return cmdSample(a);
}

} // namespace

int main(int argc, char **argv) {
    int i = 1;
    libPath = exeDir() + "/../lib/libPrintara.so";
    if (i < argc && (!std::strcmp(argv[i], "--lib") || !std::strncmp(argv[i], "--lib=", 6))) {
        if (argv[i][5] == '=') {
            libPath = argv[i] + 6;
            i += 1;
        } else if (i + 1 < argc) {
            libPath = argv[i + 1];
            i += 2;
        } else {
            std::fputs("printara: --lib needs a value\n", stderr);
            return 2;
        }
        if (libPath.empty()) {
            std::fputs("printara: --lib needs a file name\n", stderr);
            return 2;
        }
    }
    if (i >= argc || isHelp(argv[i])) {
        std::fputs(kUsage, i >= argc ? stderr : stdout);
        return i >= argc ? 2 : 0;
    }
    const std::string name = argv[i++];
    auto cmd = commands().find(name);
    if (cmd == commands().end()) {
        std::fprintf(stderr, "printara: unknown %s %s\n\n%s", name[0] == '-' ? "option" : "command", name.c_str(),
                     kUsage);
        return 2;
    }
    Args a;
    switch (parse(argc, argv, i, cmd->second, a)) {
    case Parsed::Help: std::fputs(cmd->second.help, stdout); return 0;
    case Parsed::Bad: return 2;
    case Parsed::Ok: break;
    }
    try {
        return run(name, a);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "printara: %s\n", e.what());
    } catch (...) {
        std::fputs("printara: an unexpected error stopped the command\n", stderr);
    }
    return 1;
}
