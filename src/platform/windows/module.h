#pragma once
// Inside the window module: its helpers over the core's table.
#include "platform/output/windowtable.h"

namespace pr::windows {

// Throws EngineError unless the application object is a QApplication: a
// widget under anything else would make Qt end the host's process.
void requireWidgets();
bool widgetsAvailable();

// A status window of the core's for the length of a scope: the running
// call's when there is one and `reuse` is set, else one of its own.
class Status {
public:
    Status(const report::EngineSystem &engine, QWidget *parent, bool reuse);
    ~Status();
    Status(const Status &) = delete;
    Status &operator=(const Status &) = delete;
    bool update(const QString &format, int page, int pageCount) {
        return core().statusUpdate(handle_, format, page, pageCount);
    }

private:
    void *handle_;
    bool own_;
};

// The module's parts, gathered into its table by module.cpp.
bool xReachable(const QByteArray &display);
void createApplication(int &argc, char **argv);
void setOwnerWindow(uintptr_t xid);
QWidget *ownerWidget();
void showMessage(const QString &title, const QString &text, Icon icon);
void preview(const report::Document &doc, const report::EngineSystem &engine);
void print(const report::Document &doc, const report::EngineSystem &engine);
bool printerMargins(int paperCode, double widthMm, double heightMm, report::Orientation orientation, double margins[4]);
void *progressOpen(const report::EngineSystem &engine, QWidget *parent);
bool progressShow(void *dialog, const QString &title, const QString &line, int page, int pageCount, bool redraw);
void progressHide(void *dialog);
void progressClose(void *dialog);

} // namespace pr::windows
