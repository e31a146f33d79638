// Templates are outside input: every number is checked as it loads, and a file
// holds the template it is named after. The built-in ones pass the same checks.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "platform/common/error.h"
#include "platform/report/template.h"

using pr::report::Template;

namespace {

// A sound template; each case breaks one of its lines.
const QStringList kSound{
    "template broken",
    "  paper code=256 width=210 height=110",
    "  dataview V connection=C",
    "    field F type=text size=20",
    "  page Page1",
    "    region R left=0 top=0 width=100 height=100",
    "      band B height=10",
    "        memo M left=1 top=1 width=20 height=5 text=x size=8",
};

// Each case swaps one line of the sound template for a broken one, so the expected message can
// only come from that line. The message is compared whole, position included, so rewording an
// error or shifting its column fails here.
TEST(TemplateValidation, BrokenNumbersAndNamesAreRefusedWithFileLineAndColumn) {
    // `line` counts from 1, and `at` is the offending value exactly as it stands in `text`, since
    // it is both searched for and quoted back.
    struct Case { int line; const char *text; const char *at; const char *message; };
    const Case cases[] = {
        {4, "    field F type=text size=2e96", "2e96", "size must be from 0 to 1000000"},
        {4, "    field F type=text size=-1", "-1", "size must be from 0 to 1000000"},
        {4, "    field F type=text size=1.5", "1.5", "field size must be a whole number"},
        {8, "        memo M left=nan top=1 width=20 height=5 text=x", "nan", "left must be from -10000 to 10000 mm"},
        {8, "        memo M left=1 top=inf width=20 height=5 text=x", "inf", "top must be from -10000 to 10000 mm"},
        {8, "        memo M left=1 top=-10001 width=20 height=5 text=x", "-10001", "top must be from -10000 to 10000 mm"},
        {8, "        memo M left=1 top=1 width=1e308 height=5 text=x", "1e308", "width must be from 0 to 10000 mm"},
        {8, "        memo M left=1 top=1 width=-20 height=5 text=x", "-20", "width must be from 0 to 10000 mm"},
        {8, "        memo M left=1 top=1 width=20 height=-5 text=x", "-5", "height must be from 0 to 10000 mm"},
        {8, "        memo M left=1 top=1 width=20 height=5 text=x size=0", "0", "size must be from 1 to 500"},
        {8, "        memo M left=1 top=1 width=20 height=5 text=x size=-inf", "-inf", "size must be from 1 to 500"},
        {8, "        memo M left=1 top=1 width=20 height=5 text=x size=501", "501", "size must be from 1 to 500"},
        {7, "      band B height=10001", "10001", "height must be from 0 to 10000 mm"},
        {6, "    region R left=-1 top=0 width=100 height=100", "-1", "left must be from 0 to 10000 mm"},
        {2, "  paper code=256 width=0 height=0", "0", "width must be from 10 to 10000 mm"},
        {2, "  paper code=256 width=210 height=inf", "inf", "height must be from 10 to 10000 mm"},
        {2, "  paper code=9 width=nan", "nan", "width must be from 10 to 10000 mm"},
        {1, "template cor_repU", "cor_repU", "the template's name \"cor_repU\" differs from its file's name \"broken\""},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case keeps an earlier case's broken line out of the next one.
        QStringList lines = kSound;
        lines[c.line - 1] = QString::fromLatin1(c.text);
        // Searching for "=" plus the value avoids matching the same digits elsewhere in the line.
        // The index counts from 0 and points at the "=", so adding 2 gives the value's column
        // counted from 1: in "    field F type=text size=2e96" the "=" is at 26 and the column is
        // 28.
        const int column = int(lines[c.line - 1].indexOf(QLatin1String("=") + QLatin1String(c.at))) + 2;
        const QString where = QStringLiteral("templates/broken.tpl:%1:%2: ")
                                  .arg(c.line)
                                  .arg(c.line == 1 ? int(lines[0].indexOf(QLatin1String(c.at))) + 1 : column);
        try {
            Template::parseFile(lines.join(u'\n'), QStringLiteral("templates/broken.tpl"));
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const pr::EngineError &e) {
            QString expected = where + QString::fromLatin1(c.message);
            // Range errors also quote the value found; the whole-number and name messages do not,
            // so the suffix depends on the wording.
            if (expected.contains(QLatin1String(" must be from ")))
                expected += QStringLiteral(", found \"%1\"").arg(QLatin1String(c.at));
            EXPECT_EQ(e.message().toStdString(), expected.toStdString()) << c.text;
        }
    }
    // The sound template itself loads, its name matching the file's whatever the letter case.
    EXPECT_NO_THROW(Template::parseFile(kSound.join(u'\n'), QStringLiteral("templates/Broken.tpl")));
}

TEST(TemplateValidation, EveryBuiltInTemplatePasses) {
    const QDir dir(QStringLiteral(":/ravefiles"));
    const QStringList files = dir.entryList({QStringLiteral("*.tpl")}, QDir::Files);
    // Without this check an empty folder would skip the loop and the test would pass with nothing
    // checked.
    ASSERT_FALSE(files.isEmpty()) << "no built-in templates are linked in";
    for (const QString &name : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        try {
            // The resource's own path is passed on, so the name check inside parseFile applies
            // here as well.
            const auto t = Template::parseFile(QString::fromUtf8(f.readAll()), f.fileName());
            // Stricter than parseFile, which accepts a different letter case: a built-in name must
            // match its file's exactly.
            EXPECT_EQ(t->name.toStdString(), QFileInfo(name).completeBaseName().toStdString());
        } catch (const pr::Error &e) {
            // A refused template is reported without ending the loop, so one run lists every bad
            // one.
            ADD_FAILURE() << e.what();
        }
    }
}

} // namespace
