// The template parser on arbitrary text: it loads or refuses with an EngineError.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "platform/common/error.h"
#include "platform/report/template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const auto t = pr::report::Template::parse(text, QStringLiteral("fuzz.tpl"));
        (void)t->hasComponent(QStringLiteral("DataView1"));
    } catch (const pr::EngineError &) {
    }
    return 0;
}
