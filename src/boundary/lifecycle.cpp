#include "boundary/lifecycle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <malloc.h>

#include "datamodule/DM_r.h"
#include "reports/frame.h"
#include "platform/catalog/catalog.h"
#include "platform/common/error.h"
#include "platform/text/shaping.h"
#include "platform/settings/settings.h"
#include "platform/ui/ui.h"
#include "datamodule/dllCharts.h"


namespace pr::boundary {

QString findLogo(const QString &exeDir) {
    const QString name = QStringLiteral("blg3.bmp");
    if (!exeDir.isEmpty()) {
        const QString full = QDir(exeDir).absoluteFilePath(name);
        if (QFileInfo::exists(full))
            return full;
    }
    if (QFileInfo::exists(name))
        return name;
    return QString();
}

static QString hostExecutableDir() {
    // The host's executable, not the module: /proc names it whatever the host is.
    QFileInfo exe(QStringLiteral("/proc/self/exe"));
    return exe.exists() ? QFileInfo(exe.symLinkTarget()).absolutePath() : QString();
}

void libraryLoad(const QString &moduleDir) {
    pr::settings::setModuleDir(moduleDir);
    // Beside the module first (the build tree, a host's private copy), then
    // where the installation puts the catalogues.
    const QDir module(moduleDir);
    pr::catalog::setCatalogDirs({module.absoluteFilePath(QStringLiteral("locale")),
                                 QDir::cleanPath(module.absoluteFilePath(QStringLiteral(PR_LOCALE_FROM_LIBDIR)))});
    pr::catalog::setDomain(QStringLiteral("default"));
    pr::catalog::useLanguage(QString());
    pr::catalog::setMessageHandler([](const QString &title, const QString &text) {
        pr::ui::showMessage(title, text,
                            title == QLatin1String("Error") ? pr::ui::Icon::Error : pr::ui::Icon::Warning);
    });
    ReportLogoPath = findLogo(hostExecutableDir());
    ReportKind = 0;
}

bool initdll(uintptr_t window, void *db) {
    if (DM_i)
        freedll(); // a second initdll ends the running cycle first
    pr::ui::ensureApplication();
    pr::settings::reload();
    pr::ui::setOwnerWindow(window);
    DM_i = std::make_unique<TDM_i>();
    dllChart = std::make_unique<TdllChart>();
    DM_i->bindChart(dllChart.get());
    DM_i->RvS.owner = pr::ui::ownerWidget();
    const auto &cfg = pr::settings::current();
    DM_i->rave_DB.userName = cfg.userName;
    DM_i->rave_DB.password = cfg.password;
    try {
        DM_i->rave_DB.adopt(db, pr::settings::databaseDriver());
    } catch (...) {
        // A cycle that could not start leaves nothing behind to print with.
        DM_i->bindChart(nullptr);
        DM_i.reset();
        dllChart.reset();
        pr::ui::setOwnerWindow(0);
        throw;
    }
    return true;
}

void freedll() {
    if (!DM_i && !dllChart)
        throw pr::Error(QStringLiteral("the library was not started: call initdll first"));
    if (DM_i)
        DM_i->rave_DB.release();
    pr::ui::setOwnerWindow(0);
    if (DM_i)
        DM_i->bindChart(nullptr);
    DM_i.reset();
    dllChart.reset();
    pr::report::forgetShapedTexts();
    // A cycle's pages, queries and pictures are freed now; the allocator would
    // keep their pages for the host process until it exits. Given back, the
    // host's size stays what it was between cycles.
    ::malloc_trim(0);
}

} // namespace pr::boundary
