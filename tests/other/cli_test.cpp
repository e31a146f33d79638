// The orv, intdoc and daily commands: a selection that finds nothing is
// said so and writes no file; one that finds something writes its PDF.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "../common/cli_run.h"

namespace {

TEST(OtherCommands, NothingFoundIsSaidAndNothingWritten) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const Outcome made = printara(tmp.path(), {"sample", "--db", "r.sqlite", "--documents", "60"});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    struct Case { QStringList args; int code; const char *message; } cases[] = {
        {{"orv", "--doc", "99999"}, 1, "has no file 1"},
        {{"daily", "--day", "2001-01-01"}, 1, "no document was registered on 01.01.2001"},
        {{"daily", "--sql", "select 1 where 0"}, 1, "finds no document"},
        // Not run by the host before the library refuses it: the plain runs below still find documents.
        {{"daily", "--sql", "delete from documents"}, 1, "single read-only statement"},
        {{"intdoc", "--sql", "delete from intdocs"}, 1, "single read-only statement"},
        // A host text's own mistakes, in the host author's words.
        {{"daily", "--sql", ""}, 1, "the query does not run: its text is empty"},
        {{"daily", "--sql", "select 1"}, 1, "gives no column DOC_TXTTYPE"},
        {{"intdoc", "--sql", "select 1 from intdocs where ids_id = ?1"}, 1, "parameter marker ?1, which nothing fills"},
        {{"intdoc", "--from", "2001-01-01", "--to", "2001-02-01"}, 1, "no internal document"},
        {{"daily", "--day", "14.03.2026"}, 2, "yyyy-mm-dd"},
        {{"daily"}, 2, "--db is required"},
        {{"daily"}, 0, nullptr},
        {{"intdoc"}, 0, nullptr},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString pdf = tmp.filePath(QStringLiteral("out%1.pdf").arg(n++));
        QStringList args = c.args;
        if (!(c.code == 2 && c.args.size() == 1))
            args << "--db" << "r.sqlite";
        args << "--pdf" << pdf;
        const Outcome r = printara(tmp.path(), args);
        const std::string what = args.join(' ').toStdString();
        EXPECT_EQ(r.code, c.code) << what << "\n" << r.err.toStdString();
        if (c.message) {
            EXPECT_TRUE(r.err.contains(c.message)) << what << "\n" << r.err.toStdString();
        }
        EXPECT_EQ(QFile::exists(pdf), r.code == 0) << what;
    }
}

} // namespace
