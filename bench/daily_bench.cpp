// daily_bench: the daily register of 20,000 documents written to PDF through
// the library's export, against the engine's own rate (engine_bench), and the
// signature list read in linear time.
//
//   daily_bench [--documents N] [--lib PATH] [--out DIR]
//
// The registry is generated before the clock starts; the clock then runs over
// the one printDayrep_U call, as a host makes it: both host queries run, the
// register is laid out and the PDF written. Pages are counted in the PDF.
// engine_bench (beside this program) is run with --engine-only for its
// "layout+pdf: N pages/s", and the ratio of the two rates is printed.
//
// The signature list part parses lists of 10,000 and 100,000 lines and looks
// up every signature's four keys, best of five runs each; linear time shows as
// a ratio near 10.
#include <sqlite3.h>
#include <dlfcn.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "reports/other/signaturelist.h"
#include "sample.h"

namespace {

struct Lib {
    uint8_t (*initdll)(uintptr_t, void *) = nullptr;
    void (*freedll)() = nullptr;
    void (*SetLang)(const char *, const char *) = nullptr;
    void (*printDayrep_U)(const char *, const char *, const char *, const char *) = nullptr;
    const char *(*lastError)() = nullptr;
};

bool bind(const QString &path, Lib &lib) {
    void *h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        std::fprintf(stderr, "daily_bench: %s\n", dlerror());
        return false;
    }
    lib.initdll = reinterpret_cast<decltype(lib.initdll)>(dlsym(h, "initdll"));
    lib.freedll = reinterpret_cast<decltype(lib.freedll)>(dlsym(h, "freedll"));
    lib.SetLang = reinterpret_cast<decltype(lib.SetLang)>(dlsym(h, "SetLang"));
    lib.printDayrep_U = reinterpret_cast<decltype(lib.printDayrep_U)>(dlsym(h, "printDayrep_U"));
    lib.lastError = reinterpret_cast<decltype(lib.lastError)>(dlsym(h, "PrintaraLastError"));
    return lib.initdll && lib.freedll && lib.SetLang && lib.printDayrep_U && lib.lastError;
}

bool exec(sqlite3 *db, const char *sql) {
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "daily_bench: %s\n", err ? err : "sqlite error");
    sqlite3_free(err);
    return false;
}

int pdfPages(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
    return int(QString::fromLatin1(f.readAll()).count(page));
}

// The engine's "layout+pdf: N pages/s", or 0 when engine_bench is not there.
double engineRate(const QString &dir) {
    const QString bench = QDir(dir).filePath(QStringLiteral("engine_bench"));
    if (!QFileInfo::exists(bench))
        return 0;
    FILE *p = popen((QFile::encodeName(bench) + " --engine-only").constData(), "r");
    if (!p)
        return 0;
    QByteArray out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, qsizetype(n));
    pclose(p);
    static const QRegularExpression re(QStringLiteral("layout\\+pdf: (\\d+) pages/s"));
    const auto m = re.match(QString::fromUtf8(out));
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

QString signatureText(int lines) {
    QString s;
    s.reserve(lines * 24);
    for (int i = 1; i <= lines / 4; ++i)
        s += QStringLiteral("L%1=1\r\nN%1=Подписал %1\r\nD%1=14.03.2026\r\nS%1=Валиден\r\n").arg(i);
    return s;
}

// Best of five: the list read and every signature's four keys looked up.
double parseSeconds(const QString &text) {
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        const pr::orv::SignatureList list = pr::orv::parseSignatureList(text);
        qsizetype total = 0;
        for (int i = 1; i <= list.signatureCount(); ++i)
            for (const char *k : {"L", "N", "D", "S"})
                total += list.value(QLatin1String(k) + QString::number(i)).size();
        const double s = t.nsecsElapsed() / 1e9;
        if (total == 0)
            std::fprintf(stderr, "daily_bench: the list read nothing\n");
        best = std::min(best, s);
    }
    return best;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // No Qt application object here: the library makes its own, as for any host without one.
    int documents = 20000;
    const QString binDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
    QString libPath = QDir(binDir).filePath(QStringLiteral("../lib/libPrintara.so")), outDir;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 < argc && a == "--documents") documents = std::atoi(argv[++i]);
        else if (i + 1 < argc && a == "--lib") libPath = QString::fromLocal8Bit(argv[++i]);
        else if (i + 1 < argc && a == "--out") outDir = QString::fromLocal8Bit(argv[++i]);
        else {
            std::fprintf(stderr, "usage: daily_bench [--documents N] [--lib PATH] [--out DIR]\n");
            return 2;
        }
    }
    if (documents <= 0) {
        std::fprintf(stderr, "daily_bench: --documents takes a positive number\n");
        return 2;
    }
    Lib lib;
    if (!bind(libPath, lib))
        return 1;

    // All documents registered on one day: the host's own daily query then selects them all.
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    printara_sample_register_adt2str(db);
    pr::sample::createSchema(db);
    pr::sample::generate(db, documents);
    const QDate day = pr::sample::defaultToday();
    const QByteArray oneDay = QStringLiteral("update documents set DOC_DTzav = '%1 ' || time(DOC_DTzav); "
                                             "update resols set data_req = '%1 ' || time(data_req)")
                                  .arg(day.toString(Qt::ISODate))
                                  .toUtf8();
    if (!exec(db, oneDay.constData()))
        return 1;
    const QByteArray sql = pr::sample::dailyQuery(day).toUtf8(); // ASCII: code page 1251 as it stands
    const QByteArray sql2 = pr::sample::dailyResolutionsQuery(day).toUtf8();

    QTemporaryDir tmp;
    const QString dir = outDir.isEmpty() ? tmp.path() : outDir;
    QDir().mkpath(dir);
    const QString pdf = QDir(dir).filePath(QStringLiteral("daily.pdf"));
    qputenv("PRINTARA_DESTINATION", ("file:" + pdf).toUtf8());
    lib.initdll(0, db);
    lib.SetLang("bg", "default");
    QElapsedTimer t;
    t.start();
    lib.printDayrep_U(sql.constData(), sql2.constData(), "DAILY", "REGISTER");
    const double sec = t.nsecsElapsed() / 1e9;
    const std::string err = lib.lastError();
    lib.freedll();
    sqlite3_close(db);
    if (!err.empty()) {
        std::fprintf(stderr, "daily_bench: %s\n", err.c_str());
        return 1;
    }
    const int pages = pdfPages(pdf);
    const double rate = sec > 0 ? pages / sec : 0;
    std::printf("daily register: %d documents, %d pages, %.3f s, %.0f pages/s (PDF %.1f MB)\n", documents, pages, sec,
                rate, QFileInfo(pdf).size() / 1048576.0);
    const double engine = engineRate(binDir);
    if (engine > 0)
        std::printf("engine_bench layout+pdf: %.0f pages/s; daily/engine: %.2f\n", engine, rate / engine);
    else
        std::printf("engine_bench not found beside daily_bench: no ratio\n");

    const double small = parseSeconds(signatureText(10000)), large = parseSeconds(signatureText(100000));
    std::printf("signature list: 10,000 lines %.2f ms, 100,000 lines %.2f ms, ratio %.1f (linear: about 10)\n",
                small * 1e3, large * 1e3, large / std::max(small, 1e-9));
    return 0;
}
