// printara rd as a user runs it: a document that is not there prints nothing.
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "../common/cli_run.h"

namespace {

// Runs the printara commands in a temporary directory and checks their exit codes, messages and
// the PDF files left there. The first test needs its sample call before the rd calls, because they
// read the r.sqlite it leaves behind. The demo test works in a directory of its own and goes by
// the file names printed.
TEST(RdCommand, PrintsADocumentOrSaysItIsNotThere) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_EQ(printara(tmp.path(), {"sample", "--db", "r.sqlite", "--documents", "5"}).code, 0);

    struct Case { QStringList args; const char *message; };
    // The second case gets past document 1 and fails on 998, so the --old document is looked up as
    // well as the --doc one.
    const Case missing[] = {
        {{"--doc", "999"}, "document 999 is not in the registry"},
        {{"--doc", "1", "--old", "998", "--related"}, "document 998 is not in the registry"},
    };
    for (const Case &c : missing) {
        const Outcome r = printara(tmp.path(), QStringList({"rd", "--db", "r.sqlite", "--pdf", "no.pdf"}) + c.args);
        // A missing document must leave no file behind, not even an empty no.pdf.
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(tmp.filePath("no.pdf")));
    }

    const Outcome ok = printara(tmp.path(), {"rd", "--db", "r.sqlite", "--doc", "2", "--related", "--pdf", "rd.pdf",
                                         "--title", "Проба", "--version-text", "7.1"});
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
    EXPECT_TRUE(QFile::exists(tmp.filePath("rd.pdf")));

    const Outcome help = printara(tmp.path(), {"rd", "--help"});
    for (const char *option : {"--db", "--doc", "--old", "--related", "--version-text", "--title", "--pdf", "--lang"})
        EXPECT_TRUE(help.out.contains(option)) << option;
}

TEST(RdCommand, TheDemoWritesTheProcessingReport) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const Outcome r = printara(tmp.path(), {"demo", "--out", "d", "--documents", "60"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // The digits must run straight into .pdf, so rd_unit-chain-12-en.pdf cannot satisfy this
    // check, nor can a chain file satisfy the last one.
    EXPECT_TRUE(r.out.contains(QRegularExpression("written: .*/rd_unit-chain-\\d+\\.pdf"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QRegularExpression("written: .*/rd_unit-chain-\\d+-en\\.pdf")));
    EXPECT_TRUE(r.out.contains(QRegularExpression("written: .*/rd_unit-\\d+\\.pdf")));
}

} // namespace
