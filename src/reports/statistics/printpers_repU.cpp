#include "reports/statistics/registers.h"

#include "platform/common/error.h"

void printpers_repU(const QString &, const QString &, const QString &, const QString &, const QString &, const QString &, uint32_t) {
    throw pr::Error(QStringLiteral("printpers_repU is not available in this version of the library"));
}
