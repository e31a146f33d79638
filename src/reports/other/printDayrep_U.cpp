#include "reports/other/other.h"

#include "platform/common/error.h"

void printDayrep_U(const QString &, const QString &, const QString &, const QString &) {
    throw pr::Error(QStringLiteral("printDayrep_U is not available in this version of the library"));
}
