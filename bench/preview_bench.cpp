// preview_bench: the preview window against QPrintPreviewDialog on the same
// laid-out register, from the end of layout to the first page on the screen,
// and the peak resident memory of each.
//
// The document is made as layout leaves it (a display list of register
// sheets: a heading, framed document blocks, resolution rows, a footer, with
// the texts of every sheet its own). Each measurement runs in a child process
// of its own, so its peak memory (VmHWM) is its own: the document plus what
// the window needs to show it.
//
//   preview_bench                      100, 1,000 and 13,000 pages, both windows
//   preview_bench --one ours|qt|doc PAGES  one measurement: "ms MB" on standard output
//
// The last line is "preview: first page N ms at 13000 pages (qt Q ms), rss R MB (qt S MB)"; a
// measurement that did not run or failed shows -1.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QGraphicsView>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/common/cancel.h"
#include "platform/display/document.h"
#include "platform/report/engine.h"
#include "platform/output/output.h"
#include "platform/output/sink.h"
#include "platform/output/windowmodule.h"
#include "platform/windows/printer.h"
#include "platform/output/page_setup.h"
#include "platform/windows/previewwindow.h"

using namespace pr::report;

namespace {

Primitive text(Document &doc, const QString &s, float x, float y, float w, uint16_t font, Align a = Align::Left) {
    Primitive p{PrimKind::Text};
    p.font = font;
    p.ref = doc.internString(s);
    p.align = a;
    p.x = x, p.y = y, p.w = w, p.h = 4.5f;
    return p;
}

Primitive shape(PrimKind k, float x, float y, float w, float h) {
    Primitive p{k};
    p.x = x, p.y = y, p.w = w, p.h = h;
    return p;
}

// A register of `pages` A4 sheets: four document blocks a sheet, each with its
// number, dates, subject, correspondent and two resolutions.
Document registerDocument(int pages) {
    Document doc;
    doc.pageWidthMm = 210, doc.pageHeightMm = 297, doc.paperCode = 9;
    doc.title = QStringLiteral("rep2_doc");
    const uint16_t title = doc.internFont({"Arial", 14, true, false, 0xff0000ff});
    const uint16_t bold = doc.internFont({"Arial", 10, true});
    const uint16_t plain = doc.internFont({"Arial", 8});
    int n = 0;
    for (int s = 1; s <= pages; ++s) {
        Page p;
        p.prims.push_back(shape(PrimKind::Rect, 15, 10, 180, 30));
        p.prims.push_back(text(doc, QString::fromUtf8("Регистър на документите"), 20, 14, 170, title, Align::Center));
        p.prims.push_back(text(doc, QString::fromUtf8("Период: 01.01.2024 - 31.12.2024"), 20, 44, 170, plain, Align::Center));
        for (int b = 0; b < 4; ++b) {
            const float y = 55 + b * 56;
            ++n;
            p.prims.push_back(shape(PrimKind::Rect, 15, y, 180, 26));
            p.prims.push_back(shape(PrimKind::Line, 45, y, 0, 26));
            p.prims.push_back(shape(PrimKind::Line, 90, y, 0, 26));
            p.prims.push_back(text(doc, QString::fromUtf8("Документ"), 17, y + 1, 26, bold));
            p.prims.push_back(text(doc, QStringLiteral("94-00-%1").arg(n), 17, y + 6, 26, bold));
            p.prims.push_back(text(doc, QString::fromUtf8("Заведен на :"), 47, y + 1, 40, plain));
            p.prims.push_back(text(doc, QStringLiteral("%1.03.2024").arg(1 + n % 28, 2, 10, QChar('0')), 47, y + 6, 40, plain));
            p.prims.push_back(text(doc, QString::fromUtf8("Заявление за достъп до информация № %1").arg(n), 92, y + 1, 100, plain));
            p.prims.push_back(text(doc, QString::fromUtf8("от Община Русе, отдел %1").arg(n % 97), 92, y + 12, 100, plain));
            p.prims.push_back(text(doc, QString::fromUtf8("Документът е приключен, пресрочен с %1 дни").arg(n % 30), 17, y + 20, 170, plain));
            for (int r = 0; r < 2; ++r) {
                const float ry = y + 27 + r * 14;
                p.prims.push_back(shape(PrimKind::Rect, 15, ry, 180, 14));
                p.prims.push_back(text(doc, QString::fromUtf8("Заявена от"), 47, ry + 1, 30, plain));
                p.prims.push_back(text(doc, QString::fromUtf8("Иван Петров %1").arg(n % 53), 77, ry + 1, 40, bold));
                p.prims.push_back(text(doc, QString::fromUtf8("Да се проучи и отговори до %1.04.2024").arg(1 + r + n % 27), 120, ry + 1, 70, plain));
                p.prims.push_back(text(doc, QString::fromUtf8("Попълнена от Мария Колева"), 47, ry + 7, 60, plain));
            }
        }
        p.prims.push_back(text(doc, QString::fromUtf8("Страница %1 / %2").arg(s).arg(pages), 15, 285, 180, plain, Align::Right));
        doc.pages.push_back(std::move(p));
    }
    return doc;
}

// What the system can still give, in MB (MemAvailable).
double availableMb() {
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

long peakRssKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Catches the first paint of a widget that has something to paint.
struct FirstPaint : QObject {
    QElapsedTimer *clock;
    qint64 ms = -1;
    bool (*ready)(QObject *) = nullptr;
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Paint && ms < 0 && (!ready || ready(o))) {
            // After the paint itself: queued behind it.
            QTimer::singleShot(0, [this] {
                if (ms < 0)
                    ms = clock->elapsed();
            });
        }
        return false;
    }
};

void waitFor(const qint64 &ms) {
    QElapsedTimer guard;
    guard.start();
    while (ms < 0 && guard.elapsed() < 600000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

qint64 ours(const Document &doc) {
    EngineSystem engine;
    QElapsedTimer clock;
    qint64 ms = -1;
    clock.start(); // layout has ended: the document is complete
    output::PreviewWindow win(output::sheetsFor(doc, engine));
    win.setFirstPaintCallback([&] { ms = clock.elapsed(); });
    win.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    win.setWindowState(Qt::WindowMaximized);
    win.show();
    waitFor(ms);
    return ms;
}

qint64 qt(const Document &doc) {
    QElapsedTimer clock;
    clock.start();
    QPrinter printer(QPrinter::HighResolution);
    const EngineSystem engine;
    output::setUpPrinter(printer, output::sheetsFor(doc, engine));
    QPrintPreviewDialog dlg(&printer);
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&doc](QPrinter *target) {
        QPainter painter(target);
        const double dotsPerMm = target->resolution() / 25.4;
        for (int i = 0; i < int(doc.pages.size()); ++i) {
            if (i > 0)
                target->newPage();
            output::renderPage(doc, i, painter, dotsPerMm);
        }
    });
    FirstPaint first;
    first.clock = &clock;
    // Its view paints an empty scene before the pages are recorded.
    first.ready = [](QObject *o) {
        auto *view = qobject_cast<QGraphicsView *>(o->parent());
        return view && view->scene() && !view->scene()->items().isEmpty();
    };
    for (QGraphicsView *v : dlg.findChildren<QGraphicsView *>())
        v->viewport()->installEventFilter(&first);
    dlg.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    dlg.setWindowState(Qt::WindowMaximized);
    dlg.show();
    waitFor(first.ms);
    return first.ms;
}

struct Figure {
    qint64 ms = -1;
    double mb = -1;
};

Figure child(const QString &self, const char *which, int pages) {
    QProcess p;
    p.start(self, {QStringLiteral("--one"), QString::fromLatin1(which), QString::number(pages)});
    Figure f;
    if (!p.waitForFinished(1800000) || p.exitCode() != 0) {
        std::fprintf(stderr, "preview_bench: the %s measurement at %d pages failed: %s\n", which, pages,
                     p.readAllStandardError().constData());
        return f;
    }
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    f.ms = parts.value(0).toLongLong();
    f.mb = parts.value(1).toDouble();
    return f;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 4 && !std::strcmp(argv[1], "--one")) {
        const Document doc = registerDocument(std::atoi(argv[3]));
        // Layout has measured every text with these fonts: they are loaded
        // when it ends, for both windows alike.
        for (const FontSpec &f : doc.fonts)
            metricsFor(f).widthMm(QStringLiteral("0"));
        // "doc": the document alone, the floor of both windows' memory.
        const qint64 ms = !std::strcmp(argv[2], "doc") ? 0 : !std::strcmp(argv[2], "qt") ? qt(doc) : ours(doc);
        std::printf("%lld %.1f\n", static_cast<long long>(ms), peakRssKb() / 1024.0);
        return ms < 0 ? 1 : 0;
    }
    const QString self = QCoreApplication::applicationFilePath();
    Figure last, lastQt;
    std::printf("%8s  %22s  %22s  %12s\n", "pages", "ours: first page, rss", "qt: first page, rss", "document");
    double qtMbPerPage = 0;
    for (int pages : {100, 1000, 13000}) {
        const Figure o = child(self, "ours", pages);
        // Qt records every page before it shows one; where that would take
        // more than half of what the machine has free, it is not started (a
        // shared machine would start swapping), and says so.
        Figure q;
        const double expected = qtMbPerPage * pages, available = availableMb();
        if (qtMbPerPage > 0 && available > 0 && expected > available / 2)
            std::printf("qt at %d pages not run: about %.0f MB expected (%.2f MB a page at %d pages), %.0f MB free\n",
                        pages, expected, qtMbPerPage, pages == 13000 ? 1000 : 100, available);
        else
            q = child(self, "qt", pages);
        const Figure d = child(self, "doc", pages);
        std::printf("%8d  %10lld ms %7.1f MB  %10lld ms %7.1f MB  %9.1f MB\n", pages, static_cast<long long>(o.ms), o.mb,
                    static_cast<long long>(q.ms), q.mb, d.mb);
        std::fflush(stdout);
        if (q.mb > 0)
            qtMbPerPage = (q.mb - d.mb) / pages;
        last = o, lastQt = q;
    }
    {
        // The status window's cancel poll, as the data layer calls it at every step of a query.
        struct OnScreen : output::Sink {
            bool onScreen() const override { return true; }
        } onScreen;
        EngineSystem engine;
        output::StatusWindow status(engine);
        constexpr int calls = 20000000;
        QElapsedTimer clock;
        clock.start();
        int seen = 0;
        for (int i = 0; i < calls; ++i)
            seen += pr::cancel::requested();
        std::printf("cancel poll with the status window up: %.1f ns a call (%d cancels)\n",
                    double(clock.nsecsElapsed()) / calls, seen);
    }
    std::printf("preview: first page %lld ms at 13000 pages (qt %lld ms), rss %.0f MB (qt %.0f MB)\n",
                static_cast<long long>(last.ms), static_cast<long long>(lastQt.ms), last.mb, lastQt.mb);
    return 0;
}
