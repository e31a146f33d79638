#include "reports/other/other.h"

#include "platform/common/error.h"

void printIntDocRep(const QString &, const QString &, const QString &) {
    throw pr::Error(QStringLiteral("printIntDocRep is not available in this version of the library"));
}
