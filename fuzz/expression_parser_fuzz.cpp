// The expression parser on arbitrary text: it parses or refuses with an
// ExpressionError whose offset lies within the text.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/report/expression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const auto e = pr::report::Expression::parse(text);
        (void)e.items().size();
    } catch (const pr::report::ExpressionError &err) {
        if (err.offset < 0 || err.offset > text.size())
            std::abort();
    }
    return 0;
}
