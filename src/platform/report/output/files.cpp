// File outputs: PDF (the whole document) and PNG (one page).
#include "platform/common/cancel.h"
#include "platform/common/error.h"
#include "platform/report/output/output.h"
#include "platform/report/output/page_setup.h"
#include "platform/report/output/pdf.h"
#include "platform/settings/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <signal.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace pr::report::output {

// An unlisted code gives an invalid QPageSize, which sheetLayout takes as a sign to use the
// document's own measurements.
QPageSize standardPaper(int paperCode) {
    switch (paperCode) {
    case 1: return QPageSize(QPageSize::Letter);
    case 5: return QPageSize(QPageSize::Legal);
    case 8: return QPageSize(QPageSize::A3);
    case 9: return QPageSize(QPageSize::A4);
    case 11: return QPageSize(QPageSize::A5);
    case 13: return QPageSize(QPageSize::B5);
    default: return QPageSize();
    }
}

// The paper code is trusted only when its size agrees with the page's within 0.5 mm, either way
// round. Code 9 with a 297 x 210 page gives A4 landscape; with a 210 x 300 page it gives a custom
// size. Margins are zero, so drawing coordinates start at the sheet's corner.
QPageLayout sheetLayout(const Document &doc) {
    const double w = doc.pageWidthMm, h = doc.pageHeightMm;
    QPageSize size = doc.paperCode == -1 ? QPageSize(QPageSize::Letter) : standardPaper(doc.paperCode);
    const QSizeF named = size.isValid() ? size.size(QPageSize::Millimeter) : QSizeF();
    const auto near = [](double a, double b) { return std::abs(a - b) < 0.5; };
    if (size.isValid() && ((near(named.width(), w) && near(named.height(), h)) ||
                           (near(named.width(), h) && near(named.height(), w)))) {
        // A named paper is always portrait; a wider sheet is that paper turned.
        return QPageLayout(size, w > h ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
    }
    // The width and height already describe the sheet as it lies, so the orientation stays
    // portrait; landscape would swap them.
    return QPageLayout(QPageSize(QSizeF(w, h), QPageSize::Millimeter, QStringLiteral("Custom"), QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF());
}

namespace {

[[noreturn]] void fail(const QString &what, const QString &path, const QString &reason) {
    throw EngineError(QStringLiteral("%1 \"%2\": %3").arg(what, QDir::toNativeSeparators(path), reason));
}

QString systemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Temporary files. A file is written under a name of its own beside its final
// name and renamed onto it when complete, so a reader never sees half a file.
// A process killed meanwhile leaves its temporary file behind; previews have
// unique names, so nothing would ever replace it. The name therefore says who
// wrote it, ".<final name>.<host>-<pid>.printara-part" (hidden, like the
// editors' swap files), and every write first removes those in its folder
// whose writer on this host is gone. A writer on another host sharing the
// folder is never judged: its files stay until it cleans up itself.
const QLatin1String kPartSuffix(".printara-part");

QString hostTag() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || !name[0])
        return QStringLiteral("localhost");
    QString h = QString::fromLocal8Bit(name);
    h.replace(QLatin1Char('/'), QLatin1Char('_'));
    return h;
}

QString partPath(const QString &path) {
    const QFileInfo fi(path);
    return fi.dir().filePath(QStringLiteral(".%1.%2-%3%4").arg(fi.fileName(), hostTag()).arg(::getpid()).arg(kPartSuffix));
}

void removeStaleParts(const QDir &dir) {
    const QString ours = QLatin1Char('.') + hostTag() + QLatin1Char('-');
    const QStringList parts = dir.entryList({QStringLiteral(".*") + kPartSuffix}, QDir::Files | QDir::Hidden);
    for (const QString &name : parts) {
        const QString stem = name.chopped(kPartSuffix.size());
        const qsizetype dash = stem.lastIndexOf(QLatin1Char('-'));
        bool ok = false;
        const qint64 pid = dash > 0 ? stem.mid(dash + 1).toLongLong(&ok) : 0;
        if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max() || pid == ::getpid() ||
            !stem.left(dash + 1).endsWith(ours))
            continue;
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QFile::remove(dir.filePath(name));
    }
}

// The temporary file of one write; removed unless commit() put it in place.
class PartFile {
public:
    explicit PartFile(const QString &path) : path_(path), file_(partPath(path)) {
        removeStaleParts(QFileInfo(path).dir());
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail(QStringLiteral("Cannot create the file"), path, file_.errorString());
    }
    ~PartFile() {
        if (!committed_) {
            file_.close();
            QFile::remove(file_.fileName());
        }
    }
    QFile &file() { return file_; }
    // Everything on the disk before the name changes: after a crash or power
    // loss the final name holds the old file or the whole new one.
    void commit() {
        if (!file_.flush() || file_.error() != QFileDevice::NoError)
            fail(QStringLiteral("Cannot write the file"), path_, writeError());
        if (::fsync(file_.handle()) != 0)
            fail(QStringLiteral("Cannot write the file"), path_, systemError(errno));
        file_.close();
        if (file_.error() != QFileDevice::NoError)
            fail(QStringLiteral("Cannot write the file"), path_, writeError());
        if (std::rename(QFile::encodeName(file_.fileName()).constData(), QFile::encodeName(path_).constData()) != 0)
            fail(QStringLiteral("Cannot write the file"), path_, systemError(errno));
        committed_ = true;
        const int dirFd = ::open(QFile::encodeName(QFileInfo(path_).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
        if (dirFd >= 0) {
            ::fsync(dirFd); // the rename itself; a folder that cannot be synced still has the file
            ::close(dirFd);
        }
    }
    // Why the data did not get written: Qt's text when it has one, else what
    // the system says about the file's folder now (a full disk reports no errno
    // through every layer).
    QString writeError() const {
        const QString qt = file_.errorString();
        if (!qt.isEmpty() && qt != QLatin1String("Unknown error"))
            return qt;
        struct statvfs fs {};
        if (::statvfs(QFile::encodeName(QFileInfo(path_).absolutePath()).constData(), &fs) == 0 && fs.f_bavail == 0)
            return systemError(ENOSPC);
        return systemError(EIO);
    }
    // A write the device refused with the reason, as the system states it.
    [[noreturn]] void failWrite() { fail(QStringLiteral("Cannot write the file"), path_, writeError()); }

private:
    QString path_;
    QFile file_;
    bool committed_ = false;
};

} // namespace

bool isBeingWritten(const QString &path) {
    const QFileInfo fi(path);
    return !fi.dir().entryList({QStringLiteral(".%1.*").arg(fi.fileName()) + kPartSuffix}, QDir::Files | QDir::Hidden).isEmpty();
}

namespace {

// Qt's writer, kept selectable ([Output] PdfWriter=qt) to compare against.
void writeQtPdf(const Document &doc, PartFile &part, const QString &path, bool pdfA, const PageProgress &progress) {
    constexpr int dpi = 1200;
    QPdfWriter writer(&part.file());
    writer.setResolution(dpi);
    writer.setTitle(doc.title);
    writer.setCreator(QStringLiteral("Printara"));
    if (pdfA)
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
    writer.setPageLayout(sheetLayout(doc));
    QPainter painter;
    if (!painter.begin(&writer))
        fail(QStringLiteral("Cannot write the file"), path, QStringLiteral("the PDF writer did not start"));
    const int pages = int(doc.pages.size());
    for (int i = 0; i < pages; ++i) {
        if (progress && !progress(i + 1, pages))
            throw CancelledError(); // the part file goes with the unwinding
        if (i > 0)
            writer.newPage();
        renderPage(doc, i, painter, dpi / 25.4);
    }
    painter.end();
}

} // namespace

// Picks the writer from the settings: Qt's, with its own part file, or the overload below, which
// opens one itself.
void writePdf(const Document &doc, const QString &path, bool pdfA, const PageProgress &progress) {
    if (path.isEmpty())
        throw EngineError(QStringLiteral("No output file name is set"));
    const settings::Settings &s = settings::current();
    if (s.pdfQtWriter) {
        PartFile part(path);
        writeQtPdf(doc, part, path, pdfA, progress);
        part.commit();
        return;
    }
    writePdf(doc, path, pdf::Options{pdfA, s.pdfCompression, s.pdfThreads}, progress);
}

void writePdf(const Document &doc, const QString &path, const pdf::Options &options, const PageProgress &progress) {
    if (path.isEmpty())
        throw EngineError(QStringLiteral("No output file name is set"));
    PartFile part(path);
    QFile &file = part.file();
    pdf::write(doc, options, [&](const char *data, size_t size) {
        if (file.write(data, qint64(size)) != qint64(size))
            part.failWrite();
    }, progress);
    part.commit();
}

// The empty progress function is tested before each call, so this variant cannot be cancelled.
void writeQtPdf(const Document &doc, const QString &path, bool pdfA) {
    if (path.isEmpty())
        throw EngineError(QStringLiteral("No output file name is set"));
    PartFile part(path);
    writeQtPdf(doc, part, path, pdfA, {});
    part.commit();
}

void writePng(const Document &doc, int page, const QString &path, int dpi) {
    if (page < 0 || page >= int(doc.pages.size()))
        throw EngineError(QStringLiteral("The report has no page %1").arg(page + 1));
    if (dpi <= 0 || dpi > 2400)
        throw EngineError(QStringLiteral("Unsupported resolution %1 dpi").arg(dpi));
    const double dotsPerMm = dpi / 25.4;
    const int w = std::max(1, int(std::lround(doc.pageWidthMm * dotsPerMm)));
    const int h = std::max(1, int(std::lround(doc.pageHeightMm * dotsPerMm)));
    QImage img(w, h, QImage::Format_RGB32);
    if (img.isNull())
        throw EngineError(QStringLiteral("Not enough memory for a page of %1 x %2 pixels").arg(w).arg(h));
    const int dpm = int(std::lround(dpi / 0.0254));
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(Qt::white);
    {
        QPainter painter(&img);
        renderPage(doc, page, painter, dotsPerMm);
    }
    if (path.isEmpty())
        throw EngineError(QStringLiteral("No output file name is set"));
    PartFile part(path);
    if (!img.save(&part.file(), "PNG"))
        part.failWrite();
    part.commit();
}

} // namespace pr::report::output
