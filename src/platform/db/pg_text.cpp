// Statement texts as the server gets them: placeholders, statement count,
// the first word.
#include "platform/db/pg_text.h"

namespace pr::db::pg {

namespace {

bool identStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c & 0x80); }
bool identChar(char c) { return identStart(c) || (c >= '0' && c <= '9') || c == '$'; }

// Past a comment or quoted part starting at i (none: i itself).
size_t skipQuoted(const QByteArray &s, size_t i) {
    const size_t n = size_t(s.size());
    const char c = s[qsizetype(i)];
    auto at = [&](size_t k) { return k < n ? s[qsizetype(k)] : '\0'; };
    if (c == '-' && at(i + 1) == '-') {
        while (i < n && s[qsizetype(i)] != '\n')
            ++i;
        return i;
    }
    if (c == '/' && at(i + 1) == '*') {
        int depth = 0;
        while (i < n) {
            if (at(i) == '/' && at(i + 1) == '*') {
                ++depth;
                i += 2;
            } else if (at(i) == '*' && at(i + 1) == '/') {
                i += 2;
                if (--depth == 0)
                    return i;
            } else {
                ++i;
            }
        }
        return n;
    }
    if (c == '\'' || c == '"') {
        // E'...' strings take backslash escapes.
        const bool escapes = c == '\'' && i > 0 && (at(i - 1) == 'e' || at(i - 1) == 'E') &&
                             (i < 2 || !identChar(at(i - 2)));
        for (++i; i < n; ++i) {
            if (escapes && at(i) == '\\') {
                ++i;
            } else if (at(i) == c) {
                if (at(i + 1) != c)
                    return i + 1;
                ++i; // a doubled quote stays inside
            }
        }
        return n;
    }
    if (c == '$' && (i == 0 || !identChar(at(i - 1)))) {
        size_t j = i + 1;
        if (j < n && identStart(at(j)) && !(at(j) & 0x80)) {
            while (j < n && identChar(at(j)) && at(j) != '$')
                ++j;
        }
        if (at(j) != '$')
            return i; // $1 and the like
        const QByteArray tag = s.mid(qsizetype(i), qsizetype(j - i + 1));
        const qsizetype close = s.indexOf(tag, qsizetype(j + 1));
        return close < 0 ? n : size_t(close + tag.size());
    }
    return i;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A name followed by '(' (blanks and comments between) is a call: kept, so
// that calls the report may not make are refused by name.
void noteCall(Scanned &out, const QByteArray &s, size_t end, const QByteArray &name) {
    const size_t n = size_t(s.size());
    while (end < n) {
        const size_t past = skipQuoted(s, end);
        const char c = s[qsizetype(end)];
        if (past != end && (c == '-' || c == '/'))
            end = past;
        else if (blank(c))
            ++end;
        else
            break;
    }
    if (end < n && s[qsizetype(end)] == '(')
        out.calls << name;
}

// A double-quoted name as the server reads it.
QByteArray quotedName(const QByteArray &s, size_t from, size_t past) {
    return s.mid(qsizetype(from + 1), qsizetype(past - from - 2)).replace("\"\"", "\"");
}

// ":name" at i (a parameter): $n in the text, the name in names once.
size_t placeholder(Scanned &out, const QByteArray &s, size_t i) {
    const size_t n = size_t(s.size());
    size_t j = i + 1;
    while (j < n && identChar(s[qsizetype(j)]) && s[qsizetype(j)] != '$')
        ++j;
    const QString name = QString::fromUtf8(s.mid(qsizetype(i + 1), qsizetype(j - i - 1)));
    qsizetype k = 0;
    for (; k < out.names.size(); ++k)
        if (out.names[k].compare(name, Qt::CaseInsensitive) == 0)
            break;
    if (k == out.names.size())
        out.names << name;
    out.text += '$' + QByteArray::number(k + 1);
    return j;
}

} // namespace

Scanned scan(const QString &sql) {
    Scanned out;
    const QByteArray s = sql.toUtf8();
    const size_t n = size_t(s.size());
    out.text.reserve(s.size() + 16);
    bool ended = false; // a ';' closed the first statement
    size_t i = 0;
    while (i < n) {
        const char c = s[qsizetype(i)];
        const size_t past = skipQuoted(s, i);
        if (past != i) {
            const bool comment = c == '-' || c == '/';
            if (!comment) {
                if (ended)
                    out.several = true;
                out.empty = false;
            }
            if (c == '"' && past - i >= 2 && s[qsizetype(past - 1)] == '"')
                noteCall(out, s, past, quotedName(s, i, past));
            out.text += s.mid(qsizetype(i), qsizetype(past - i));
            i = past;
            continue;
        }
        if (blank(c)) {
            out.text += c;
            ++i;
            continue;
        }
        if (c == ';') {
            ended = !out.empty || ended;
            out.text += c;
            ++i;
            continue;
        }
        if (ended)
            out.several = true;
        if (out.empty && identStart(c)) {
            size_t j = i;
            while (j < n && identChar(s[qsizetype(j)]))
                ++j;
            out.firstWord = s.mid(qsizetype(i), qsizetype(j - i)).toLower();
        }
        out.empty = false;
        if (c == ':' && i + 1 < n && s[qsizetype(i + 1)] == ':') {
            out.text += "::";
            i += 2;
            continue;
        }
        if (c == ':' && i + 1 < n && identStart(s[qsizetype(i + 1)])) {
            i = placeholder(out, s, i);
            continue;
        }
        if (identStart(c)) {
            // A whole word, so a ':' inside a name is never taken for a parameter.
            size_t j = i;
            while (j < n && identChar(s[qsizetype(j)]))
                ++j;
            const QByteArray word = s.mid(qsizetype(i), qsizetype(j - i));
            noteCall(out, s, j, word.toLower());
            out.text += word;
            i = j;
            continue;
        }
        if (c == '$' && out.marker.isEmpty() && i + 1 < n && s[qsizetype(i + 1)] >= '0' && s[qsizetype(i + 1)] <= '9') {
            size_t j = i + 1;
            while (j < n && s[qsizetype(j)] >= '0' && s[qsizetype(j)] <= '9')
                ++j;
            out.marker = s.mid(qsizetype(i), qsizetype(j - i));
        }
        out.text += c;
        ++i;
    }
    return out;
}

bool refusedFirstWord(const QByteArray &w) {
    static const char *const kStatements[] = {
        "abort",    "alter",   "analyse",  "analyze",  "begin",   "call",     "checkpoint", "close",
        "cluster",  "comment", "commit",   "copy",     "create",  "deallocate", "declare", "delete",
        "discard",  "do",      "drop",     "end",      "execute", "explain",  "fetch",    "grant",
        "import",   "insert",  "listen",   "load",     "lock",    "merge",    "move",     "notify",
        "prepare",  "reassign", "refresh", "reindex",  "release", "reset",    "revoke",   "rollback",
        "savepoint", "security", "set",    "show",     "start",   "truncate", "unlisten", "update",
        "vacuum"};
    for (const char *k : kStatements)
        if (w == k)
            return true;
    return false;
}

// Functions whose effect the rollback of the report's read-only transaction
// does not undo: they act on the session (session-level advisory locks; the
// transaction-level ones go with the rollback), on the server's files, on
// other sessions or through connections of their own.
QByteArray refusedCall(const Scanned &st) {
    static const char *const kOutside[] = {
        "pg_advisory_lock", "pg_advisory_lock_shared", "pg_try_advisory_lock", "pg_try_advisory_lock_shared",
        "pg_advisory_unlock", "pg_advisory_unlock_shared", "pg_advisory_unlock_all",
        "lo_import", "lo_export", "pg_file_write", "pg_file_rename", "pg_file_unlink", "pg_file_sync",
        "pg_logfile_rotate", "pg_rotate_logfile", "pg_reload_conf", "pg_cancel_backend", "pg_terminate_backend"};
    for (const QByteArray &call : st.calls) {
        if (call == "dblink" || call.startsWith("dblink_"))
            return call;
        for (const char *k : kOutside)
            if (call == k)
                return call;
    }
    return {};
}

} // namespace pr::db::pg
