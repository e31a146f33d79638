#include "reports/cards/cards.h"

#include "platform/common/error.h"

void printregcart(const QString &, const QString &, const QString &, const QString &, const QString &, int32_t, uint32_t) {
    throw pr::Error(QStringLiteral("printregcart is not available in this version of the library"));
}
