#pragma once
// What the list commands ask the registry themselves before printing: whether
// a selection finds anything, and the dates they default to.
#include <sqlite3.h>

#include <QDate>
#include <QString>
#include <cstdio>
#include <string>

namespace host {

// Rows the query returns, or -1 with the reason on stderr when it does not run.
inline long long queryRows(sqlite3 *db, const std::string &sql) {
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "printara: the query does not run: %s\n", sqlite3_errmsg(db));
        sqlite3_finalize(st);
        return -1;
    }
    long long n = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        ++n;
    if (rc != SQLITE_DONE) {
        std::fprintf(stderr, "printara: the query does not run: %s\n", sqlite3_errmsg(db));
        n = -1;
    }
    sqlite3_finalize(st);
    return n;
}

// The first column of the first row as a date ("yyyy-mm-dd..."), invalid when none.
inline QDate queryDate(sqlite3 *db, const char *sql) {
    sqlite3_stmt *st = nullptr;
    QDate d;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
        sqlite3_column_type(st, 0) == SQLITE_TEXT)
        d = QDate::fromString(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))).left(10),
                              Qt::ISODate);
    sqlite3_finalize(st);
    return d;
}

// --KEY as a date yyyy-mm-dd; reports the fault and returns false when it is not one.
inline bool dateOption(const std::string &key, const std::string &text, QDate &out) {
    out = QDate::fromString(QString::fromStdString(text), QStringLiteral("yyyy-MM-dd"));
    if (out.isValid())
        return true;
    std::fprintf(stderr, "printara: --%s takes a date yyyy-mm-dd, not \"%s\"\n", key.c_str(), text.c_str());
    return false;
}

inline std::string printedDate(QDate d) { return d.toString(QStringLiteral("dd.MM.yyyy")).toStdString(); }

} // namespace host
