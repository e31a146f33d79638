// The register and persons commands of the command-line host: a selection
// that finds nothing is said on standard error, exits 1 and writes no file.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "../common/cli_run.h"

namespace {

// The sample database is made once and the cases run against it in turn. The exit codes separate
// two kinds of refusal: 1 when the arguments are fine but nothing matches, 2 when an argument is
// malformed, contradictory or absent.
TEST(RegisterCommands, PrintOrSayWhyNot) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Fatal, since the cases below read the r.sqlite that this run leaves in the temporary
    // directory.
    ASSERT_EQ(printara(tmp.path(), {"sample", "--db", "r.sqlite", "--documents", "20"}).code, 0);
    // The PDF name must stay the last argument, because the existence check takes it from there.
    // bad.pdf and p.pdf serve several cases, which works only while none of those cases writes its
    // file.
    struct Case { QStringList args; int code; const char *message; bool written; } cases[] = {
        {{"register", "--db", "r.sqlite", "--pdf", "all.pdf"}, 0, "", true},
        {{"register", "--db", "r.sqlite", "--from", "1990-01-01", "--to", "1990-12-31", "--pdf", "none.pdf"}, 1,
         "no document was registered in that period", false},
        {{"register", "--db", "r.sqlite", "--from", "1990-13-01", "--pdf", "bad.pdf"}, 2, "yyyy-mm-dd", false},
        {{"register", "--db", "r.sqlite", "--from", "2000-02-01", "--to", "2000-01-01", "--pdf", "bad.pdf"}, 2,
         "--from lies after --to", false},
        {{"persons", "--db", "r.sqlite", "--person", "999999", "--pdf", "p.pdf"}, 1, "no employee 999999", false},
        {{"persons", "--db", "r.sqlite", "--person", "1", "--from", "1990-01-01", "--to", "1990-01-02", "--pdf",
          "p.pdf"},
         1, "no resolution in that period", false},
        {{"persons", "--db", "r.sqlite", "--pdf", "p.pdf"}, 2, "--person is required", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Outcome r = printara(tmp.path(), c.args);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        EXPECT_EQ(QFile::exists(tmp.filePath(c.args.last())), c.written);
    }
}

} // namespace
