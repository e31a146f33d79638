// The window module's table.
#include "platform/windows/module.h"

#include <QApplication>

#include "platform/common/error.h"

namespace pr::windows {
namespace {

const WindowTable kTable{
    kTableVersion, sizeof(WindowTable),
    &xReachable, &createApplication, &setOwnerWindow, &ownerWidget, &showMessage, &preview, &print,
    &printerMargins, &progressOpen, &progressShow, &progressHide, &progressClose,
};

} // namespace

const WindowTable *table(int version) { return version == kTableVersion ? &kTable : nullptr; }

bool widgetsAvailable() { return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr; }

void requireWidgets() {
    if (widgetsAvailable())
        return;
    throw EngineError(QCoreApplication::instance()
                          ? QStringLiteral("Cannot open a window: the host's Qt application object is not a "
                                           "QApplication (create one before initdll to have windows)")
                          : QStringLiteral("Cannot open a window: there is no Qt application object"));
}

} // namespace pr::windows
