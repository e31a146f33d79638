// A widgets host that opens the installed library's preview on the display
// it is given and tells what the clerk sees there: the window's title and the
// texts of its commands, one per line ("title=...", "action=..."), then
// closes it. The library is the installed one, found by its soname.
//
//   preview_probe LANGUAGE
#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <cstdio>
#include <cstdint>
#include <dlfcn.h>

namespace {
template <typename F> F bind(void *lib, const char *name) { return reinterpret_cast<F>(dlsym(lib, name)); }
}

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: preview_probe LANGUAGE\n");
        return 2;
    }
    QApplication app(argc, argv);
    void *lib = dlopen("libPrintara.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "preview_probe: %s\n", dlerror());
        return 1;
    }
    auto initdll = bind<uint8_t (*)(uintptr_t, void *)>(lib, "initdll");
    auto freedll = bind<void (*)()>(lib, "freedll");
    auto setLang = bind<void (*)(const char *, const char *)>(lib, "SetLang");
    auto printcor = bind<void (*)(const char *, uint32_t)>(lib, "printcor_repU");
    auto lastError = bind<const char *(*)()>(lib, "PrintaraLastError");
    sqlite3 *db = nullptr;
    if (!initdll || !freedll || !setLang || !printcor || !lastError || sqlite3_open(":memory:", &db) != SQLITE_OK)
        return 1;
    if (!initdll(0, db)) {
        std::fprintf(stderr, "preview_probe: initdll: %s\n", lastError());
        return 1;
    }
    setLang(argv[1], "default");
    bool seen = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            std::printf("title=%s\n", dialog->windowTitle().toUtf8().constData());
            for (QAction *a : dialog->findChildren<QAction *>())
                if (!a->text().isEmpty())
                    std::printf("action=%s\n", a->text().toUtf8().constData());
            seen = true;
            poll.stop();
            dialog->reject();
            return;
        }
    });
    poll.start();
    QTimer::singleShot(30000, [&] { // a preview that never shows fails the probe
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w))
                dialog->reject();
    });
    printcor("select 'Sofia' as S_City, '1000' as S_PCode, 'Varna' as R_City, '9000' as R_PCode, '' as R_COMENT", 0);
    const bool failed = *lastError() != '\0';
    if (failed)
        std::fprintf(stderr, "preview_probe: printcor_repU: %s\n", lastError());
    freedll();
    sqlite3_close(db);
    return failed || !seen ? 1 : 0;
}
