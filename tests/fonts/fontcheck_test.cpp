// A report whose fonts are not installed is refused, naming what to install,
// instead of printing pages without text: the real module in a host process
// with a font configuration of its own.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "../common/cli_run.h"

namespace {

// A fontconfig file reading only `dirs`, with its cache in `dir`.
QString fontConfig(const QTemporaryDir &tmp, const QString &name, const QStringList &dirs) {
    QString xml = QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n");
    for (const QString &d : dirs) xml += QStringLiteral("<dir>%1</dir>\n").arg(d);
    xml += QStringLiteral("<cachedir>%1</cachedir>\n</fontconfig>\n").arg(tmp.filePath("fc-cache"));
    QFile f(tmp.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xml.toUtf8());
    return f.fileName();
}

TEST(FontCheck, AMissingFontFailsTheReportNamingThePackage) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_EQ(printara(tmp.path(), {"sample", "--db", "r.sqlite", "--documents", "30"}).code, 0);
    const QString none = fontConfig(tmp, "none.conf", {});
    const QString liberation = fontConfig(tmp, "liberation.conf", {"/usr/share/fonts/truetype/liberation2"});
    struct Case {
        QString config;
        QStringList command;
        const char *named; // in the message; nullptr: prints
    } cases[] = {
        {none, {"cor", "--doc", "1"}, R"("Arial", for which the font "Liberation Sans" is looked for; it is not )"
                                      R"(installed (the Debian package fonts-liberation2 provides it))"},
        {liberation, {"daily"}, R"("MS Sans Serif", for which the font "DejaVu Sans Condensed" is looked for; it is )"
                                R"(not installed (the Debian package fonts-dejavu-extra provides it))"},
        {liberation, {"cor", "--doc", "1"}, nullptr}, // Arial alone: all there
    };
    const QByteArray before = qgetenv("FONTCONFIG_FILE");
    int n = 0;
    for (const Case &c : cases) {
        const QString pdf = tmp.filePath(QStringLiteral("out%1.pdf").arg(n++));
        qputenv("FONTCONFIG_FILE", c.config.toLocal8Bit());
        const Outcome r = printara(tmp.path(), c.command + QStringList{"--db", "r.sqlite", "--pdf", pdf});
        const std::string what = c.command.join(' ').toStdString() + " with " + c.config.toStdString();
        if (c.named) {
            EXPECT_EQ(r.code, 1) << what;
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.named))) << what << "\n" << r.err.toStdString();
            EXPECT_FALSE(QFile::exists(pdf)) << what;
        } else {
            EXPECT_EQ(r.code, 0) << what << "\n" << r.err.toStdString();
            EXPECT_TRUE(QFile::exists(pdf)) << what;
        }
    }
    if (before.isNull()) qunsetenv("FONTCONFIG_FILE");
    else qputenv("FONTCONFIG_FILE", before);
}

} // namespace
