// The signature report's key=value list on arbitrary text.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "platform/common/error.h"
#include "reports/other/signaturelist.h"

// Decodes the input as UTF-8 and parses it; a pr::Error counts as a normal refusal, while any
// other exception escapes and ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const auto list = pr::orv::parseSignatureList(text);
        (void)&list;
    } catch (const pr::Error &) {
    }
    return 0;
}
