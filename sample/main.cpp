// printara-sample: writes a new sample registry file.
//
// The registry is written to a temporary file beside the target and moved into
// place only when complete, so a failed run leaves no half-filled registry and
// never touches an existing file unless --force is given.
#include "sample.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QDate>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

// Goes to stdout when help was asked for and to stderr after a mistake. The printed default date
// comes from the same defaultToday() that main starts with, so the two agree.
void usage(FILE *to) {
    std::fprintf(to,
                 "usage: printara-sample DB.sqlite [--documents N] [--seed S] [--today YYYY-MM-DD] [--force]\n"
                 "  --documents N  number of registered documents (default 500)\n"
                 "  --seed S       seed of the generator (default 20261222); equal seeds give equal registries\n"
                 "  --today DATE   the day the registry ends (default %s)\n"
                 "  --force        replace an existing file\n",
                 qPrintable(pr::sample::defaultToday().toString(Qt::ISODate)));
}

// Accepts only a string that is a decimal number to its very end: end == s catches text without
// digits, *end catches a tail as in "12x". errno is cleared first because strtoll sets it on
// overflow but never resets it. On failure *out keeps its old value.
bool parseInt(const char *s, long long lo, long long hi, long long *out) {
    char *end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s, &end, 10);
    if (errno || end == s || *end || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

bool exists(const std::string &path) { return ::access(path.c_str(), F_OK) == 0; }

} // namespace

int main(int argc, char **argv) {
    std::string target;
    long long documents = 500, seed = 20261222;
    QDate today = pr::sample::defaultToday();
    bool force = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the argument after the option and advances the loop's own i, so the value is not
        // read again as an option or file name. A value that looks like an option is taken too:
        // "--seed --force" hands "--force" to parseInt, which refuses it.
        auto value = [&](const char *name) -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "printara-sample: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--documents") {
            if (!parseInt(value("--documents"), 0, 10000000, &documents)) {
                std::fprintf(stderr, "printara-sample: --documents takes a number from 0 to 10000000\n");
                return 2;
            }
        } else if (a == "--seed") {
            // The upper bound is the largest uint32_t, so the cast in the generate() call loses
            // nothing; the limit on --documents likewise fits an int.
            if (!parseInt(value("--seed"), 0, 0xFFFFFFFFLL, &seed)) {
                std::fprintf(stderr, "printara-sample: --seed takes a number from 0 to 4294967295\n");
                return 2;
            }
        } else if (a == "--today") {
            today = QDate::fromString(QString::fromLocal8Bit(value("--today")), Qt::ISODate);
            if (!today.isValid()) {
                std::fprintf(stderr, "printara-sample: --today takes a date as YYYY-MM-DD\n");
                return 2;
            }
        } else if (a == "--force") {
            force = true;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "printara-sample: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        } else if (target.empty()) {
            target = a;
        } else {
            std::fprintf(stderr, "printara-sample: only one registry file may be named\n");
            return 2;
        }
    }
    if (target.empty()) {
        usage(stderr);
        return 2;
    }
    // An early answer before any work is done; link() below makes the binding check. Status 1
    // means the run failed, 2 that the command line was wrong.
    if (!force && exists(target)) {
        std::fprintf(stderr, "printara-sample: %s exists; use --force to replace it\n", target.c_str());
        return 1;
    }

    // Staying in the target's directory keeps both names on one file system, which rename() and
    // link() need. With process id 4711, reg.sqlite is built as reg.sqlite.part-4711. A leftover
    // of that name is removed first, since SQLite would open it as an existing database.
    const std::string temp = target + ".part-" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    sqlite3 *db = nullptr;
    try {
        // A failed open usually still yields a handle that carries the message and must be closed,
        // which the catch block does.
        if (sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("cannot create ") + temp + ": " +
                                     (db ? sqlite3_errmsg(db) : "out of memory"));
        pr::sample::createSchema(db);
        pr::sample::generate(db, int(documents), uint32_t(seed), today);
        // Closing comes before the move, so the file is complete when it gets its final name.
        if (sqlite3_close(db) != SQLITE_OK)
            throw std::runtime_error(std::string("closing ") + temp + ": " + sqlite3_errmsg(db));
        // The handle is gone now; a null here keeps the catch block from closing it again when the
        // move fails.
        db = nullptr;
        if (force) {
            // rename() replaces an existing target in one step, so readers see either the old file
            // or the new one.
            if (std::rename(temp.c_str(), target.c_str()) != 0)
                throw std::runtime_error("cannot move the registry to " + target + ": " + std::strerror(errno));
        } else {
            // link() fails when the target appeared meanwhile: never overwrite without --force.
            if (::link(temp.c_str(), target.c_str()) != 0)
                throw std::runtime_error("cannot write " + target + ": " + std::strerror(errno));
            ::unlink(temp.c_str());
        }
    } catch (const std::exception &e) {
        if (db)
            sqlite3_close(db);
        ::unlink(temp.c_str());
        std::fprintf(stderr, "printara-sample: %s\n", e.what());
        return 1;
    }
    std::printf("%s: %lld documents, seed %lld, up to %s\n", target.c_str(), documents, seed,
                qPrintable(today.toString(Qt::ISODate)));
    return 0;
}
