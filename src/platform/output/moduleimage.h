#pragma once
// Whether a module file on disk is whole before it is mapped: the loader maps
// a shared object by its headers, and pages the headers name past the end of
// a file cut short (a full disk, an interrupted upgrade) end the process with
// a bus error on first touch. Looking costs one read of the headers.
#include <QString>

namespace pr::report::output {

// "" when `path` is an ELF file of this machine's class whose program
// headers, their file ranges and the section header table lie within the
// file; else what is wrong, for a message ("it is cut short: 5000 bytes of
// the 61440 its headers describe"). A file that cannot be opened is left
// to the loader, which names the reason.
QString moduleImageDamage(const QString &path);

} // namespace pr::report::output
