// The MO reader on arbitrary bytes: a damaged catalogue is refused, never read past its end.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "platform/catalog/catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto mo = pr::catalog::MoFile::parse(bytes);
    if (mo) {
        (void)mo->header();
        (void)mo->declaresUtf8();
        (void)mo->count();
        (void)mo->lookup(QByteArrayLiteral("Report Preview"));
        (void)mo->lookup(bytes.left(16));
    }
    return 0;
}
