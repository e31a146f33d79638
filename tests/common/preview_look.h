#pragma once
// The preview shown as on a screen (also under the offscreen platform) and
// handed, once painted, to a look that may inspect, grab and close it.
#include <QDialog>
#include <functional>
#include "platform/output/sink.h"

namespace ptest {

struct PreviewLook : pr::report::output::Sink {
    // `offscreen`: shown also where there is no display (the offscreen platform).
    explicit PreviewLook(std::function<void(QDialog *)> look = {}, bool offscreen = true)
        : look_(std::move(look)), offscreen_(offscreen) {}
    bool onScreen() const override { return offscreen_; }
    void previewShown(QDialog *window) override {
        if (look_)
            look_(window);
    }

private:
    std::function<void(QDialog *)> look_;
    bool offscreen_;
};

} // namespace ptest
