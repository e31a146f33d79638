#include "reports/other/other.h"

#include "platform/common/error.h"

void PrintOrvInfo(int32_t, int32_t, int32_t, const QString &, const QString &, const QString &, const QString &) {
    throw pr::Error(QStringLiteral("PrintOrvInfo is not available in this version of the library"));
}
