#pragma once
// The PostgreSQL driver's reading of a statement text before it is sent.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace pr::db::pg {

// The statement as the server gets it: ":name" placeholders replaced by $n,
// the names in their order, and whether the text holds more than one statement.
struct Scanned {
    QByteArray text;
    QStringList names;
    QByteArray firstWord; // lower case; empty when the text starts otherwise
    QList<QByteArray> calls; // names followed by '(', unquoted ones in lower case, without their schema
    bool several = false;
    bool empty = true;
    QByteArray marker; // the first "$1" of the text: a parameter by number, which no report fills
};

Scanned scan(const QString &sql);

// The words a statement may start with here: queries. Any other statement
// keyword of the server's grammar is refused; a word that is none is left
// to the server's syntax error.
bool refusedFirstWord(const QByteArray &w);

// The first function the text calls that acts outside the report's
// read-only transaction (so that its rollback would not undo it); empty
// when it calls none. Calls through the host's own functions and views are
// not seen here: a report role granted only what reports read guards those.
QByteArray refusedCall(const Scanned &st);

} // namespace pr::db::pg
