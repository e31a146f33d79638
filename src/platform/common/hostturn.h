#pragma once
// Code of the host's may run next: its progress listener, the events of its
// own windows, a window the user works in (the preview, a printer dialog).
//
// During a print call the data layer holds a guard on the host's database
// connection (a read-only setting, a transaction of its own) from the call's
// first statement on, so each statement does not pay for it again. The host
// must find its connection as it left it whenever its own code runs, so the
// places that hand control to the host call yield() first: the guard is
// given back, and the next statement takes it again. A yield while a
// statement runs (the cancel poll of a running query) leaves it in place.
namespace pr::hostturn {

using Release = void (*)(void *context);

struct Holder {
    Release release = nullptr;
    void *context = nullptr;
};

inline Holder &holder() {
    static Holder h;
    return h;
}

// Registers what yield() gives back. One holder at a time (the print call's
// connection): one held before gives back first.
inline void hold(Release release, void *context) {
    const Holder before = holder();
    if (before.release && before.context != context)
        before.release(before.context);
    holder() = {release, context};
}

// Forgets the holder, if it is still this one.
inline void letGo(void *context) {
    if (holder().context == context)
        holder() = {};
}

// Counts the host's turns: what was read before one may have changed since.
inline unsigned long long &turns() {
    static unsigned long long n = 0;
    return n;
}

// The holder gives back what it holds (and lets go) unless a statement of its runs.
inline void yield() {
    ++turns();
    const Holder h = holder();
    if (h.release)
        h.release(h.context);
}

} // namespace pr::hostturn
