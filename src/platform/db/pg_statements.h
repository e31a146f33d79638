#pragma once
// The PostgreSQL driver's statement cache (pg_connection.cpp's note 7): the
// texts scanned once, and a text met a second time within a print call made
// a named prepared statement, all of them deallocated when the call ends.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <libpq-fe.h>

#include "platform/db/pg_text.h"
#include "platform/db/pg_values.h"

namespace pr::db::pg {

class Statements {
public:
    // A report runs the same few texts for every document: each is scanned once.
    Scanned scanned(const QString &sql);

    // How a statement of this key (Bound::key) runs: by the name it was
    // prepared as, prepared now under a new name (its second run in the
    // call), or unnamed (name empty).
    struct Use {
        QByteArray name;
        bool prepareNow = false;
    };
    Use use(const QByteArray &key);
    // The name it was prepared as, empty when it was not.
    QByteArray preparedName(const QByteArray &key) const { return prepared_.value(key); }

    // Sends the prepare of u.name for the statement text.
    void sendPrepare(PGconn *c, const Use &u, const QByteArray &text, const Bound &b);
    // Reads its answer (opened: the guard's opening succeeded). True when the
    // name was taken by a statement of the host's: the text then runs unprepared.
    bool readPrepare(PGconn *c, const QByteArray &key, const Use &u, bool opened, QString &failure);
    // The round trip was cut off: a prepare whose answer was never read may
    // or may not have been made.
    void lost();

    bool holdsAny() const { return !prepared_.isEmpty() || !uncertain_.isEmpty(); }
    // The print call ends: what was prepared in it is deallocated, leaving the
    // host's transaction as it was; what cannot be now is tried at the next end.
    void endCall(PGconn *c);

private:
    static constexpr qsizetype kMaxPrepared = 64;
    QHash<QByteArray, QByteArray> prepared_; // -> the statement's name
    QHash<QByteArray, int> seen_;            // texts run so far in the call
    QHash<QString, Scanned> scans_;          // texts as the server gets them
    QSet<QByteArray> unpreparable_;          // their name was the host's: run unprepared
    QByteArray pending_;                     // prepare sent, its answer not read yet
    QList<QByteArray> uncertain_;            // prepares whose answer was lost to a cancel or failure
    int lastName_ = 0;
};

} // namespace pr::db::pg
