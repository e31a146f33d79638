// The host's adt2str, for the sample's SQLite connections and, built as a
// loadable SQLite extension (PR_SQLITE_EXTENSION), for a connection some
// other code opens: the SQLite ODBC driver loads it by its LoadExt setting.
// The same text either way: the extension's calls go through the API table
// of the SQLite that loads it.
#ifdef PR_SQLITE_EXTENSION
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1
#else
#include <sqlite3.h>
#endif

#include <QDate>

#include <cstdio>
#include <string>

namespace {

// "yyyy-mm-dd" at the start of s, followed by nothing, a blank or 'T' and a
// time. Returns an invalid date when s is not such a text.
QDate parseIsoDate(const char *s, int len) {
    auto digits = [&](int from, int n) {
        int v = 0;
        for (int i = from; i < from + n; ++i) {
            if (s[i] < '0' || s[i] > '9')
                return -1;
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    if (len < 10 || s[4] != '-' || s[7] != '-')
        return {};
    if (len > 10 && s[10] != ' ' && s[10] != 'T')
        return {};
    const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    if (y < 0 || m < 0 || d < 0)
        return {};
    return QDate(y, m, d); // invalid for 2026-02-30 and the like
}

bool isBlank(const char *s, int len) {
    for (int i = 0; i < len; ++i)
        if (s[i] != ' ' && s[i] != '\t' && s[i] != '\r' && s[i] != '\n')
            return false;
    return true;
}

void adt2str(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    if (argc != 1) {
        sqlite3_result_error(ctx, "adt2str takes one argument", -1);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // A number is not read as a Julian day: the registry stores dates as text,
    // and a number here means a query passed the wrong column.
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_error(ctx, "adt2str: not an ISO-8601 date text", -1);
        return;
    }
    const char *s = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int len = sqlite3_value_bytes(argv[0]);
    if (isBlank(s, len)) {
        sqlite3_result_null(ctx);
        return;
    }
    const QDate d = parseIsoDate(s, len);
    if (!d.isValid()) {
        const std::string msg = "adt2str: not an ISO-8601 date: " + std::string(s, size_t(len));
        sqlite3_result_error(ctx, msg.c_str(), -1);
        return;
    }
    char out[16];
    std::snprintf(out, sizeof out, "%02d.%02d.%04d", d.day(), d.month(), d.year());
    sqlite3_result_text(ctx, out, -1, SQLITE_TRANSIENT);
}

} // namespace

extern "C" int printara_sample_register_adt2str(sqlite3 *db) {
    return sqlite3_create_function_v2(db, "adt2str", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                      nullptr, adt2str, nullptr, nullptr, nullptr);
}

#ifdef PR_SQLITE_EXTENSION
// The entry point SQLite looks for first when none is named.
extern "C" __attribute__((visibility("default"))) int sqlite3_extension_init(sqlite3 *db, char **,
                                                                             const sqlite3_api_routines *api) {
    SQLITE_EXTENSION_INIT2(api);
    return printara_sample_register_adt2str(db);
}
#endif
