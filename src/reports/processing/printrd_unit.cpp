#include "reports/processing/printrd_unit.h"

#include "platform/common/error.h"

void printrd_unit(const QString &, const QString &, int32_t, int32_t, uint32_t) {
    throw pr::Error(QStringLiteral("printrd_unit is not available in this version of the library"));
}
