#include "reports/cards/cards.h"

#include "platform/common/error.h"

void printPRegCart_U(const QString &, const QString &, const QString &) {
    throw pr::Error(QStringLiteral("printPRegCart_U is not available in this version of the library"));
}
