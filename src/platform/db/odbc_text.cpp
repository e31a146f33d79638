#include "platform/db/odbc_text.h"

namespace pr::db::odbc {

namespace {

bool identStart(QChar c) { return c.isLetter() || c == u'_'; }
bool identChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// Past a comment or quoted part starting at i (none: i itself).
qsizetype skipQuoted(const QString &s, qsizetype i, const Lexis &lx) {
    const qsizetype n = s.size();
    auto at = [&](qsizetype k) { return k < n ? s[k] : QChar(); };
    const QChar c = s[i];
    if ((c == u'-' && at(i + 1) == u'-') || (lx.hashComments && c == u'#')) {
        while (i < n && s[i] != u'\n')
            ++i;
        return i;
    }
    if (c == u'/' && at(i + 1) == u'*') {
        const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
        return end < 0 ? n : end + 2;
    }
    if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
        const QChar close = c == u'[' ? QChar(u']') : c;
        for (++i; i < n; ++i) {
            if (lx.backslashEscapes && c == u'\'' && s[i] == u'\\') {
                ++i;
            } else if (s[i] == close) {
                if (at(i + 1) != close)
                    return i + 1;
                ++i; // a doubled quote stays inside
            }
        }
        return n;
    }
    return i;
}

void addOnce(QStringList &list, const QString &w) {
    if (!list.contains(w))
        list << w;
}

} // namespace

Scanned scan(const QString &s, const Lexis &lx) {
    Scanned out;
    const qsizetype n = s.size();
    out.text.reserve(n + 8);
    bool ended = false; // a ';' closed the first statement
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        const qsizetype past = skipQuoted(s, i, lx);
        if (past != i) {
            const bool comment = c == u'-' || c == u'/' || c == u'#';
            if (!comment) {
                out.several = out.several || ended;
                out.empty = false;
            }
            out.text += QStringView(s).mid(i, past - i);
            i = past;
            continue;
        }
        if (c.isSpace()) {
            out.text += c;
            ++i;
            continue;
        }
        if (c == u';') {
            ended = ended || !out.empty;
            out.text += c;
            ++i;
            continue;
        }
        out.several = out.several || ended;
        if (c == u':' && i + 1 < n && s[i + 1] == u'=') {
            out.assigns = true;
        } else if (c == u':' && i + 1 < n && s[i + 1] == u':') {
            out.text += QLatin1String("::"); // a cast
            i += 2;
            out.empty = false;
            continue;
        } else if (c == u':' && i + 1 < n && identStart(s[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && identChar(s[j]))
                ++j;
            out.markers << s.mid(i + 1, j - i - 1);
            out.text += u'?';
            out.empty = false;
            i = j;
            continue;
        } else if (c == u'?') {
            out.positional = true;
        }
        if (identStart(c)) {
            qsizetype j = i;
            while (j < n && identChar(s[j]))
                ++j;
            const QString word = s.mid(i, j - i).toLower();
            if (out.empty)
                out.firstWord = word;
            addOnce(out.words, word);
            out.wordRun += (out.wordRun.isEmpty() ? QString() : QStringLiteral(" ")) + word;
            qsizetype k = j;
            while (k < n && s[k].isSpace())
                ++k;
            if (k < n && s[k] == u'(')
                addOnce(out.calls, word);
            out.text += QStringView(s).mid(i, j - i);
            out.empty = false;
            i = j;
            continue;
        }
        out.empty = false;
        out.text += c;
        ++i;
    }
    return out;
}

} // namespace pr::db::odbc
