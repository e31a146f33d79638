// The card reports' document id list on arbitrary text: integers or a refusal.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "platform/common/error.h"
#include "reports/cards/idlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const std::vector<int32_t> ids = pr::cards::parseDocIdList(text);
        (void)ids.size();
    } catch (const pr::Error &) {
    }
    return 0;
}
