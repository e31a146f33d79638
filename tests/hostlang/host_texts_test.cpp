// The report texts the command-line host supplies by default (titles, period
// lines, captions) follow --lang through the library's catalogue.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "../common/cli_run.h"

namespace {

// The final "-" makes pdftotext write to standard output, which is read back as UTF-8.
// simplified() turns runs of blanks and line breaks into single blanks, so a phrase spread over
// columns or lines is still found by contains().
QString pdfText(const QString &pdf) {
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    EXPECT_TRUE(p.waitForFinished(30000));
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

TEST(HostTexts, DefaultReportTextsFollowTheLanguage) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_EQ(printara(tmp.path(), {"sample", "--db", "r.sqlite", "--documents", "40"}).code, 0);
    struct Case {
        QStringList command;
        const char *lang, *printed;
    } cases[] = {
        {{"rd", "--doc", "1"}, "en", "Document processing report"},
        {{"rd", "--doc", "1"}, "bg", "Справка за обработката на документ"},
        {{"daily"}, "en", "DAILY REGISTER of the documents registered on"},
        {{"intdoc"}, "en", "INTERNAL DOCUMENTS for the period from"},
        {{"register"}, "en", "Period: the whole registry"},
        {{"register", "--title", "Мой регистър"}, "en", "Мой регистър"}, // a text given stays as given
    };
    // The counter gives the cases their own files, out0.pdf to out5.pdf, so a text can't be found
    // in the PDF of an earlier case.
    int n = 0;
    for (const Case &c : cases) {
        const QString pdf = tmp.filePath(QStringLiteral("out%1.pdf").arg(n++));
        const QStringList args = c.command + QStringList{"--db", "r.sqlite", "--lang", c.lang, "--pdf", pdf};
        const Outcome r = printara(tmp.path(), args);
        const std::string what = args.join(' ').toStdString();
        // Without a successful run there is no PDF worth reading, so this ends the test; a text
        // that isn't found below lets the remaining cases run.
        ASSERT_EQ(r.code, 0) << what << "\n" << r.err.toStdString();
        const QString text = pdfText(pdf);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.printed))) << what << "\n" << text.left(400).toStdString();
    }
}

} // namespace
