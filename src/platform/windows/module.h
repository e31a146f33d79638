#pragma once
// Inside the window module: its parts and its table.
#include "platform/output/windowtable.h"

namespace pr::windows {

// The module's table, or nullptr for another version (the entry's answer).
const WindowTable *table(int version);

// Throws EngineError unless the application object is a QApplication: a
// widget under anything else would make Qt end the host's process.
void requireWidgets();
bool widgetsAvailable();

// The module's parts, gathered into its table by module.cpp.
XAnswer xReachable(const QByteArray &display, int timeoutMs);
void createApplication(int &argc, char **argv);
void setOwnerWindow(uintptr_t xid);
QWidget *ownerWidget();
void showMessage(const QString &title, const QString &text, Icon icon);
void preview(const Sheets &sheets);
void print(const Sheets &sheets, const PageProgress &progress);
bool printerMargins(const QString &printerName, const QPageSize &paper, report::Orientation orientation,
                    double margins[4]);
void *progressOpen(const report::EngineSystem &engine, QWidget *parent);
bool progressShow(void *dialog, const QString &title, const QString &line, int page, int pageCount, bool redraw);
void progressHide(void *dialog);
void progressClose(void *dialog);

} // namespace pr::windows
