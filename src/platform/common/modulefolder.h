#pragma once
// The folder a piece of code was really loaded from: the library's own folder,
// from which it finds its catalogues, its window module and its settings file.
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstdlib>
#include <dlfcn.h>

namespace pr {

// The folder of the file that holds `code` (the shared library in a host, the
// executable in a test), every symbolic link resolved. The loader names the
// file by the path it was found through: /lib/<triplet>/libPrintara.so.1 on a
// merged-/usr system, where /lib is a link to usr/lib; a link to the file in
// another folder; a relative LD_LIBRARY_PATH. Only the real file's folder has
// the installation around it. Asked at load time, while a relative name is
// still relative to the folder it was loaded from. Empty when unknown.
inline QString moduleFolder(const void *code) {
    Dl_info info{};
    if (!dladdr(code, &info) || !info.dli_fname || !*info.dli_fname)
        return {};
    char *real = ::realpath(info.dli_fname, nullptr);
    const QString file = QFile::decodeName(real ? real : info.dli_fname);
    std::free(real);
    return QFileInfo(file).absolutePath();
}

} // namespace pr
