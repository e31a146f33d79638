#pragma once
// A destination of the program's own, in force while it lives: a tool that
// collects the laid-out documents instead of sending them on, a test that
// watches the preview window as a clerk would see it or reads the messages
// the user would be shown. The library itself installs none; without one
// every document goes where its engine says, every message to its box.
#include <QString>
#include "platform/display/document.h"

class QDialog;

namespace pr::report::output {

class Sink {
public:
    // Installed from construction to destruction; an inner one stands for an
    // outer one while it lives.
    Sink();
    virtual ~Sink();
    Sink(const Sink &) = delete;
    Sink &operator=(const Sink &) = delete;

    // Offered each document deliver() is given; true: taken here, it goes
    // nowhere else.
    virtual bool take(const Document &) { return false; }
    // Whether the preview and the status window are shown where there is no
    // display (the offscreen platform) instead of the preview's PDF.
    virtual bool onScreen() const { return false; }
    // The preview once shown and painted, inside its modal loop: it may be
    // looked at, grabbed and closed here.
    virtual void previewShown(QDialog *) {}
    // Offered each message box (ui::showMessage); true: taken here, no box.
    virtual bool message(const QString &title, const QString &text) { return false; }

    // The one in force, or nullptr.
    static Sink *current();

private:
    Sink *outer_;
};

} // namespace pr::report::output
