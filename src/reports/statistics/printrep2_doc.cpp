#include "reports/statistics/registers.h"

#include "platform/common/error.h"

void printrep2_doc(const QString &, const QString &, const QString &, const QString &, const QString &, const QString &, const QString &, const QString &, uint32_t, uint32_t, uint32_t) {
    throw pr::Error(QStringLiteral("printrep2_doc is not available in this version of the library"));
}
