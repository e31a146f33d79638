// The SQLite driver: runs queries on the host's open sqlite3 handle.
//
// The handle belongs to the host. This driver never opens one and never closes
// one; detach() only forgets it. It runs one read-only statement and nothing
// else (see Connection): the text is prepared, which changes nothing, and
// refused before the first step when it holds a second statement, when SQLite
// says the statement may write, or when it is not a query at all. SQLite counts
// transaction control (begin, commit, savepoint) as read-only, and attach or a
// pragma change the host's connection without writing a file, so only
// select, with and values may start the statement.
#include "platform/common/error.h"
#include "platform/db/dataset.h"

#include <sqlite3.h>

namespace pr::db {

namespace {

class Statement {
public:
    explicit Statement(sqlite3_stmt *s) : s_(s) {}
    ~Statement() { sqlite3_finalize(s_); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    sqlite3_stmt *get() const { return s_; }

private:
    sqlite3_stmt *s_;
};

// Past blanks and SQL comments ("-- to the end of the line", "/* ... */").
const char *skipBlanks(const char *p, const char *end) {
    for (;;) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v'))
            ++p;
        if (end - p >= 2 && p[0] == '-' && p[1] == '-') {
            while (p < end && *p != '\n')
                ++p;
        } else if (end - p >= 2 && p[0] == '/' && p[1] == '*') {
            p += 2;
            while (p < end && !(end - p >= 2 && p[0] == '*' && p[1] == '/'))
                ++p;
            p = p < end ? p + 2 : end;
        } else {
            return p;
        }
    }
}

// Whether the statement at p starts with a keyword other than select, with or
// values. A word that is no keyword is left to the parser's syntax error.
bool startsWithAnotherKeyword(const char *p, const char *end) {
    const char *w = p;
    while (p < end && ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')))
        ++p;
    const QByteArray word = QByteArray(w, int(p - w)).toLower();
    if (word == "select" || word == "with" || word == "values")
        return false;
    return sqlite3_keyword_check(word.constData(), int(word.size())) != 0;
}

QString isoText(const QVariant &v) {
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        return t.toString(t.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
    }
    case QMetaType::QDateTime: {
        // The form SQLite's own date functions read and write.
        const QDateTime dt = v.toDateTime();
        return dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                            : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    default:
        return v.toString();
    }
}

class SqliteConnection final : public Connection {
public:
    explicit SqliteConnection(sqlite3 *db) : db_(db) {}

    Result runReadOnly(const QString &sql, const Params &params) override {
        if (!db_)
            throw DbError(QStringLiteral("The database connection is not attached"));
        const QByteArray text = sql.toUtf8();
        const char *from = text.constData();
        const char *end = from + text.size();
        // Blanks, comments and empty statements before the first real one.
        while ((from = skipBlanks(from, end)) < end && *from == ';')
            ++from;
        if (from == end)
            throw DbError(QStringLiteral("No SQL statement available"));
        // Checked before the text is prepared: preparing a pragma already sets
        // some of the connection's flags.
        if (startsWithAnotherKeyword(from, end))
            throw DbError(QString::fromLatin1(kNotOneReadOnlyStatement));
        sqlite3_stmt *raw = nullptr;
        const char *rest = nullptr; // what follows the statement
        if (sqlite3_prepare_v2(db_, from, int(end - from), &raw, &rest) != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(db_)));
        if (!raw)
            throw DbError(QStringLiteral("No SQL statement available"));
        Statement stmt(raw);
        if (skipBlanks(rest ? rest : end, end) != end || !sqlite3_stmt_readonly(raw))
            throw DbError(QString::fromLatin1(kNotOneReadOnlyStatement));

        bind(stmt.get(), params);

        Result result;
        const int columns = sqlite3_column_count(raw);
        result.columns.reserve(size_t(columns));
        for (int c = 0; c < columns; ++c) {
            const char *decl = sqlite3_column_decltype(raw, c);
            result.columns.push_back({QString::fromUtf8(sqlite3_column_name(raw, c)),
                                      decl ? QString::fromUtf8(decl) : QString()});
        }
        for (;;) {
            const int rc = sqlite3_step(raw);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                throw DbError(QString::fromUtf8(sqlite3_errmsg(db_)));
            std::vector<QVariant> row(static_cast<size_t>(columns));
            for (int c = 0; c < columns; ++c)
                row[size_t(c)] = cell(raw, c);
            result.addRow(std::move(row));
        }
        return result;
    }

    void detach() override { db_ = nullptr; }
    bool attached() const override { return db_ != nullptr; }

private:
    // Every parameter of the statement is bound by value, matched to the given
    // names without regard to letter case; the SQL text itself is never changed.
    void bind(sqlite3_stmt *s, const Params &params) {
        const int count = sqlite3_bind_parameter_count(s);
        for (int i = 1; i <= count; ++i) {
            const char *rawName = sqlite3_bind_parameter_name(s, i);
            if (!rawName)
                throw DbError(QStringLiteral("Unnamed parameters are not supported; use :name"));
            const QString name = QString::fromUtf8(rawName + 1); // without ':', '@' or '$'
            const QVariant *value = nullptr;
            for (const auto &p : params)
                if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
                    value = &p.second;
                    break;
                }
            if (!value)
                throw DbError(QStringLiteral("No value for parameter '%1'").arg(name));
            int rc = SQLITE_OK;
            const QVariant &v = *value;
            if (v.isNull()) {
                rc = sqlite3_bind_null(s, i);
            } else {
                switch (v.metaType().id()) {
                case QMetaType::Bool:
                case QMetaType::Int:
                case QMetaType::UInt:
                case QMetaType::LongLong:
                case QMetaType::Short:
                case QMetaType::UShort:
                    rc = sqlite3_bind_int64(s, i, v.toLongLong());
                    break;
                case QMetaType::Double:
                case QMetaType::Float:
                    rc = sqlite3_bind_double(s, i, v.toDouble());
                    break;
                case QMetaType::QByteArray: {
                    const QByteArray b = v.toByteArray();
                    rc = sqlite3_bind_blob64(s, i, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
                    break;
                }
                default: {
                    const QByteArray t = isoText(v).toUtf8();
                    rc = sqlite3_bind_text64(s, i, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT,
                                             SQLITE_UTF8);
                    break;
                }
                }
            }
            if (rc != SQLITE_OK)
                throw DbError(QString::fromUtf8(sqlite3_errmsg(db_)));
        }
    }

    static QVariant cell(sqlite3_stmt *s, int c) {
        switch (sqlite3_column_type(s, c)) {
        case SQLITE_INTEGER:
            return qint64(sqlite3_column_int64(s, c));
        case SQLITE_FLOAT:
            return sqlite3_column_double(s, c);
        case SQLITE_TEXT: {
            const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(s, c));
            return QString::fromUtf8(t, sqlite3_column_bytes(s, c));
        }
        case SQLITE_BLOB: {
            const void *b = sqlite3_column_blob(s, c);
            return QByteArray(static_cast<const char *>(b), sqlite3_column_bytes(s, c));
        }
        default:
            return QVariant();
        }
    }

    sqlite3 *db_;
};

} // namespace

std::unique_ptr<Connection> adoptSqlite(void *sqlite3Handle) {
    if (!sqlite3Handle)
        throw DbError(QStringLiteral("No open database handle to adopt"));
    return std::make_unique<SqliteConnection>(static_cast<sqlite3 *>(sqlite3Handle));
}

} // namespace pr::db
