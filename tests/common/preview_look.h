#pragma once
// The preview shown as on a screen (also under the offscreen platform) and
// handed, once painted, to a look that may inspect, grab and close it.
#include <QDialog>
#include <functional>
#include "platform/output/sink.h"

namespace ptest {

// Every message the user would be shown, to `into` instead.
struct MessageLog : pr::report::output::Sink {
    explicit MessageLog(std::function<void(const QString &title, const QString &text)> into) : into_(std::move(into)) {}
    bool message(const QString &title, const QString &text) override {
        into_(title, text);
        return true;
    }

private:
    std::function<void(const QString &, const QString &)> into_;
};

struct PreviewLook : pr::report::output::Sink {
    // `offscreen`: shown also where there is no display (the offscreen platform).
    explicit PreviewLook(std::function<void(QDialog *)> look = {}, bool offscreen = true)
        : look_(std::move(look)), offscreen_(offscreen) {}
    bool onScreen() const override { return offscreen_; }
    void previewShown(QDialog *window) override {
        if (look_)
            look_(window);
    }
    // Messages too, where a test reads both (one sink is in force at a time).
    std::function<void(const QString &title, const QString &text)> messages;
    bool message(const QString &title, const QString &text) override {
        if (!messages)
            return false;
        messages(title, text);
        return true;
    }

private:
    std::function<void(QDialog *)> look_;
    bool offscreen_;
};

} // namespace ptest
