// printara: the command-line host. It loads libPrintara.so with dlopen exactly
// as a records-office host does, opens a registry, registers the host's SQL
// function adt2str, and calls initdll, SetLang, one print export and freedll.
// Each command is a file of its own (cmd_*.cpp).
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <unistd.h>
#include <algorithm>

#include "host.h"

using namespace host;

namespace {

std::string usage() {
    std::string u = "usage: printara [--lib LIB] COMMAND [options]\n"
                    "Loads libPrintara.so and prints a report from a registry database.\n\n"
                    "commands:\n";
    for (const auto &[name, cmd] : commands()) {
        std::string line = "  " + name;
        line.resize(std::max<size_t>(line.size() + 1, 10), ' ');
        u += line + cmd.summary + "\n";
    }
    u += "\nprintara COMMAND --help tells the options of a command. An option's value follows\n"
         "it as the next argument or as --option=VALUE.\n";
    return u;
}

std::string exeDir() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    std::string p(buf, size_t(n));
    return p.substr(0, p.rfind('/'));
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
        std::fputs(usage().c_str(), i >= argc ? stderr : stdout);
        return i >= argc ? 2 : 0;
    }
    const std::string name = argv[i++];
    auto cmd = commands().find(name);
    if (cmd == commands().end()) {
        std::fprintf(stderr, "printara: unknown %s %s\n\n%s", name[0] == '-' ? "option" : "command", name.c_str(),
                     usage().c_str());
        return 2;
    }
    Args a;
    switch (parse(argc, argv, i, cmd->second, a)) {
    case Parsed::Help: std::fputs(cmd->second.help, stdout); return 0;
    case Parsed::Bad: return 2;
    case Parsed::Ok: break;
    }
    try {
        return cmd->second.run(a);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "printara: %s\n", e.what());
    } catch (...) {
        std::fputs("printara: an unexpected error stopped the command\n", stderr);
    }
    return 1;
}
