// The settings reader on an arbitrary Printara.ini, read as the module reads it.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static QTemporaryDir dir; // one folder for the whole run, removed at exit
    static const bool ready = [] {
        pr::settings::setModuleDir(dir.path());
        return dir.isValid();
    }();
    if (!ready)
        std::abort();
    QFile f(dir.filePath(QStringLiteral("Printara.ini")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    f.write(reinterpret_cast<const char *>(data), qint64(size));
    f.close();
    pr::settings::reload();
    const pr::settings::Settings &s = pr::settings::current();
    (void)s.driver.size();
    (void)pr::settings::pdfOutputFolder();
    return 0;
}
