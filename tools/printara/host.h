#pragma once
// What the commands of the command-line host share: the library bound with
// dlopen as a host binds it, the option reader, the registry, one cycle of
// initdll / SetLang / print / freedll, and the registries of commands and of
// the reports the demo writes. A command lives in a file of its own and
// registers itself with a static Registration.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QDate>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace host {

struct Registry;

// The fourteen exports and PrintaraLastError.
struct Api {
    void *handle = nullptr;
    void (*SetLang)(const char *, const char *) = nullptr;
    void (*printregcart)(const char *, const char *, const char *, const char *, const char *, int32_t,
                         uint32_t) = nullptr;
    void (*printrd_unit)(const char *, const char *, int32_t, int32_t, uint32_t) = nullptr;
    void (*printrep2_doc)(const char *, const char *, const char *, const char *, const char *, const char *,
                          const char *, const char *, uint32_t, uint32_t, uint32_t) = nullptr;
    void (*printpers_repU)(const char *, const char *, const char *, const char *, const char *, const char *,
                           uint32_t) = nullptr;
    void (*printRegCart_U)(const char *, const char *, const char *) = nullptr;
    void (*printPRegCart_U)(const char *, const char *, const char *) = nullptr;
    void (*printKRegK_U)(const char *, const char *, const char *, const char *) = nullptr;
    void (*printDayrep_U)(const char *, const char *, const char *, const char *) = nullptr;
    void (*printIntDocRep)(const char *, const char *, const char *) = nullptr;
    void (*PrintOrvInfo)(int32_t, int32_t, int32_t, const char *, const char *, const char *, const char *) = nullptr;
    uint8_t (*initdll)(uintptr_t, void *) = nullptr;
    void (*freedll)() = nullptr;
    void (*printcor_repU)(const char *, uint32_t) = nullptr;
    const char *(*PrintaraLastError)() = nullptr;
    int32_t (*PrintaraLastCancelled)() = nullptr;
    void (*PrintaraSetProgress)(int32_t (*)(const char *, int32_t, int32_t, void *), void *) = nullptr;
    int32_t (*PrintaraSetDestination)(int32_t, const char *) = nullptr;
    void (*PrintaraSetMessageHandler)(void (*)(const char *, int32_t, void *), void *) = nullptr;
};

// The library this host loads: beside the binary unless --lib names another.
extern std::string libPath;

// Loads the library and binds every export; exits with 2 when it cannot.
Api load(const std::string &path);

// The library speaks code page 1251; this host's terminal and files are UTF-8.
std::string toCp1251(const std::string &utf8);

struct Command;

struct Args {
    std::map<std::string, std::string> opts;
    const Command *command = nullptr; // the command they were read for
    bool has(const std::string &k) const { return opts.count(k) != 0; }
    std::string get(const std::string &k, const std::string &def = {}) const {
        auto it = opts.find(k);
        return it == opts.end() ? def : it->second;
    }
};

// One line of a command's option table: the name without its dashes, the
// placeholder of its value ("" for a flag) and what it does. A "\n" in the
// text starts a continuation line under the same column.
struct Option {
    std::string name;
    std::string value;
    std::string text;
    char letter = 0; // its short form, -LETTER, when it has one
};

// Options several commands share, so that they read the same everywhere.
Option dbOption();
// --busy-timeout SECONDS: how long a registry that another program is writing
// is waited for. Every command with dbOption() takes it, right after --db.
Option busyTimeoutOption();
// Reads --busy-timeout into the wait of every registry opened from now on;
// reports the fault and returns false when it is not a number of seconds.
bool readBusyTimeout(const Args &a);
// The exit status of a command whose registry stayed locked past the wait.
constexpr int kExitLocked = 3;
// Says that the registry is locked, with SQLite's reason, and ends the program
// with kExitLocked.
[[noreturn]] void registryLocked(Registry *db, const std::string &why);
// registryLocked when an SQLite result code says the wait ran out.
void failIfLocked(Registry *db, int rc);
// A print command's own options followed by --lang, --pdf, --printer and
// --window: the language and destination of a print.
std::vector<Option> withOutputOptions(std::vector<Option> own);

// One command: its name, its line in the list of commands, the usage line
// after "printara NAME", what it does, its option table (which is also what
// the option reader accepts), closing notes, and what it does.
struct Command {
    std::string name;
    std::string summary;
    std::string synopsis;
    std::string about;
    std::vector<Option> options;
    std::string notes;
    std::function<int(const Args &)> run;
    // What it prints, in the user's words ("the registration cards"), for
    // the message when it cannot be printed.
    std::string printed = "the report";
    // Old option names still read for one release, with a warning: old -> new.
    std::map<std::string, std::string> renamed = {};
    const Option *option(const std::string &name) const;
};

// The command's help: usage, what it does, its options in aligned columns.
std::string helpText(const Command &cmd);
// The line that ends every help: where to report bugs.
std::string bugReportLine();
// The usage fault's second line: "Try 'printara [COMMAND] --help'." for the
// command (nullptr: the program).
std::string tryHelp(const Command *cmd);
// The name among `names` nearest to `typed` by edit distance, when one is
// near enough to be what was meant; "" otherwise.
std::string nearest(const std::string &typed, const std::vector<std::string> &names);

// Rows of two aligned columns, the second starting at the same place on every
// line (a "\n" in a text continues under it); a first column too wide for
// the gap puts its text on the next line.
std::string table(const std::vector<std::pair<std::string, std::string>> &rows, size_t indent = 2);

// The program's version line, as --version prints it.
std::string versionLine();

// "printara: warning: " + text on standard error.
void warn(const std::string &text);

// A report the demo writes: the PDF's file name, the language, and the print
// call (made inside a cycle of its own, with the demo registry open).
struct DemoJob {
    std::string file;
    std::string lang;
    std::function<void()> print;
};
// What a report's command adds to the demo, given the library, the registry
// and its number of documents. Jobs are written in the order of their files.
using DemoJobs = std::function<std::vector<DemoJob>(Api &api, Registry *db, int documents, const std::string &lang)>;

const std::map<std::string, Command> &commands();
const std::vector<DemoJobs> &demoJobs();

struct Registration {
    explicit Registration(Command c, DemoJobs demo = nullptr);
};

enum class Parsed { Ok, Help, Version, Bad };
bool isHelp(const std::string &s);
// Reads the options after the command. --help anywhere asks for help, and
// --version without a value for the program's version, except as the value of
// an option: a value is taken verbatim (a query may well begin with "--"). The
// first fault is reported unless help was asked for.
Parsed parse(int argc, char **argv, int from, const Command &cmd, Args &a);

// Reads option k as a number in [lo, hi]; reports the fault and returns false
// when it is not one.
bool numberOption(const Args &a, const std::string &k, const std::string &def, int base, unsigned long long lo,
                  unsigned long long hi, unsigned long long &out);

// Options naming a file or folder: an empty name would quietly mean something else.
bool pathsGiven(const Args &a, std::initializer_list<const char *> keys);

// The registry: an SQLite file (--db), a database on a PostgreSQL server
// (--pg) or any database an ODBC driver reaches (--odbc), whose handle the
// library adopts.
struct Registry {
    sqlite3 *lite = nullptr;
    PGconn *pg = nullptr;
    void *odbcEnv = nullptr; // SQLHENV and SQLHDBC of --odbc's connection
    void *odbc = nullptr;
    std::string name; // as the user gave it: the file, or the connection string
    Registry() = default;
    Registry(const Registry &) = delete;
    Registry &operator=(const Registry &) = delete;
    ~Registry();
    void *handle() const { return pg ? static_cast<void *>(pg) : odbc ? odbc : static_cast<void *>(lite); }
};
using Db = std::unique_ptr<Registry>;

// Opens a registry and registers the host's SQL function adt2str on it (on
// PostgreSQL adt2str is the server's). path is --db's file, or --pg's
// connection string when --pg was given (see selectRegistry). Its faults name
// `shown` when given (the file a temporary one is written for).
Registry *openRegistry(const std::string &path, bool create, const std::string &shown = {});

// --pg CONNINFO and --odbc CONNSTR, which every command with --db takes in
// its place.
Option pgOption();
Option odbcOption();
// After parse: --pg or --odbc names the registry in place of --db (the
// commands then read "db" as the connection string); refuses two together.
// False when it reported a fault.
bool selectRegistry(Args &a);
// Whether the registry named on the command line is on a server (--pg or
// --odbc), and whether through ODBC.
extern bool registryOnServer;
extern bool registryOnOdbc;

// Rows of a query of the host's own (UTF-8) with integer parameters ?1, ?2...,
// every value as text ("" for null); false with the reason in why when it
// does not run.
bool rowsOf(Registry *db, const std::string &sql, const std::vector<long long> &binds,
            std::vector<std::vector<std::string>> &rows, std::string *why = nullptr);

// What a query (UTF-8) finds when the host asks before the library runs it.
// A statement that writes is not run here: the library runs its query once,
// itself (and refuses one that writes).
enum class Finds { Rows, Nothing, Writes, Fails };
// Fails leaves SQLite's reason in why.
Finds probe(Registry *db, const std::string &sql, std::string &why);

// Whether the host's query finds a row. When it finds none, prints
// "printara: " + nothing on stderr and returns false: the command then exits 1
// without calling the library, so no file is written. A query that does not
// run counts as finding something: the library reports its error as usual.
bool findsRows(Registry *db, const std::string &sql, const std::string &nothing);

// Whether a selection finds a row: 1, 0, or -1 with the reason on stderr when
// it does not run. One that writes counts as finding something.
int rowsFound(Registry *db, const std::string &sql);

// The first column of the query's first row, "" or 0 when there is none. The
// parameter, when given, is bound as ?1.
std::string firstValue(Registry *db, const char *sql, std::optional<long long> bind = std::nullopt);
long long firstNumber(Registry *db, const char *sql, std::optional<long long> bind = std::nullopt);
// The first column of the first row as a date ("yyyy-mm-dd..."), invalid when none.
QDate queryDate(Registry *db, const char *sql);

// --KEY as a date yyyy-mm-dd; reports the fault and returns false when it is not one.
bool dateOption(const std::string &key, const std::string &text, QDate &out);
// A date as the reports print it, dd.mm.yyyy.
std::string printedDate(QDate d);

// One cycle of the library around one print call; returns false when the call
// failed, after saying "printara: " + printed + " could not be printed: " and
// the library's reason (cancelled: the library's words for it). A language
// with no catalogue is warned about once. While the call runs, a one-line
// progress goes to standard error when it is a terminal (not with --quiet),
// and Ctrl+C cancels the report as the status window's button does.
bool cycle(Api &api, Registry *db, const std::string &lang, const std::function<void()> &print, uintptr_t window = 0,
           const std::string &printed = "the report");

// A text of a report that this host supplies by default (a title, a caption),
// in the language `lang` (as for --lang; "" from LANG): the library's
// catalogue for that language translates it as it does the library's own
// texts; without a catalogue or a translation it stays as given.
std::string reportText(Api &api, const std::string &lang, const char *bulgarian);

// The library's last error in UTF-8, without the name of the function that
// failed: what the user reads.
std::string lastError(Api &api);

// The exit status of a print the user cancelled.
constexpr int kExitCancelled = 4;
// Set by cycle(): the last print call was cancelled by the user.
extern bool lastCancelled;
// --quiet (any command): no progress line on standard error.
extern bool quiet;

// --window XID: the X11 window that owns the library's windows, 0 when not given.
bool windowOption(const Args &a, uintptr_t &window);

// --pdf FILE (- for standard output) or --printer as the library's destination.
void setDestination(Api &api, const Args &a);
// The library's destination: a PDF file (UTF-8 name), its folder for the demo.
void sendToFile(Api &api, const std::string &file);

// What every print command sets up once its own options are read: --window,
// --pdf or --printer and the file names checked, the library loaded and the
// registry open. False when it failed, after saying why; status is then the
// exit status.
struct PrintSetup {
    Api api;
    Db db;
    uintptr_t window = 0;
    int status = 0;
    explicit operator bool() const { return db != nullptr; }
};
PrintSetup preparePrint(const Args &a, std::initializer_list<const char *> paths = {"db", "pdf"});

// Closes the registry and ends a print command: the PDF's full path on
// standard output when one was written (with --pdf -, the PDF itself), and
// the exit status.
int finishPrint(Db &db, const Args &a, bool ok);
// The tail of a print command: its destination, one cycle in --lang around
// print, then finishPrint.
int printOnce(PrintSetup &p, const Args &a, const std::function<void()> &print);
// Refuses --pdf together with --printer.
bool oneDestination(const Args &a);
// Prints "printara: " + fault and where the command's help is on standard
// error; returns 2.
int usageError(const Args &a, const std::string &fault);

} // namespace host
