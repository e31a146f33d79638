#pragma once
// The ODBC driver's reading of a statement text before it is sent: one
// scanner for every server, told the few ways their lexical rules differ.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pr::db::odbc {

struct Lexis {
    bool backslashEscapes = false; // '\' escapes inside '...' (MariaDB, MySQL)
    bool hashComments = false;     // '#' starts a comment (MariaDB, MySQL)
};

// The statement as the driver manager gets it: ":name" placeholders replaced
// by "?" markers, the name of each marker in order (a name used twice has two
// markers), the first word, the words that stand before a '(' (the functions
// it calls) and what else the checks look at.
struct Scanned {
    QString text;
    QStringList markers;
    QString firstWord;     // lower case; empty when the text starts otherwise
    QStringList calls;     // lower case, each once
    QStringList words;     // every bare word, lower case, each once
    QString wordRun;       // the bare words in order, lower case, one blank apart
    bool positional = false; // the host's text has '?' markers of its own
    bool assigns = false;    // ":=" outside quotes (a session variable set by a query)
    bool several = false;
    bool empty = true;
};

Scanned scan(const QString &sql, const Lexis &lexis);

} // namespace pr::db::odbc
