#pragma once
// The PostgreSQL driver's values: results arrive in the server's text form
// and become the storage form the row store takes (connection.h); parameters
// go as libpq takes them.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <vector>

#include <libpq-fe.h>

#include "platform/db/connection.h"
#include "platform/db/pg_text.h"

namespace pr::db::pg {

// The declared type a column of this oid gets, in the words fieldTypeFromDeclared reads.
QString declaredType(Oid type, int mod);

// One value in the server's text form (DateStyle ISO), as the storage form
// SqlQuery expects; what does not read as its type stays text.
QVariant cellValue(Oid type, const char *s, int len);

// A statement's parameters as libpq takes them, and the key of its prepared
// form: the text and the parameter types.
struct Bound {
    std::vector<QByteArray> values;
    std::vector<const char *> pointers; // into values, or null for a null
    std::vector<int> lengths, formats;
    std::vector<Oid> types;
    QByteArray key;
};

// The values of st's parameters by name; throws DbError naming one without a value.
Bound bindParams(const Scanned &st, const Connection::Params &params);

} // namespace pr::db::pg
