// Writes a many-page PDF to each path given and prints, per path, one line:
// what the writer said ("written" when it succeeded), a tab, and the names of
// the files left in the path's folder (hidden ones included), comma-separated.
// Run by output_files_test inside a mount namespace with a tiny or read-only disk.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>

#include "platform/common/error.h"
#include "platform/display/document.h"
#include "platform/output/output.h"
#include "text_pages.h"

using namespace pr::report;

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const Document doc = textPages(400); // well past the 48 KB disk, however compact the PDF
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
