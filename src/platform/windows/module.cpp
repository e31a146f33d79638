// The window module's entry and table.
#include "platform/windows/module.h"

#include <QApplication>

#include "platform/common/error.h"

// Swaps function tables with the core. The exported open function stores the core's table and
// returns this module's, and Status makes its calls through core(), which reads the stored
// pointer. Open must therefore succeed first, unless the program defines the weak symbol, whose
// table core() then fetches on first use.
extern "C" __attribute__((weak, visibility("hidden"))) const pr::windows::CoreTable *printara_core_in_process();

namespace pr::windows {
namespace {

const CoreTable *g_core = nullptr;

const WindowTable kTable{
    kTablesVersion, sizeof(WindowTable),
    &xReachable, &createApplication, &setOwnerWindow, &ownerWidget, &showMessage, &preview, &print,
    &printerMargins, &progressOpen, &progressShow, &progressHide, &progressClose,
};

} // namespace

const CoreTable &core() {
    // A weak function that nothing defines has a null address, so this test skips the call in that
    // case.
    if (!g_core && &printara_core_in_process) // built into the program with the core
        g_core = printara_core_in_process();
    if (!g_core) // only a wiring fault of the build gets here: nothing to recover
        qFatal("Printara: the window module was used before the core handed over its table");
    return *g_core;
}

bool widgetsAvailable() { return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr; }

void requireWidgets() {
    if (widgetsAvailable())
        return;
    throw EngineError(QCoreApplication::instance()
                          ? QStringLiteral("Cannot open a window: the host's Qt application object is not a "
                                           "QApplication (create one before initdll to have windows)")
                          : QStringLiteral("Cannot open a window: there is no Qt application object"));
}

// handle_ is declared before own_, so own_ already sees the null left when reuse is off or no
// status is running.
Status::Status(const report::EngineSystem &engine, QWidget *parent, bool reuse)
    : handle_(reuse ? core().statusCurrent() : nullptr), own_(handle_ == nullptr) {
    if (own_)
        handle_ = core().statusOpen(engine, parent);
}

Status::~Status() {
    if (own_)
        core().statusClose(handle_);
}

} // namespace pr::windows

extern "C" __attribute__((visibility("default"))) const pr::windows::WindowTable *
printara_windows_open(const pr::windows::CoreTable *core) {
    using namespace pr::windows;
    // A mismatch returns before g_core is touched, so a table accepted earlier stays in use.
    if (!core || core->version != kTablesVersion || core->size != sizeof(CoreTable))
        return nullptr;
    g_core = core;
    return &kTable;
}
