// printara card as a user runs it: cards written, refused lists and lists
// that find nothing end in a message and exit code 1 with no file written.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "../system/pdf_words.h"
#include "../common/cli_run.h"

namespace {

// The program itself builds the registry, 20 sample documents in a fresh folder, so ids such as
// 500 and 600 are certain to find nothing. Each test then runs the program as a separate command
// in that folder.
class CardCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        const Outcome r = printara(tmp.path(), {"sample", "--db", "r.sqlite", "--documents", "20"});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }
    QTemporaryDir tmp;
};

TEST_F(CardCommand, WritesEachKind) {
    for (const char *kind : {"1", "2", "3"}) {
        const QString pdf = tmp.filePath(QStringLiteral("card%1.pdf").arg(kind));
        // The uneven blanks in "1, 2,3" are meant: a list typed by hand has to be accepted.
        const Outcome r = printara(tmp.path(), {"card", "--db", "r.sqlite", "--kind", kind, "--ids", "1, 2,3",
                                                "--version-text", "9.9", "--org", "Община Тест", "--pdf", pdf});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const auto words = pdfWords(pdf);
        EXPECT_TRUE(findWord(words, "Регистрационно")) << kind;
        // The print function behind card type 1 takes no organisation, so the name is looked for
        // on the other two kinds only.
        if (QString(kind) != "1") {
            EXPECT_TRUE(findWord(words, "Тест")) << kind; // the organisation given
        }
    }
}

TEST_F(CardCommand, NothingFoundOrRefusedWritesNoFile) {
    // Exit code 1 stands for a list that can't be printed, 2 for an option value refused outright.
    const struct {
        QStringList args;
        int code;
        const char *message;
    } cases[] = {
        {{"--ids", "500,600"}, 1, "no document of the list"},
        {{"--ids", ""}, 1, "no document of the list"},
        {{"--ids", "1,x"}, 1, "\"x\""},
        {{"--ids", "1", "--kind", "4"}, 2, "--kind"},
    };
    for (const auto &c : cases) {
        const QString pdf = tmp.filePath("none.pdf");
        QStringList args = {"card", "--db", "r.sqlite", "--pdf", pdf};
        args += c.args;
        // A valid kind is filled in unless the case brings its own, so that each case has a single
        // reason to fail.
        if (!c.args.contains("--kind"))
            args += {"--kind", "3"};
        const Outcome r = printara(tmp.path(), args);
        EXPECT_EQ(r.code, c.code) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(pdf)) << args.join(' ').toStdString();
    }
}

TEST_F(CardCommand, SaysWhatWentWrongInTheUsersWords) {
    // Ids without a document are named; the others are printed.
    const QString pdf = tmp.filePath("some.pdf");
    // Two of the four ids exist, which is enough for exit code 0; the missing ones lead to a
    // warning, not a failure.
    Outcome r = printara(tmp.path(), {"card", "--db", "r.sqlite", "--kind", "3", "--ids", "1,500, 2,600", "--pdf", pdf});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("warning: there are no documents 500, 600 in the registry")) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(pdf));

    // A failure of the library is told as what could not be printed, without
    // the name of the library function behind it.
    r = printara(tmp.path(), {"card", "--db", "r.sqlite", "--kind", "3", "--ids", "1,x", "--pdf", pdf});
    EXPECT_EQ(r.code, 1);
    // The error stream may carry lines from elsewhere, so only those with the program's own prefix
    // are counted, and the failure must be told in exactly one.
    const QStringList ours = r.err.split('\n').filter(QRegularExpression("^printara: "));
    ASSERT_EQ(ours.size(), 1) << r.err.toStdString();
    EXPECT_TRUE(ours[0].startsWith("printara: the registration cards could not be printed: ")) << r.err.toStdString();
    EXPECT_TRUE(ours[0].contains("\"x\""));
    EXPECT_FALSE(ours[0].contains("printregcart"));
}

TEST_F(CardCommand, HelpNamesTheOptions) {
    const Outcome r = printara(tmp.path(), {"card", "--help"});
    // The help may come on either stream; what counts is that every option is named.
    for (const char *o : {"--kind", "--ids", "--printer", "--pdf", "--version-text", "--org", "--caption", "--word", "--lang"})
        EXPECT_TRUE(r.out.contains(o) || r.err.contains(o)) << o;
}

} // namespace
