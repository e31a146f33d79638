// The command-line host as a user meets it: options it refuses, help, and
// file-system faults that must end in a message and an exit code, not abort().
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "printara.h"
#include "../common/cli_run.h"

namespace {

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        Outcome r = printara(tmp.path(), {"sample", "--db", "r.sqlite", "--documents", "5"});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }
    QString path(const QString &name) const { return tmp.filePath(name); }
    QTemporaryDir tmp;
};

TEST_F(Cli, RefusesBadCommandLinesWithUsageErrors) {
    struct Case { QStringList args; const char *message; };
    const Case cases[] = {
        {{"cor", "--db", "r.sqlite", "--doc", "1", "--pfd", "x.pdf"}, "unknown option --pfd"},
        {{"sample", "--db", "n.sqlite", "-x"}, "unknown option -x"},
        {{"cor", "--db", "r.sqlite", "--doc", "1", "stray"}, "unexpected argument stray"},
        {{"sample", "--db", "n.sqlite", "--force=yes"}, "--force takes no value"},
        {{"cor", "--db", "r.sqlite", "--doc", "1", "--pdf", "a.pdf", "--printer"}, "exclude each other"},
        {{"cor", "--db", "r.sqlite", "--doc", "abc"}, "--doc takes a whole number"},
        {{"cor", "--db", "r.sqlite", "--doc", "-3"}, "--doc takes a whole number"},
        {{"cor", "--db", "r.sqlite", "--doc", "1", "--window", "0xzz"}, "--window takes a whole number"},
        {{"sample", "--db", "n.sqlite", "--documents", "-5"}, "--documents takes a whole number"},
        {{"sample", "--db", "n.sqlite", "--documents", "12x"}, "--documents takes a whole number"},
        {{"sample", "--db", "n.sqlite", "--seed", "-1"}, "--seed takes a whole number"},
        {{"sample", "--db", "n.sqlite", "--seed", "4294967296"}, "--seed takes a whole number"},
        {{"demo", "--out", "d", "--documents", "abc"}, "--documents takes a whole number"},
        {{"sample", "--db", ""}, "--db needs a file name"},
        {{"cor", "--db", "r.sqlite", "--doc"}, "--doc needs a value"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        Outcome r = printara(tmp.path(), c.args);
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // Nothing was written on the way to any of these refusals.
    EXPECT_FALSE(QFileInfo::exists(path("n.sqlite")));
    EXPECT_FALSE(QFileInfo::exists(path("a.pdf")));
    EXPECT_FALSE(QFileInfo::exists(path("d")));
}

TEST_F(Cli, HelpAnywhereGoesToStandardOutput) {
    const QStringList cases[] = {
        {"--help"},
        {"cor", "--db", "r.sqlite", "--help"},
        {"cor", "--db", "r.sqlite", "--doc", "1", "-h"},
        {"demo", "--pfd", "x", "--help"},
        {"sample", "--force", "--help"},
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        Outcome r = printara(tmp.path(), args);
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(r.out.startsWith("usage: printara")) << r.out.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
}

TEST_F(Cli, ForceReplacesOnlyARegularFile) {
    ASSERT_TRUE(QDir(tmp.path()).mkpath("full"));
    QFile keep(path("full/keep"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    ASSERT_TRUE(QDir(tmp.path()).mkpath("empty"));
    for (const char *dir : {"full", "empty"}) {
        SCOPED_TRACE(dir);
        Outcome r = printara(tmp.path(), {"sample", "--db", dir, "--force"});
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains("not a regular file")) << r.err.toStdString();
        EXPECT_TRUE(QFileInfo(path(dir)).isDir());
    }
    EXPECT_TRUE(QFileInfo::exists(path("full/keep")));

    const qint64 before = QFileInfo(path("r.sqlite")).size();
    Outcome r = printara(tmp.path(), {"sample", "--db", "r.sqlite", "--documents", "40", "--force"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_GT(QFileInfo(path("r.sqlite")).size(), before);
    EXPECT_EQ(QDir(tmp.path()).entryList({"*.part-*"}, QDir::AllEntries | QDir::Hidden).size(), 0);
}

TEST_F(Cli, FileSystemFaultsEndInAMessage) {
    QFile plain(path("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QStringList cases[] = {
        {"demo", "--out", "plain/sub"},          // a file where a folder must be made
        {"sample", "--db", "plain/r.sqlite"},    // no folder to write into
        {"cor", "--db", "missing.sqlite", "--doc", "1", "--pdf", "m.pdf"},
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        Outcome r = printara(tmp.path(), args);
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.startsWith("printara: ")) << r.err.toStdString();
    }
}

TEST_F(Cli, CorWritesThePdfItNames) {
    // As root on a console or in CI: no runtime folder, which Qt would warn about.
    qunsetenv("XDG_RUNTIME_DIR");
    Outcome r = printara(tmp.path(), {"cor", "--db=r.sqlite", "--doc=2", "--pdf=e.pdf", "--lang", "en"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, QString()); // an ordinary run says nothing on stderr
    EXPECT_EQ(r.out.trimmed(), path("e.pdf"));
    QFile f(path("e.pdf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");
}

TEST_F(Cli, VersionIsTheLibraryHeaders) {
    Outcome r = printara(tmp.path(), {"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, QString("printara %1.%2.%3\n")
                         .arg(PRINTARA_VERSION_MAJOR).arg(PRINTARA_VERSION_MINOR).arg(PRINTARA_VERSION_PATCH));
    EXPECT_TRUE(r.err.isEmpty());
}

TEST_F(Cli, FindingNothingWritesNothing) {
    struct Case { QStringList args; const char *message; };
    const Case cases[] = {
        {{"cor", "--db", "r.sqlite", "--doc", "999999", "--pdf", "x.pdf"}, "document 999999 is not in the registry"},
        {{"cor", "--db", "r.sqlite", "--sql", "select 1 as S_NAME where 0", "--pdf", "x.pdf"},
         "the query finds no rows"},
        // No --pdf: the preview, written as a file without a display.
        {{"cor", "--db", "r.sqlite", "--doc", "999999"}, "document 999999 is not in the registry"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        Outcome r = printara(tmp.path(), c.args);
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    EXPECT_EQ(QDir(tmp.path()).entryList({"*.pdf"}, QDir::Files), QStringList());
}

} // namespace
