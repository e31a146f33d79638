#include "host.h"

#include <dlfcn.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include <sql.h>
#include <sqlext.h>

#include <QFile>
#include <QString>

#include "printara.h"
#include "platform/catalog/catalog.h"
#include "sample.h"

namespace fs = std::filesystem;

namespace host {

namespace {

// The table lives inside the function so that it is built on first use: Registration objects in
// other source files may run before this file's own globals are set up.
std::map<std::string, Command> &commandTable() {
    static std::map<std::string, Command> all;
    return all;
}

std::vector<DemoJobs> &demoTable() {
    static std::vector<DemoJobs> all;
    return all;
}

} // namespace

Registration::Registration(Command c, DemoJobs demo) {
    const Option db = dbOption();
    for (auto it = c.options.begin(); it != c.options.end(); ++it)
        if (it->name == db.name && it->value == db.value) {
            it = c.options.insert(it + 1, busyTimeoutOption());
            it = c.options.insert(it + 1, pgOption());
            c.options.insert(it + 1, odbcOption());
            break;
        }
    if (demo)
        demoTable().push_back(std::move(demo));
    std::string name = c.name;
    commandTable().emplace(std::move(name), std::move(c));
}

const std::map<std::string, Command> &commands() { return commandTable(); }

// Returns a pointer into this command's own options, or null for an unknown name; it holds only as
// long as that vector is unchanged.
const Option *Command::option(const std::string &n) const {
    for (const Option &o : options)
        if (o.name == n)
            return &o;
    return nullptr;
}

Option dbOption() { return {"db", "REGISTRY", "the registry database (an SQLite file)"}; }

namespace {
// Written by readBusyTimeout; read when a registry is opened, when lockedNow restores the wait,
// and for the message in registryLocked.
int g_busyTimeoutSeconds = 10;
}

Option busyTimeoutOption() {
    return {"busy-timeout", "SECONDS", "how long to wait while another program writes the registry\n(default 10)"};
}

std::vector<Option> withOutputOptions(std::vector<Option> own) {
    own.insert(own.end(), {
        {"lang", "CODE", "language of the captions, e.g. bg or en (default: from LANG)"},
        {"pdf", "FILE", "write a PDF file instead of showing the preview (-: to standard\noutput)", 'o'},
        {"printer", "", "send it to the default printer, without a preview"},
        {"window", "XID", "the X11 window that owns the library's windows, as a host's would\n"
                          "(decimal or 0x hex, e.g. from xwininfo)"},
    });
    return own;
}

// Lays out two columns; line breaks in the text continue under the second one. With an indent of 2
// and a widest first entry of 22, the text starts at column 26, so an entry of 13 characters (15
// with its indent) gets 11 spaces.
std::string table(const std::vector<std::pair<std::string, std::string>> &rows, size_t indent) {
    // The second column starts two spaces after the widest first one that is
    // not unusually wide; a wider one has its text on the next line.
    constexpr size_t kMaxFirst = 24;
    size_t width = 0;
    for (const auto &[first, text] : rows)
        if (first.size() <= kMaxFirst)
            width = std::max(width, first.size());
    const std::string pad(indent + width + 2, ' ');
    std::string out;
    for (const auto &[first, text] : rows) {
        std::string line = std::string(indent, ' ') + first;
        // A first entry can exceed width only by being longer than kMaxFirst, as all others were
        // counted in it. An empty text gets neither padding nor a second line.
        if (first.size() > width && !text.empty())
            line += "\n" + pad;
        else if (!text.empty())
            line.resize(pad.size(), ' ');
        size_t from = 0;
        for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
            line += text.substr(from, nl - from) + "\n" + pad;
        out += line + text.substr(from) + "\n";
    }
    return out;
}

std::string helpText(const Command &cmd) {
    std::string out = "usage: printara " + cmd.name + (cmd.synopsis.empty() ? "" : " " + cmd.synopsis) + "\n" +
                      cmd.about + "\n\noptions:\n";
    std::vector<std::pair<std::string, std::string>> rows;
    for (const Option &o : cmd.options)
        rows.emplace_back(std::string(o.letter ? std::string("-") + o.letter + ", " : "") + "--" + o.name +
                              (o.value.empty() ? "" : " " + o.value),
                          o.text);
    rows.emplace_back("-h, --help", "this help");
    rows.emplace_back("-V, --version", "the program's version");
    rows.emplace_back("-q, --quiet", "no progress line on standard error");
    out += table(rows);
    if (!cmd.notes.empty())
        out += "\n" + cmd.notes + "\n";
    return out + "\n" + bugReportLine() + "\n";
}

std::string bugReportLine() { return "Report bugs to: " PRINTARA_BUG_REPORTS; }

std::string tryHelp(const Command *cmd) {
    return std::string("Try 'printara ") + (cmd ? cmd->name + " " : "") + "--help'.";
}

namespace {
// Optimal string alignment: insertions, deletions, substitutions and swaps of
// two neighbours ("cro" for "cor") each count one.
size_t editDistance(const std::string &a, const std::string &b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}
} // namespace

std::string nearest(const std::string &typed, const std::vector<std::string> &names) {
    // One slip in a short name, two in a longer one: further off, a guess
    // would more often mislead than help.
    const size_t allowed = typed.size() >= 5 ? 2 : 1;
    std::string best;
    size_t bestDistance = allowed + 1;
    for (const std::string &n : names)
        if (const size_t d = editDistance(typed, n); d < bestDistance) {
            best = n;
            bestDistance = d;
        }
    return best;
}

std::string versionLine() {
    return "printara " + std::to_string(PRINTARA_VERSION_MAJOR) + "." + std::to_string(PRINTARA_VERSION_MINOR) + "." +
           std::to_string(PRINTARA_VERSION_PATCH);
}

void warn(const std::string &text) { std::fprintf(stderr, "printara: warning: %s\n", text.c_str()); }
const std::vector<DemoJobs> &demoJobs() { return demoTable(); }

namespace {

// Looks up one function and gives it the type of the member it is stored in. A missing name ends
// the program with code 2, so an Api that load returns has every pointer set.
template <class F> void bind(Api &api, F &fn, const char *name) {
    fn = reinterpret_cast<F>(dlsym(api.handle, name));
    if (!fn) {
        std::fprintf(stderr, "printara: %s is not a complete Printara library: it lacks %s\n", libPath.c_str(), name);
        std::exit(2);
    }
}

} // namespace

std::string libPath;

Api load(const std::string &libPath) {
    Api api;
    api.handle = dlopen(libPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!api.handle && libPath.find('/') == std::string::npos) {
        // A runtime that wraps dlopen (AddressSanitizer's does) becomes the
        // caller whose RUNPATH the loader reads, so this program's own is not
        // searched: try its folders by full name.
        const std::string first = dlerror();
        std::error_code ec;
        const fs::path exeDir = fs::read_symlink("/proc/self/exe", ec).parent_path();
        for (const char *dir : {PRINTARA_LIBDIR_FROM_BINDIR, "../lib"}) {
            const fs::path candidate = exeDir / dir / libPath;
            if (!ec && fs::exists(candidate) && (api.handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)))
                break;
        }
        if (!api.handle) {
            std::fprintf(stderr, "printara: cannot load %s: %s\n", libPath.c_str(), first.c_str());
            std::exit(2);
        }
    }
    if (!api.handle) {
        std::fprintf(stderr, "printara: cannot load %s: %s\n", libPath.c_str(), dlerror());
        std::exit(2);
    }
    bind(api, api.SetLang, "SetLang");
    bind(api, api.printregcart, "printregcart");
    bind(api, api.printrd_unit, "printrd_unit");
    bind(api, api.printrep2_doc, "printrep2_doc");
    bind(api, api.printpers_repU, "printpers_repU");
    bind(api, api.printRegCart_U, "printRegCart_U");
    bind(api, api.printPRegCart_U, "printPRegCart_U");
    bind(api, api.printKRegK_U, "printKRegK_U");
    bind(api, api.printDayrep_U, "printDayrep_U");
    bind(api, api.printIntDocRep, "printIntDocRep");
    bind(api, api.PrintOrvInfo, "PrintOrvInfo");
    bind(api, api.initdll, "initdll");
    bind(api, api.freedll, "freedll");
    bind(api, api.printcor_repU, "printcor_repU");
    bind(api, api.PrintaraLastError, "PrintaraLastError");
    bind(api, api.PrintaraLastCancelled, "PrintaraLastCancelled");
    bind(api, api.PrintaraSetProgress, "PrintaraSetProgress");
    bind(api, api.PrintaraSetDestination, "PrintaraSetDestination");
    bind(api, api.PrintaraSetMessageHandler, "PrintaraSetMessageHandler");
    return api;
}

// The library speaks code page 1251; this host's terminal and files are UTF-8.
std::string toCp1251(const std::string &utf8) {
    // TRANSLIT asks iconv to replace a character that the code page lacks with a similar one where
    // it knows one. If no converter can be opened, the text goes back unchanged.
    iconv_t cd = iconv_open("CP1251//TRANSLIT", "UTF-8");
    if (cd == iconv_t(-1))
        return utf8;
    // Code page 1251 needs one byte per character, so twice the input leaves room for replacements
    // that are longer than the original.
    std::string out(utf8.size() * 2 + 4, '\0');
    char *in = const_cast<char *>(utf8.data());
    size_t inLeft = utf8.size(), outLeft = out.size();
    char *o = out.data();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1)) {
            // iconv stops at the offending byte. Writing a question mark and stepping over one
            // byte lets the loop go on; without the step it would meet the same byte forever.
            if (errno == EILSEQ || errno == EINVAL) { *o++ = '?'; --outLeft; ++in; --inLeft; continue; }
            break;
        }
    }
    iconv_close(cd);
    // outLeft is the part never written, so this cuts the buffer to the converted text.
    out.resize(out.size() - outLeft);
    return out;
}

bool isHelp(const std::string &s) { return s == "--help" || s == "-h"; }

namespace {

// "unknown option --pfd (did you mean --pdf?)"
std::string unknownOption(const std::string &typed, const Command &cmd) {
    std::vector<std::string> names = {"help", "version", "quiet"};
    for (const Option &o : cmd.options)
        names.push_back(o.name);
    const std::string name = typed.substr(typed.find_first_not_of('-'));
    // "-pdf" is a long name with one dash too few; "-x" names no long one.
    const std::string near = name.size() > 1 ? nearest(name, names) : std::string();
    return "unknown option " + typed + (near.empty() ? "" : " (did you mean --" + near + "?)");
}

} // namespace

Parsed parse(int argc, char **argv, int from, const Command &cmd, Args &a) {
    a.command = &cmd;
    std::string fault;
    bool version = false;
    auto fail = [&](std::string msg) {
        if (fault.empty())
            fault = std::move(msg);
    };
    // An option read: its value attached (--pdf=FILE, -oFILE) or the next argument.
    auto take = [&](const Option &o, int &i, const std::string &attached, bool hasAttached) {
        if (o.value.empty()) {
            if (hasAttached)
                fail("--" + o.name + " takes no value");
            else
                a.opts[o.name] = "1";
        } else if (hasAttached) {
            a.opts[o.name] = attached;
        } else if (i + 1 < argc) {
            a.opts[o.name] = argv[++i];
        } else {
            fail("--" + o.name + " needs a value");
        }
    };
    for (int i = from; i < argc; ++i) {
        const std::string arg = argv[i];
        if (isHelp(arg))
            return Parsed::Help;
        if (arg == "--quiet" || arg == "-q") {
            quiet = true;
            continue;
        }
        if (arg == "-V") {
            version = true;
            continue;
        }
        if (arg.size() >= 2 && arg[0] == '-' && arg[1] != '-') {
            // -o FILE or -oFILE
            const Option *o = nullptr;
            for (const Option &c : cmd.options)
                if (c.letter == arg[1])
                    o = &c;
            if (o)
                take(*o, i, arg.substr(2), arg.size() > 2);
            else
                fail(unknownOption(arg, cmd));
            continue;
        }
        if (arg.size() <= 2 || arg.rfind("--", 0) != 0) {
            fail("unexpected argument " + arg);
            continue;
        }
        const size_t eq = arg.find('=');
        std::string k = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        const bool valueFollows = eq != std::string::npos || (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0);
        if (auto old = cmd.renamed.find(k); old != cmd.renamed.end() && (k != "version" || valueFollows)) {
            warn("--" + k + " is now called --" + old->second + "; the old name will be refused in the next release");
            k = old->second;
        } else if (k == "version") {
            if (eq != std::string::npos)
                fail("--version takes no value");
            else
                version = true;
            continue;
        }
        if (const Option *o = cmd.option(k))
            take(*o, i, eq == std::string::npos ? std::string() : arg.substr(eq + 1), eq != std::string::npos);
        else
            fail(unknownOption("--" + k, cmd));
    }
    if (version)
        return Parsed::Version;
    if (fault.empty())
        return Parsed::Ok;
    std::fprintf(stderr, "printara: %s\n%s\n", fault.c_str(), tryHelp(&cmd).c_str());
    return Parsed::Bad;
}

namespace {

// A whole number in [lo, hi], all of the text consumed: atoi would turn "abc"
// into 0 and strtoull would wrap "-5" around.
bool parseNumber(const std::string &s, int base, unsigned long long lo, unsigned long long hi,
                 unsigned long long &out) {
    // Demanding a digit first also refuses the leading spaces and signs that strtoull would
    // accept.
    if (s.empty() || !std::isdigit(static_cast<unsigned char>(s[0])))
        return false;
    // strtoull reports overflow only through errno and never clears it, so an older error would
    // otherwise look like a new one.
    errno = 0;
    char *end = nullptr;
    const unsigned long long v = std::strtoull(s.c_str(), &end, base);
    if (errno == ERANGE || *end != '\0' || v < lo || v > hi)
        return false;
    // Written only on success; after a refusal the caller's variable keeps its value.
    out = v;
    return true;
}

} // namespace

// The default passes through the same check as a given value, so it must itself lie in the range.
// On failure the message is already printed and the caller need only return.
bool numberOption(const Args &a, const std::string &k, const std::string &def, int base,
                  unsigned long long lo, unsigned long long hi, unsigned long long &out) {
    const std::string text = a.get(k, def);
    if (parseNumber(text, base, lo, hi, out))
        return true;
    std::fprintf(stderr, "printara: --%s takes a whole number from %llu to %llu%s, not \"%s\"\n", k.c_str(), lo, hi,
                 base == 0 ? " (decimal or 0x hex)" : "", text.c_str());
    return false;
}

// Must run before openRegistry, which hands the value to SQLite. The limit of 86400 seconds gives
// 86400000 milliseconds, which still fits an int.
bool readBusyTimeout(const Args &a) {
    unsigned long long seconds = 0;
    if (!numberOption(a, "busy-timeout", "10", 10, 0, 86400, seconds))
        return false;
    g_busyTimeoutSeconds = int(seconds);
    return true;
}

// Does not return: the program ends with kExitLocked, so callers need no error path after it.
void registryLocked(Registry *db, const std::string &why) {
    const char *file = db->lite ? sqlite3_db_filename(db->lite, "main") : nullptr;
    std::fprintf(stderr, "printara: the registry %s is locked by another program (waited %d s): %s; nothing printed\n",
                 file && *file ? file : "", g_busyTimeoutSeconds, why.c_str());
    std::exit(kExitLocked);
}

namespace {
// SQLITE_BUSY: another connection holds a lock past our wait. SQLITE_LOCKED is
// a conflict inside this process and has nothing to wait for.
bool isBusy(int rc) { return (rc & 0xff) == SQLITE_BUSY; }
} // namespace

// Takes the reason from the connection, so call it before another SQLite call on the same handle
// replaces the message. For a server registry it does nothing.
void failIfLocked(Registry *db, int rc) {
    if (db->lite && isBusy(rc))
        registryLocked(db, sqlite3_errmsg(db->lite));
}

// SQLite would open a temporary database for "".
bool pathsGiven(const Args &a, std::initializer_list<const char *> keys) {
    for (const char *k : keys) {
        if (a.has(k) && a.get(k).empty()) {
            if (registryOnServer && std::strcmp(k, "db") == 0)
                std::fprintf(stderr, "printara: --%s needs a connection string\n", registryOnOdbc ? "odbc" : "pg");
            else
                std::fprintf(stderr, "printara: --%s needs a file name\n", k);
            return false;
        }
    }
    return true;
}

bool registryOnServer = false;

Option pgOption() {
    return {"pg", "CONNINFO", "a registry on PostgreSQL instead of --db: a libpq connection\nstring, e.g. "
                              "\"host=/run/postgresql dbname=registry\""};
}

Option odbcOption() {
    return {"odbc", "CONNSTR", "a registry through ODBC instead of --db: an ODBC connection\nstring, e.g. "
                               "\"DSN=registry\" or \"DRIVER=...;SERVER=...;DATABASE=...\""};
}

bool registryOnOdbc = false;

bool selectRegistry(Args &a) {
    const char *server = a.has("odbc") ? "odbc" : a.has("pg") ? "pg" : nullptr;
    if (!server)
        return true;
    if (a.has("odbc") && a.has("pg")) {
        usageError(a, "give either --pg or --odbc");
        return false;
    }
    if (a.has("db")) {
        usageError(a, std::string("give either --db or --") + server);
        return false;
    }
    registryOnServer = true;
    registryOnOdbc = a.has("odbc");
    a.opts["db"] = a.get(server);
    return true;
}

Registry::~Registry() {
    if (lite)
        sqlite3_close(lite);
    if (pg)
        PQfinish(pg);
    if (odbc) {
        SQLDisconnect(odbc);
        SQLFreeHandle(SQL_HANDLE_DBC, odbc);
    }
    if (odbcEnv)
        SQLFreeHandle(SQL_HANDLE_ENV, odbcEnv);
}

namespace {

// The driver manager's or driver's reason, without the "[vendor][driver]" prefixes.
std::string odbcReason(SQLSMALLINT type, SQLHANDLE h) {
    SQLCHAR state[6] = {}, text[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, h, 1, state, &native, text, sizeof text, &len)))
        return "the ODBC driver gave no reason";
    std::string t = reinterpret_cast<const char *>(text);
    while (t.size() > 1 && t[0] == '[' && t.find(']') != std::string::npos)
        t.erase(0, t.find(']') + 1);
    return t;
}

// Connects as a host on ODBC does: SQLDriverConnect with the user's string,
// never prompting.
bool connectOdbc(Registry &r, const std::string &connstr) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &r.odbcEnv))) {
        r.odbcEnv = nullptr;
        std::fputs("printara: cannot start ODBC (unixODBC's driver manager)\n", stderr);
        return false;
    }
    SQLSetEnvAttr(r.odbcEnv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, r.odbcEnv, &r.odbc))) {
        r.odbc = nullptr;
        std::fprintf(stderr, "printara: cannot connect to the registry (%s): %s\n", connstr.c_str(),
                     odbcReason(SQL_HANDLE_ENV, r.odbcEnv).c_str());
        return false;
    }
    std::string in = connstr;
    if (!SQL_SUCCEEDED(SQLDriverConnect(r.odbc, nullptr, reinterpret_cast<SQLCHAR *>(in.data()), SQL_NTS, nullptr, 0,
                                        nullptr, SQL_DRIVER_NOPROMPT))) {
        std::fprintf(stderr, "printara: cannot connect to the registry (%s): %s\n", connstr.c_str(),
                     odbcReason(SQL_HANDLE_DBC, r.odbc).c_str());
        SQLFreeHandle(SQL_HANDLE_DBC, r.odbc);
        r.odbc = nullptr;
        return false;
    }
    return true;
}

} // namespace

Registry *openRegistry(const std::string &path, bool create, const std::string &shown) {
    auto r = std::make_unique<Registry>();
    if (registryOnOdbc) {
        r->name = path;
        return connectOdbc(*r, path) ? r.release() : nullptr;
    }
    if (registryOnServer) {
        r->name = path;
        r->pg = PQconnectdb(path.c_str());
        if (!r->pg || PQstatus(r->pg) != CONNECTION_OK) {
            std::fprintf(stderr, "printara: cannot connect to the registry (%s): %s\n", path.c_str(),
                         r->pg ? QString::fromUtf8(PQerrorMessage(r->pg)).trimmed().toUtf8().constData()
                               : "out of memory");
            return nullptr;
        }
        PQsetClientEncoding(r->pg, "UTF8");
        return r.release();
    }
    r->name = shown.empty() ? path : shown;
    sqlite3 *db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // The system's reason ("No such file or directory") over SQLite's
        // "unable to open database file".
        const int sys = db ? sqlite3_system_errno(db) : 0;
        std::fprintf(stderr, "printara: cannot open the registry %s: %s\n", r->name.c_str(),
                     sys ? std::strerror(sys) : db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    r->lite = db;
    // A writer holds the file only for moments; a report waits for it rather
    // than failing, or finding nothing, at once.
    sqlite3_busy_timeout(db, g_busyTimeoutSeconds * 1000);
    printara_sample_register_adt2str(db);
    // SQLite reads the file only at the first statement: a file that is no
    // database is told here, by its name, not as a report that finds nothing.
    if (!create) {
        const int rc = sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
        failIfLocked(r.get(), rc);
        if (rc != SQLITE_OK) {
            std::fprintf(stderr, "printara: cannot read the registry %s: %s\n", r->name.c_str(), sqlite3_errmsg(db));
            return nullptr;
        }
    }
    return r.release();
}

namespace {

struct PgResultFree {
    void operator()(PGresult *r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, PgResultFree>;

// The host's own look-ups on PostgreSQL: one statement, in a read-only
// transaction that is rolled back, so a text that would write never does.
PgResult pgRun(PGconn *c, const std::string &sql, const std::vector<long long> &binds) {
    std::string text;
    text.reserve(sql.size());
    int next = 0; // "?" takes the next number, "?N" its own
    for (size_t i = 0; i < sql.size(); ++i) {
        if (sql[i] != '?') {
            text += sql[i];
        } else if (i + 1 < sql.size() && std::isdigit((unsigned char)sql[i + 1])) {
            // Only the mark is replaced; the digits after it are copied by the next rounds, so
            // "?2" becomes "$2".
            text += '$';
        } else {
            text += '$' + std::to_string(++next);
        }
    }
    std::vector<std::string> values;
    for (long long b : binds)
        values.push_back(std::to_string(b));
    // Pointers are gathered in a second pass because values may move its strings while it grows.
    // It must outlive the call below.
    std::vector<const char *> pointers;
    for (const std::string &v : values)
        pointers.push_back(v.c_str());
    PQclear(PQexec(c, "begin read only"));
    PgResult r(PQexecParams(c, text.c_str(), int(pointers.size()), nullptr, pointers.data(), nullptr, nullptr, 0));
    // Also ends a transaction that an error has left aborted, so that the next look-up can begin.
    // The result does not depend on the transaction and stays readable.
    PQclear(PQexec(c, "rollback"));
    return r;
}

// The same through ODBC: markers "?" and "?N" as plain "?", each bound to its value.
pr::sample::OdbcResult odbcRun(void *dbc, const std::string &sql, const std::vector<long long> &binds) {
    std::string text;
    std::vector<long long> values;
    size_t next = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        if (sql[i] != '?') {
            text += sql[i];
            continue;
        }
        size_t n = 0, j = i + 1;
        while (j < sql.size() && std::isdigit((unsigned char)sql[j]))
            n = n * 10 + size_t(sql[j++] - '0');
        const size_t k = j > i + 1 ? n - 1 : next++;
        i = j - 1;
        text += '?';
        values.push_back(k < binds.size() ? binds[k] : 0);
    }
    return pr::sample::odbcQuery(dbc, text, values);
}

} // namespace

bool rowsOf(Registry *db, const std::string &sql, const std::vector<long long> &binds,
            std::vector<std::vector<std::string>> &rows, std::string *why) {
    rows.clear();
    if (db->odbc) {
        const pr::sample::OdbcResult r = odbcRun(db->odbc, sql, binds);
        if (!r.error.empty() || r.columns == 0) {
            if (why)
                *why = r.error.empty() ? "not a query" : r.error;
            return false;
        }
        rows = r.rows;
        return true;
    }
    if (db->pg) {
        PgResult r = pgRun(db->pg, sql, binds);
        if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
            if (why)
                *why = QString::fromUtf8(PQresultErrorMessage(r.get())).trimmed().toStdString();
            return false;
        }
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            rows.emplace_back();
            for (int c = 0; c < PQnfields(r.get()); ++c)
                rows.back().emplace_back(PQgetvalue(r.get(), i, c));
        }
        return true;
    }
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(db->lite, sql.c_str(), int(sql.size()), &st, nullptr);
    if (rc == SQLITE_OK) {
        for (size_t i = 0; i < binds.size(); ++i)
            sqlite3_bind_int64(st, int(i) + 1, binds[i]);
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            rows.emplace_back();
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const unsigned char *t = sqlite3_column_text(st, c);
                rows.back().emplace_back(t ? reinterpret_cast<const char *>(t) : "");
            }
        }
    }
    const std::string reason = sqlite3_errmsg(db->lite);
    sqlite3_finalize(st);
    failIfLocked(db, rc);
    if (rc != SQLITE_DONE && why)
        *why = reason;
    return rc == SQLITE_DONE;
}

// Blanks and comments only: SQLite prepares nothing and calls that "not an error".
constexpr const char *kEmptyQuery = "its text is empty, with no statement in it (only blanks, comments or ';')";

Finds probe(Registry *db, const std::string &sql, std::string &why) {
    if (db->odbc) {
        const pr::sample::OdbcResult r = odbcRun(db->odbc, sql, {});
        if (r.state == "25006" || (r.error.empty() && r.columns == 0))
            return Finds::Writes; // the library refuses it
        if (!r.error.empty()) {
            why = r.error;
            return Finds::Fails;
        }
        return r.rows.empty() ? Finds::Nothing : Finds::Rows;
    }
    if (db->pg) {
        PgResult r = pgRun(db->pg, sql, {});
        if (PQresultStatus(r.get()) == PGRES_TUPLES_OK)
            return PQntuples(r.get()) > 0 ? Finds::Rows : Finds::Nothing;
        if (PQresultStatus(r.get()) == PGRES_COMMAND_OK)
            return Finds::Writes; // not a query: the library refuses it
        if (PQresultStatus(r.get()) == PGRES_EMPTY_QUERY) {
            why = kEmptyQuery;
            return Finds::Fails;
        }
        const char *state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
        if (state && std::strcmp(state, "25006") == 0)
            return Finds::Writes;
        why = QString::fromUtf8(PQresultErrorMessage(r.get())).trimmed().toStdString();
        return Finds::Fails;
    }
    sqlite3_stmt *st = nullptr;
    if (const int rc = sqlite3_prepare_v2(db->lite, sql.c_str(), int(sql.size()), &st, nullptr); rc != SQLITE_OK || !st) {
        why = rc == SQLITE_OK ? kEmptyQuery : sqlite3_errmsg(db->lite); // SQLite: "not an error"
        sqlite3_finalize(st);
        if (isBusy(rc))
            registryLocked(db, why);
        return Finds::Fails;
    }
    if (!sqlite3_stmt_readonly(st)) {
        sqlite3_finalize(st);
        return Finds::Writes;
    }
    if (sqlite3_bind_parameter_count(st) > 0) {
        // Unbound, SQLite reads a marker as null and finds nothing; the
        // library names the marker instead.
        sqlite3_finalize(st);
        return Finds::Rows;
    }
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        why = sqlite3_errmsg(db->lite);
    sqlite3_finalize(st);
    if (isBusy(rc))
        registryLocked(db, why);
    return rc == SQLITE_ROW ? Finds::Rows : rc == SQLITE_DONE ? Finds::Nothing : Finds::Fails;
}

// False only when the query ran and found nothing. A failing or writing statement also gives true,
// without a message, so true is no proof that rows exist.
bool findsRows(Registry *db, const std::string &sql, const std::string &nothing) {
    std::string why;
    if (probe(db, sql, why) != Finds::Nothing)
        return true;
    std::fprintf(stderr, "printara: %s\n", nothing.c_str());
    return false;
}

// Returns 0 for no rows, -1 for a query that fails, with its reason printed, and 1 otherwise, a
// statement that writes included.
int rowsFound(Registry *db, const std::string &sql) {
    std::string why;
    switch (probe(db, sql, why)) {
    case Finds::Nothing: return 0;
    case Finds::Fails: std::fprintf(stderr, "printara: the query does not run: %s\n", why.c_str()); return -1;
    default: return 1;
    }
}

namespace {

// The first column of the first row; "" when there is none.
std::string firstColumn(Registry *db, const char *sql, std::optional<long long> bind) {
    std::vector<std::vector<std::string>> rows;
    std::vector<long long> binds;
    if (bind)
        binds.push_back(*bind);
    if (!rowsOf(db, sql, binds, rows) || rows.empty() || rows[0].empty())
        return {};
    return rows[0][0];
}

} // namespace

std::string firstValue(Registry *db, const char *sql, std::optional<long long> bind) {
    return firstColumn(db, sql, bind);
}

// Empty text turns into 0, so no row, NULL, a failure and a stored 0 all look alike.
long long firstNumber(Registry *db, const char *sql, std::optional<long long> bind) {
    return std::strtoll(firstColumn(db, sql, bind).c_str(), nullptr, 10);
}

// Only the first ten characters count, so "2026-12-22 08:30:00" gives 22 December 2026. Without a
// usable value the date is invalid.
QDate queryDate(Registry *db, const char *sql) {
    return QDate::fromString(QString::fromStdString(firstColumn(db, sql, std::nullopt)).left(10), Qt::ISODate);
}

// Impossible days such as 2026-02-30 are refused as well. On failure out has been overwritten with
// an invalid date.
bool dateOption(const std::string &key, const std::string &text, QDate &out) {
    out = QDate::fromString(QString::fromStdString(text), QStringLiteral("yyyy-MM-dd"));
    if (out.isValid())
        return true;
    std::fprintf(stderr, "printara: --%s takes a date yyyy-mm-dd, not \"%s\"\n", key.c_str(), text.c_str());
    return false;
}

std::string printedDate(QDate d) { return d.toString(QStringLiteral("dd.MM.yyyy")).toStdString(); }

bool lastCancelled = false;
bool quiet = false;

namespace {

// The library's reason arrives in code page 1251; the terminal reads UTF-8.
std::string fromCp1251(const char *text) {
    std::string in = text ? text : "";
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    if (cd == iconv_t(-1))
        return in;
    // A character of code page 1251 takes at most three bytes in UTF-8, so the buffer cannot run
    // out.
    std::string out(in.size() * 3 + 4, '\0');
    char *src = in.data(), *o = out.data();
    size_t inLeft = in.size(), outLeft = out.size();
    iconv(cd, &src, &inLeft, &o, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// The folders the library looks for its catalogues in: beside itself, then
// where the installation puts them.
std::vector<fs::path> catalogueFolders(Api &api) {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(api.initdll), &info) || !info.dli_fname)
        return {};
    std::error_code ec;
    const fs::path dir = fs::weakly_canonical(fs::absolute(info.dli_fname), ec).parent_path();
    return {dir / "locale", (dir / PRINTARA_LOCALE_FROM_LIBDIR).lexically_normal()};
}

// A language asked for that no catalogue serves prints in the source texts:
// said once per language, with where the catalogue was looked for.
void checkCatalogue(Api &api, const std::string &lang) {
    static std::set<std::string> told;
    // insert reports whether the language is new, so the test and the note that it was handled are
    // one step.
    if (lang.empty() || !told.insert(lang).second)
        return;
    const std::vector<fs::path> folders = catalogueFolders(api);
    std::string where;
    for (const fs::path &dir : folders) {
        // The full code is tried before its first two letters: "bg_BG", then "bg".
        for (const std::string &code : {lang, lang.substr(0, 2)}) {
            std::error_code ec;
            if (lang.find('/') == std::string::npos && fs::is_regular_file(dir / code / "LC_MESSAGES/default.mo", ec))
                return;
        }
        where += (where.empty() ? "" : ", ") + dir.string();
    }
    warn("there is no catalogue for the language \"" + lang + "\" (looked in " + where +
         "); the reports print their Bulgarian texts");
}


// The type a signal handler may write to; onProgress passes the flag on to the library.
volatile sig_atomic_t interrupted = 0;
bool progressShown = false;

void onInterrupt(int) {
    interrupted = 1;
    std::signal(SIGINT, SIG_DFL); // a second Ctrl+C ends the program at once
}

int32_t onProgress(const char *line, int32_t page, int32_t pageCount, void *) {
    static auto last = std::chrono::steady_clock::time_point();
    static bool counted = false; // the line shown tells the page count
    const auto now = std::chrono::steady_clock::now();
    // One line, rewritten in place a few times a second; at once when it
    // first has something to say and when the pages are counted (the data is
    // laid out); and at the last page. An empty line is the library asking,
    // while the preview is open, whether Ctrl+C was pressed.
    const bool news = !progressShown || counted != (pageCount > 0);
    if (!quiet && isatty(STDERR_FILENO) && line && *line &&
        (news || now - last > std::chrono::milliseconds(100) || (pageCount > 0 && page == pageCount))) {
        last = now;
        counted = pageCount > 0;
        std::fprintf(stderr, "\r\033[K%s", fromCp1251(line).c_str());
        std::fflush(stderr);
        progressShown = true;
    }
    return interrupted ? 1 : 0;
}

// The library's messages of the running call, which this program tells
// itself: one line per fault, in its own words.
struct Message {
    std::string text;
    bool error;
};
std::vector<Message> messages;

void onMessage(const char *text, int32_t isError, void *) { messages.push_back({fromCp1251(text), isError != 0}); }

} // namespace

// Translates one text with the library's own catalogue and falls back to the Bulgarian source
// text. An empty lang means the LANG variable.
std::string reportText(Api &api, const std::string &lang, const char *bulgarian) {
    std::string code = lang;
    if (code.empty()) {
        const char *env = std::getenv("LANG");
        code = env ? env : "";
        // Cuts the encoding and the modifier: "bg_BG.UTF-8" becomes "bg_BG".
        code = code.substr(0, code.find_first_of(".@"));
    }
    static std::map<std::string, std::optional<pr::catalog::MoFile>> catalogues; // by language
    auto it = catalogues.find(code);
    if (it == catalogues.end()) {
        std::optional<pr::catalog::MoFile> mo;
        for (const fs::path &dir : catalogueFolders(api))
            for (const std::string &c : {code, code.substr(0, 2)}) {
                QFile f(QString::fromStdString((dir / c / "LC_MESSAGES/default.mo").string()));
                // The first catalogue that parses is kept; one that does not leaves mo empty and
                // the search goes on.
                if (!mo && !c.empty() && c.find('/') == std::string::npos && f.open(QIODevice::ReadOnly))
                    mo = pr::catalog::MoFile::parse(f.readAll());
            }
        // A failed search is stored too, so the files are looked for once per language.
        it = catalogues.emplace(code, std::move(mo)).first;
    }
    if (it->second)
        if (const std::optional<QString> t = it->second->lookup(QByteArray(bulgarian)))
            return t->toStdString();
    return bulgarian;
}

namespace {
// Whether another program holds the registry at this moment (asked without waiting).
bool lockedNow(Registry *db) {
    if (!db->lite)
        return false; // a server makes readers wait on no writer
    // Zero makes SQLite answer at once. The normal wait is put back below, because the connection
    // stays in use.
    sqlite3_busy_timeout(db->lite, 0);
    const int rc = sqlite3_exec(db->lite, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db->lite, g_busyTimeoutSeconds * 1000);
    return isBusy(rc);
}
} // namespace

namespace {
// "printregcart: reason": the function's name means nothing to the user.
std::string withoutFunction(std::string e) {
    const size_t colon = e.find(": ");
    if (colon != std::string::npos && colon > 0 &&
        std::all_of(e.begin(), e.begin() + long(colon), [](char c) { return std::isalnum((unsigned char)c) || c == '_'; }))
        e.erase(0, colon + 2);
    return e;
}
} // namespace

std::string lastError(Api &api) { return withoutFunction(fromCp1251(api.PrintaraLastError())); }

bool cycle(Api &api, Registry *db, const std::string &lang, const std::function<void()> &print, uintptr_t window,
           const std::string &printed) {
    checkCatalogue(api, lang);
    lastCancelled = false;
    // The library is told which kind of handle it is given.
    setenv("PRINTARA_DRIVER", db->pg ? "postgresql" : db->odbc ? "odbc" : "sqlite", 1);
    messages.clear();
    api.PrintaraSetMessageHandler(onMessage, nullptr);
    api.initdll(window, db->handle());
    std::string raw = fromCp1251(api.PrintaraLastError()); // the library's words, for its messages below
    if (raw.empty()) {
        api.SetLang(toCp1251(lang).c_str(), "default");
        interrupted = 0;
        progressShown = false;
        auto previous = std::signal(SIGINT, onInterrupt);
        api.PrintaraSetProgress(onProgress, nullptr);
        print();
        api.PrintaraSetProgress(nullptr, nullptr);
        std::signal(SIGINT, previous);
        if (progressShown)
            std::fputs("\r\033[K", stderr);
        raw = fromCp1251(api.PrintaraLastError());
        lastCancelled = !raw.empty() && api.PrintaraLastCancelled();
    }
    const std::string why = withoutFunction(raw);
    api.freedll();
    if (!why.empty() && !lastCancelled && lockedNow(db))
        registryLocked(db, why); // it was free when this program looked, not when the library read
    // The library's own line for a fault this program tells below is left out;
    // its other messages (a preview written as a file, a warning) are passed on.
    for (const Message &m : std::exchange(messages, {}))
        if (m.text.empty() || raw.size() < m.text.size() || raw.compare(raw.size() - m.text.size(), m.text.size(), m.text))
            std::fprintf(stderr, "printara: %s\n", m.text.c_str());
    if (lastCancelled)
        std::fprintf(stderr, "printara: %s\n", why.c_str());
    else if (!why.empty())
        std::fprintf(stderr, "printara: %s could not be printed: %s\n", printed.c_str(), why.c_str());
    return why.empty();
}

// Base 0 lets the text be decimal or 0x hex. The limit is the largest uintptr_t, so the cast loses
// nothing; without the option the window is 0.
bool windowOption(const Args &a, uintptr_t &window) {
    unsigned long long n = 0;
    if (!numberOption(a, "window", "0", 0, 0, UINTPTR_MAX, n))
        return false;
    window = uintptr_t(n);
    return true;
}

namespace {

// --pdf -: the library writes a private temporary file, which goes to
// standard output once complete and is removed however the program ends.
struct StdoutPdf {
    std::string path;
    ~StdoutPdf() {
        if (!path.empty())
            ::unlink(path.c_str());
    }
} stdoutPdf;

bool toStandardOutput(const Args &a) { return a.get("pdf") == "-"; }

// Copies the finished PDF to standard output; false after saying why.
bool copyToStandardOutput() {
    FILE *in = std::fopen(stdoutPdf.path.c_str(), "rb");
    if (!in) {
        std::fprintf(stderr, "printara: the PDF was not written to standard output: %s\n", std::strerror(errno));
        return false;
    }
    std::signal(SIGPIPE, SIG_IGN); // a reader that went away is told as a failure
    char buf[1 << 16];
    bool ok = true;
    for (size_t n; ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0;)
        ok = std::fwrite(buf, 1, n, stdout) == n;
    ok = !std::ferror(in) && std::fflush(stdout) == 0 && ok;
    const int err = errno;
    std::fclose(in);
    if (!ok)
        std::fprintf(stderr, "printara: the PDF could not be written to standard output: %s\n", std::strerror(err));
    return ok;
}

} // namespace

void sendToFile(Api &api, const std::string &file) {
    const std::string path = fs::absolute(file).string();
    // The call takes code page 1251; a name beyond it keeps its bytes through
    // the environment.
    const std::string cp = toCp1251(path);
    if (fromCp1251(cp.c_str()) == path) {
        unsetenv("PRINTARA_DESTINATION");
        api.PrintaraSetDestination(PRINTARA_TO_PDF_FILE, cp.c_str());
    } else {
        api.PrintaraSetDestination(PRINTARA_TO_DEFAULT, nullptr);
        setenv("PRINTARA_DESTINATION", ("file:" + path).c_str(), 1);
    }
}

void setDestination(Api &api, const Args &a) {
    if (toStandardOutput(a)) {
        const char *tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/printara-XXXXXX.pdf";
        const int fd = ::mkstemps(name.data(), 4);
        if (fd < 0) {
            std::fprintf(stderr, "printara: cannot make a temporary file for standard output in %s: %s\n",
                         tmp && *tmp ? tmp : "/tmp", std::strerror(errno));
            std::exit(1);
        }
        ::close(fd);
        stdoutPdf.path = name;
        sendToFile(api, name);
    } else if (a.has("pdf")) {
        sendToFile(api, a.get("pdf"));
    } else if (a.has("printer")) {
        api.PrintaraSetDestination(PRINTARA_TO_PRINTER, nullptr);
    }
}

int finishPrint(Db &db, const Args &a, bool ok) {
    db.reset();
    if (ok && toStandardOutput(a))
        ok = copyToStandardOutput();
    else if (ok && a.has("pdf"))
        std::printf("%s\n", fs::absolute(a.get("pdf")).c_str());
    return ok ? 0 : lastCancelled ? kExitCancelled : 1;
}

PrintSetup preparePrint(const Args &a, std::initializer_list<const char *> paths) {
    PrintSetup p;
    p.status = 2;
    if (!oneDestination(a) || !pathsGiven(a, paths) || !windowOption(a, p.window))
        return p;
    p.api = load(libPath);
    p.status = 1;
    p.db.reset(openRegistry(a.get("db"), false));
    return p;
}

int printOnce(PrintSetup &p, const Args &a, const std::function<void()> &print) {
    setDestination(p.api, a);
    return finishPrint(p.db, a, cycle(p.api, p.db.get(), a.get("lang"), print, p.window, a.command->printed));
}

bool oneDestination(const Args &a) {
    if (a.has("pdf") && a.has("printer")) {
        usageError(a, "--pdf and --printer exclude each other");
        return false;
    }
    return true;
}

int usageError(const Args &a, const std::string &fault) {
    std::fprintf(stderr, "printara: %s\n%s\n", fault.c_str(), tryHelp(a.command).c_str());
    return 2;
}

} // namespace host
