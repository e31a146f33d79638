#include "platform/output/moduleimage.h"

#include <QFile>
#include <elf.h>
#include <algorithm>
#include <cstring>
#include <vector>

namespace pr::report::output {

namespace {

#if UINTPTR_MAX > 0xffffffffu
using Ehdr = Elf64_Ehdr;
using Phdr = Elf64_Phdr;
constexpr unsigned char kClass = ELFCLASS64;
#else
using Ehdr = Elf32_Ehdr;
using Phdr = Elf32_Phdr;
constexpr unsigned char kClass = ELFCLASS32;
#endif

// The end of `count` records of `size` bytes from `offset`, or ~0 on overflow.
quint64 rangeEnd(quint64 offset, quint64 count, quint64 size) {
    if (size != 0 && count > (~quint64(0) - offset) / size)
        return ~quint64(0);
    return offset + count * size;
}

QString cutShort(quint64 size, quint64 needed) {
    return QStringLiteral("it is cut short: %1 bytes of the %2 its headers describe").arg(size).arg(needed);
}

} // namespace

QString moduleImageDamage(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString(); // missing or unreadable: dlopen says which
    const quint64 size = quint64(f.size());
    Ehdr eh;
    if (size < sizeof eh)
        return QStringLiteral("it is cut short: %1 bytes, less than the header of a shared object").arg(size);
    if (f.read(reinterpret_cast<char *>(&eh), sizeof eh) != qint64(sizeof eh) ||
        std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0)
        return QStringLiteral("it is not a shared object");
    if (eh.e_ident[EI_CLASS] != kClass || eh.e_phentsize != sizeof(Phdr))
        return QStringLiteral("it is a shared object of another kind of machine");
    quint64 needed = rangeEnd(eh.e_phoff, eh.e_phnum, eh.e_phentsize);
    if (eh.e_shoff != 0)
        needed = std::max(needed, rangeEnd(eh.e_shoff, eh.e_shnum, eh.e_shentsize));
    if (needed > size)
        return cutShort(size, needed);
    std::vector<Phdr> ph(eh.e_phnum);
    if (!f.seek(qint64(eh.e_phoff)) ||
        f.read(reinterpret_cast<char *>(ph.data()), qint64(ph.size() * sizeof(Phdr))) != qint64(ph.size() * sizeof(Phdr)))
        return cutShort(size, needed);
    for (const Phdr &p : ph)
        needed = std::max(needed, rangeEnd(p.p_offset, 1, p.p_filesz));
    return needed > size ? cutShort(size, needed) : QString();
}

} // namespace pr::report::output
