#include "reports/cards/cards.h"

#include "platform/common/error.h"

void printKRegK_U(const QString &, const QString &, const QString &, const QString &) {
    throw pr::Error(QStringLiteral("printKRegK_U is not available in this version of the library"));
}
