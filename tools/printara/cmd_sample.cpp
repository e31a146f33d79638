// printara sample: writes a new sample registry.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "host.h"
#include "sample.h"

namespace fs = std::filesystem;
using namespace host;

namespace {

int cmdSample(const Args &a) {
    if (!a.has("db"))
        return usageError(a, "--db, --pg or --odbc is required");
    if (!pathsGiven(a, {"db"}))
        return 2;
    unsigned long long documents = 0, seed = 0;
    if (!numberOption(a, "documents", "300", 10, 0, 10000000, documents) ||
        !numberOption(a, "seed", "20261222", 10, 0, UINT32_MAX, seed))
        return 2;
    const std::string path = a.get("db");
    const bool force = a.has("force");
    if (registryOnServer) {
        // One transaction on the server: a failure leaves nothing behind.
        Db db(openRegistry(path, false));
        if (!db)
            return 1;
        if (db->odbc)
            pr::sample::createOdbc(db->odbc, int(documents), uint32_t(seed), pr::sample::defaultToday(), force);
        else
            pr::sample::createPg(db->pg, int(documents), uint32_t(seed), pr::sample::defaultToday(), force);
        std::printf("%s\n", path.c_str());
        return 0;
    }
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
    // Made here first, so that a folder that is missing or not writable is
    // told with the system's reason against the name the user gave.
    if (const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); fd >= 0) {
        ::close(fd);
    } else {
        std::fprintf(stderr, "printara: cannot write the registry %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    // Every fault below is the target's, told by the name the user gave: the
    // file written aside is this program's business.
    try {
        Db db(openRegistry(temp, true, path));
        if (!db) {
            ::unlink(temp.c_str());
            return 1;
        }
        pr::sample::createSchema(db->lite);
        pr::sample::generate(db->lite, int(documents), uint32_t(seed));
        if (sqlite3_close(db->lite) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db->lite));
        db->lite = nullptr;
        // link() fails when the file appeared meanwhile: never overwrite without --force.
        if (force ? std::rename(temp.c_str(), path.c_str()) != 0 : ::link(temp.c_str(), path.c_str()) != 0)
            throw std::runtime_error(std::strerror(errno));
        ::unlink(temp.c_str());
    } catch (const std::exception &e) {
        ::unlink(temp.c_str());
        std::fprintf(stderr, "printara: cannot write the registry %s: %s\n", path.c_str(), e.what());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}

const Registration reg({"sample",
                        "write a new sample registry",
                        "(--db FILE | --pg CONNINFO | --odbc CONNSTR) [options]",
                        "Writes a new sample registry; an existing FILE is kept unless --force. On\n"
                        "PostgreSQL it creates the tables and adt2str in the database CONNINFO names, with\n"
                        "the same rows as the file for the same seed; one that has them already is kept\n"
                        "unless --force, which drops the sample's tables first. Through ODBC it does the\n"
                        "same on the database CONNSTR reaches: on MariaDB adt2str is a stored function;\n"
                        "on an SQLite file the connection string loads it (LoadExt=printara_adt2str.so).",
                        {
                            {"db", "FILE", "the registry to write (an SQLite file)"},
                            pgOption(),
                            odbcOption(),
                            {"documents", "N", "how many documents (default 300)"},
                            {"seed", "S", "the seed of the made-up data (default 20261222)"},
                            {"force", "", "replace an existing FILE; only a regular file is replaced"},
                        },
                        "",
                        cmdSample});

} // namespace
