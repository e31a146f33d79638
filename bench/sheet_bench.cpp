// sheet_bench: one correspondent sheet to PDF, in a fresh process and warm.
//
// A fresh process loads the module like a host without Qt does (dlopen),
// starts it (initdll: Qt's start-up), prints one sheet and a second one; the
// parent times the whole child, so what the child cannot see (exec, loading
// the bench's own libraries, exit) is the difference. fontconfig's first use
// is timed alone in a child of its own. A warm process prints N sheets in a
// row and reports the median per sheet, in wall time and in the process's own
// processor time (the wall time holds the file's and folder's fsync, which
// waits for the disk as long as it is busy).
// The child links Qt Core and SQLite itself (as the bench does), so the dlopen
// line does not hold their loading: a host with neither pays that too, and it
// shows in the "exec, the bench's own libraries" line. A host with neither
// is timed too, by sheet_plain_host (SQLite only): its dlopen holds Qt Core.
//
//   sheet_bench [--sheets N] [--out DIR]   (N default 200)
//
// The last line is "warm sheet: X ms".
#include <dlfcn.h>
#include <link.h>
#include <sqlite3.h>
#include <time.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sample.h"

namespace {

double clockMs(clockid_t id) {
    timespec t{};
    clock_gettime(id, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
double now() { return clockMs(CLOCK_MONOTONIC); }
double cpuNow() { return clockMs(CLOCK_PROCESS_CPUTIME_ID); } // what the process itself spends, waits for the disk apart

// CP1251 of an ASCII SQL text is the text itself (the sample's query is ASCII).
struct Module {
    uint8_t (*initdll)(uintptr_t, void *) = nullptr;
    void (*freedll)() = nullptr;
    void (*cor)(const char *, uint32_t) = nullptr;
    const char *(*lastError)() = nullptr;
};

// The shared objects mapped in this process, and whether libpq is among them.
int mappedObjects(bool *libpq) {
    struct Seen {
        int n = 0;
        bool pq = false;
    } seen;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            auto *s = static_cast<Seen *>(data);
            ++s->n;
            s->pq = s->pq || std::strstr(info->dlpi_name, "/libpq.so");
            return 0;
        },
        &seen);
    *libpq = seen.pq;
    return seen.n;
}

int childSheets(const QString &lib, const QString &db, const QString &pdf, int sheets) {
    bool pq = false;
    const int mappedBefore = mappedObjects(&pq);
    const double t0 = now();
    void *h = dlopen(lib.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    Module m;
    m.initdll = reinterpret_cast<uint8_t (*)(uintptr_t, void *)>(dlsym(h, "initdll"));
    m.freedll = reinterpret_cast<void (*)()>(dlsym(h, "freedll"));
    m.cor = reinterpret_cast<void (*)(const char *, uint32_t)>(dlsym(h, "printcor_repU"));
    m.lastError = reinterpret_cast<const char *(*)()>(dlsym(h, "PrintaraLastError"));
    const double t1 = now();
    const int mapped = mappedObjects(&pq) - mappedBefore;
    sqlite3 *conn = nullptr;
    if (sqlite3_open_v2(db.toUtf8().constData(), &conn, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
    qputenv("PRINTARA_DESTINATION", ("file:" + pdf).toUtf8());
    m.initdll(0, conn);
    const double t2 = now();
    const std::string sql = pr::sample::correspondentQuery(1).toStdString();
    std::vector<double> each, cpu;
    for (int i = 0; i < sheets; ++i) {
        const double a = now(), c = cpuNow();
        m.cor(sql.c_str(), 1);
        each.push_back(now() - a);
        cpu.push_back(cpuNow() - c);
        if (*m.lastError()) {
            std::fprintf(stderr, "%s\n", m.lastError());
            return 1;
        }
    }
    m.freedll();
    sqlite3_close(conn);
    bool pqAfter = false;
    mappedObjects(&pqAfter);
    std::vector<double> warm(each.begin() + std::min<size_t>(each.size(), 2), each.end());
    std::vector<double> warmCpu(cpu.begin() + std::min<size_t>(cpu.size(), 2), cpu.end());
    std::sort(warm.begin(), warm.end());
    std::sort(warmCpu.begin(), warmCpu.end());
    std::printf("SHEETS %.3f %.3f %.3f %.3f %.4f %.4f %d %d\n", t1 - t0, t2 - t1, each[0], each.size() > 1 ? each[1] : 0,
                warm.empty() ? 0 : warm[warm.size() / 2], warmCpu.empty() ? 0 : warmCpu[warmCpu.size() / 2], mapped,
                int(pqAfter));
    return 0;
}

int childFontconfig() {
    void *h = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!h) return 1;
    auto init = reinterpret_cast<int (*)()>(dlsym(h, "FcInit"));
    auto parse = reinterpret_cast<void *(*)(const unsigned char *)>(dlsym(h, "FcNameParse"));
    auto substitute = reinterpret_cast<int (*)(void *, void *, int)>(dlsym(h, "FcConfigSubstitute"));
    auto defaults = reinterpret_cast<void (*)(void *)>(dlsym(h, "FcDefaultSubstitute"));
    auto match = reinterpret_cast<void *(*)(void *, void *, int *)>(dlsym(h, "FcFontMatch"));
    const double t0 = now();
    init();
    void *pat = parse(reinterpret_cast<const unsigned char *>("Liberation Sans"));
    substitute(nullptr, pat, 0);
    defaults(pat);
    int result = 0;
    match(nullptr, pat, &result);
    std::printf("FONTCONFIG %.3f\n", now() - t0);
    return 0;
}

QStringList child(const QString &self, const QStringList &args, double *wallMs) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (env.value("DISPLAY").isEmpty() && env.value("WAYLAND_DISPLAY").isEmpty()) env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    const double t0 = now();
    p.start(self, args);
    p.waitForFinished(-1);
    if (wallMs) *wallMs = now() - t0;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
        if (line.startsWith("SHEETS ") || line.startsWith("FONTCONFIG ") || line.startsWith("PLAIN ")) return QString::fromLatin1(line).split(' ');
    return {};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    int sheets = 200;
    QString out = QStringLiteral("sheet-bench-out");
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--child-sheets" && i + 4 < argc)
            return childSheets(QString::fromLocal8Bit(argv[i + 1]), QString::fromLocal8Bit(argv[i + 2]),
                               QString::fromLocal8Bit(argv[i + 3]), std::atoi(argv[i + 4]));
        if (a == "--child-fontconfig") return childFontconfig();
        if (a == "--sheets" && i + 1 < argc) sheets = std::max(3, std::atoi(argv[++i]));
        else if (a == "--out" && i + 1 < argc) out = QString::fromLocal8Bit(argv[++i]);
        else {
            std::fprintf(stderr, "usage: sheet_bench [--sheets N] [--out DIR]\n");
            return 2;
        }
    }
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    const QString lib = QCoreApplication::applicationDirPath() + "/../lib/libPrintara.so";
    QDir().mkpath(out);
    const QString db = out + "/registry.sqlite", pdf = out + "/cor.pdf";
    QFile::remove(db);
    sqlite3 *conn = nullptr;
    sqlite3_open(db.toUtf8().constData(), &conn);
    pr::sample::createSchema(conn);
    pr::sample::generate(conn, 20);
    sqlite3_close(conn);

    // Fresh processes: nine of each, the median of each phase (a fresh
    // process's figure moves with what else the machine does).
    constexpr int kFresh = 9;
    std::vector<double> wall, load, start, first, second, fc, plain, plainLoad;
    QString mapped, libpq;
    for (int i = 0; i < kFresh; ++i) {
        double w = 0;
        const QStringList r = child(self, {"--child-sheets", lib, db, pdf, "2"}, &w);
        if (r.size() < 9) return 1;
        mapped = r[7];
        libpq = r[8] == "1" ? QStringLiteral("mapped") : QStringLiteral("not mapped");
        wall.push_back(w);
        load.push_back(r[1].toDouble());
        start.push_back(r[2].toDouble());
        first.push_back(r[3].toDouble());
        second.push_back(r[4].toDouble());
        const QStringList f = child(self, {"--child-fontconfig"}, nullptr);
        if (f.size() >= 2) fc.push_back(f[1].toDouble());
        const QStringList h = child(QCoreApplication::applicationDirPath() + "/sheet_plain_host",
                                    {lib, db, pdf, pr::sample::correspondentQuery(1)}, nullptr);
        if (h.size() < 4) return 1;
        plainLoad.push_back(h[1].toDouble());
        plain.push_back(h[1].toDouble() + h[2].toDouble() + h[3].toDouble());
    }
    const double inChild = median(load) + median(start) + median(first) + median(second);
    std::printf("fresh process (median of %d): %.1f ms to the end of its first sheet and a second\n", kFresh,
                median(wall));
    std::printf("  exec, the bench's own libraries, exit   %7.1f ms\n", median(wall) - inChild);
    std::printf("  dlopen of the module (Qt Gui, ...)      %7.1f ms  (%s shared objects; libpq %s by a SQLite print)\n",
                median(load), qPrintable(mapped), qPrintable(libpq));
    std::printf("  initdll (Qt start-up)                   %7.1f ms\n", median(start));
    std::printf("  first sheet (fonts found and loaded)    %7.1f ms  (fontconfig's first use alone: %.1f ms)\n",
                median(first), median(fc));
    std::printf("  second sheet                            %7.2f ms\n", median(second));
    std::printf("  fresh total to one sheet                %7.1f ms\n", median(load) + median(start) + median(first));
    std::printf("a host without Qt of its own (Qt Core loaded with the module): %.1f ms to one sheet (dlopen %.1f ms)\n",
                median(plain), median(plainLoad));
    const QStringList warm = child(self, {"--child-sheets", lib, db, pdf, QString::number(sheets)}, nullptr);
    if (warm.size() < 9) return 1;
    std::printf("warm sheet, processor time of the process alone (the disk's sync waits apart): %.3f ms\n",
                warm[6].toDouble());
    std::printf("warm sheet: %.3f ms\n", warm[5].toDouble());
    return 0;
}
