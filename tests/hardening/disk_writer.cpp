// Writes a many-page PDF to each path given and prints, per path, one line:
// what the writer said ("written" when it succeeded), a tab, and the names of
// the files left in the path's folder (hidden ones included), comma-separated.
// Run by output_files_test inside a mount namespace with a tiny or read-only disk.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>

#include "platform/common/error.h"
#include "platform/report/document.h"
#include "platform/report/output/output.h"

using namespace pr::report;

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    Document doc;
    doc.title = QStringLiteral("disk");
    const FontSpec font{"Arial", 10};
    const uint16_t f = doc.internFont(font);
    for (int page = 0; page < 400; ++page) { // well past the 48 KB disk, however compact the PDF
        Page p;
        for (int line = 0; line < 50; ++line) {
            Primitive t{PrimKind::Text};
            t.font = f;
            t.ref = doc.internString(QStringLiteral("Страница %1, ред %2: %3").arg(page).arg(line).arg(page * 1000 + line));
            t.x = 10, t.y = 10 + line * 5, t.w = 180, t.h = 5;
            p.prims.push_back(t);
        }
        doc.pages.push_back(std::move(p));
    }
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        QString said = QStringLiteral("written");
        try {
            output::writePdf(doc, path, false);
        } catch (const pr::Error &e) {
            said = e.message();
        }
        const QStringList left = QFileInfo(path).dir().entryList(QDir::Files | QDir::Hidden, QDir::Name);
        std::printf("%s\t%s\n", said.toUtf8().constData(), left.join(u',').toUtf8().constData());
    }
    return 0;
}
