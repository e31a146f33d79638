// printara: the command-line host. It loads libPrintara.so with dlopen exactly
// as a records-office host does, opens a registry, registers the host's SQL
// function adt2str, and calls initdll, SetLang, one print export and freedll.
// Each command is a file of its own (cmd_*.cpp).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "host.h"
#include "printara.h"

using namespace host;

namespace {

// The program's own options, before the command.
const std::vector<std::pair<std::string, std::string>> kProgramOptions = {
    {"--lib LIB", "the library to load (default: " PRINTARA_SONAME " from the library folder)"},
    {"-h, --help", "this help; COMMAND --help tells a command's options"},
    {"-V, --version", "the program's version"},
};

// What the exit status says, for every command.
const std::vector<std::pair<std::string, std::string>> kExitStatus = {
    {"0", "done: the report was shown, printed or written"},
    {"1", "nothing printed: the registry, the selection or the library failed or found nothing"},
    {"2", "the command line is wrong, or the library cannot be loaded"},
    {"3", "the registry stayed locked by another program longer than --busy-timeout"},
    {"4", "cancelled: the user stopped the report (Ctrl+C, or Cancel in the status window); nothing written"},
};

std::string usage() {
    std::string u = "usage: printara [--lib LIB] COMMAND [options]\n"
                    "       printara --help | --version\n"
                    "Loads " PRINTARA_SONAME " and prints a report from a registry database.\n\n"
                    "commands:\n";
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto &[name, cmd] : commands())
        rows.emplace_back(name, cmd.summary);
    u += table(rows) + "\noptions:\n" + table(kProgramOptions) + "\nexit status:\n" + table(kExitStatus);
    u += "\nAn option's value follows it as the next argument or as --option=VALUE.\n";
    u += "Every command that reads a registry file (--db FILE) reads one on PostgreSQL with\n"
         "--pg CONNINFO instead, a libpq connection string (\"host=/run/postgresql dbname=reg\").\n";
    u += "While a report is made, a progress line is shown on standard error when it is a\n"
         "terminal; --quiet (after any command) leaves it out. Ctrl+C cancels the report,\n"
         "also while its preview is open.\n";
    return u + "\n" + bugReportLine() + "\n";
}

// Qt, started by the library, warns on every run of a user without a runtime
// folder (root on a console, CI). It would make the very folder it names;
// making it here, as the login would have, keeps ordinary runs quiet.
void ensureRuntimeDir() {
    if (std::getenv("XDG_RUNTIME_DIR"))
        return;
    const std::string dir = "/tmp/runtime-" + std::to_string(::getuid());
    ::mkdir(dir.c_str(), 0700);
    struct stat st{};
    // Only a private folder of this user's own; otherwise Qt says what is wrong.
    if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        (st.st_mode & 077) == 0)
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 0);
}

} // namespace

int main(int argc, char **argv) {
    int i = 1;
    // By its soname, through this program's RUNPATH ($ORIGIN-relative: the build
    // tree's lib/, or the installed libdir) and then the loader's own search.
    libPath = PRINTARA_SONAME;
    if (i < argc && (!std::strcmp(argv[i], "--lib") || !std::strncmp(argv[i], "--lib=", 6))) {
        if (argv[i][5] == '=') {
            libPath = argv[i] + 6;
            i += 1;
        } else if (i + 1 < argc) {
            libPath = argv[i + 1];
            i += 2;
        } else {
            std::fputs("printara: --lib needs a file name\n", stderr);
            return 2;
        }
        if (libPath.empty()) {
            std::fputs("printara: --lib needs a file name\n", stderr);
            return 2;
        }
    }
    if (i < argc && (!std::strcmp(argv[i], "--version") || !std::strcmp(argv[i], "-V"))) {
        std::printf("%s\n", versionLine().c_str());
        return 0;
    }
    if (i >= argc || isHelp(argv[i])) {
        std::fputs(usage().c_str(), i >= argc ? stderr : stdout);
        return i >= argc ? 2 : 0;
    }
    const std::string name = argv[i++];
    auto cmd = commands().find(name);
    if (cmd == commands().end()) {
        std::vector<std::string> names;
        for (const auto &[n, c] : commands())
            names.push_back(n);
        const bool option = name[0] == '-';
        const std::string near = option ? nearest(name.substr(name.find_first_not_of('-')), {"lib", "help", "version"})
                                        : nearest(name, names);
        std::fprintf(stderr, "printara: unknown %s %s%s\n%s\n", option ? "option" : "command", name.c_str(),
                     near.empty() ? "" : (" (did you mean " + std::string(option ? "--" : "") + near + "?)").c_str(),
                     tryHelp(nullptr).c_str());
        return 2;
    }
    Args a;
    switch (parse(argc, argv, i, cmd->second, a)) {
    case Parsed::Help: std::fputs(helpText(cmd->second).c_str(), stdout); return 0;
    case Parsed::Version: std::printf("%s\n", versionLine().c_str()); return 0;
    case Parsed::Bad: return 2;
    case Parsed::Ok: break;
    }
    if (cmd->second.option("busy-timeout") && !readBusyTimeout(a))
        return 2;
    if (!selectRegistry(a))
        return 2;
    ensureRuntimeDir();
    try {
        return cmd->second.run(a);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "printara: %s\n", e.what());
    } catch (...) {
        std::fputs("printara: an unexpected error stopped the command\n", stderr);
    }
    return 1;
}
