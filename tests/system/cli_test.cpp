// The command-line host as a user meets it: options it refuses, help, and
// file-system faults that must end in a message and an exit code, not abort().
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <sqlite3.h>

#include "printara.h"
#include "../common/cli_run.h"

namespace {

// Runs the printara program as a separate process and judges each run by its exit code, its two
// output streams and the files it leaves. SetUp gives every test its own folder holding a registry
// of five documents, r.sqlite, and relative names in the arguments refer to that folder. Many
// tests are tables of command lines run through one loop, with SCOPED_TRACE naming the failing
// one. The exit codes checked are 0 for success, help and version, 1 for work that could not be
// done, 2 for a refused command line and 3 for a locked registry.
class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        Outcome r = printara(tmp.path(), {"sample", "--db", "r.sqlite", "--documents", "5"});
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // missing registry.
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }
    QString path(const QString &name) const { return tmp.filePath(name); }
    QTemporaryDir tmp;
};

// A wrong command line is one line saying what is wrong, with the nearest
// name when one is near, then (for a wrong word) where the help is.
TEST_F(Cli, RefusesBadCommandLinesWithUsageErrors) {
    struct Case { QStringList args; const char *message; };
    const Case cases[] = {
        {{"regster"}, "printara: unknown command regster (did you mean register?)\nTry 'printara --help'.\n"},
        {{"xyzzy"}, "printara: unknown command xyzzy\nTry 'printara --help'.\n"},
        {{"--vresion"}, "printara: unknown option --vresion (did you mean --version?)\nTry 'printara --help'.\n"},
        {{"cor", "--bogus"}, "printara: unknown option --bogus\nTry 'printara cor --help'.\n"},
        {{"cor", "--db", "r.sqlite", "--doc", "1", "--pfd", "x.pdf"},
         "printara: unknown option --pfd (did you mean --pdf?)\nTry 'printara cor --help'.\n"},
        {{"cor", "--db", "r.sqlite"}, "printara: give either --doc or --sql\nTry 'printara cor --help'.\n"},
        {{"cor", "--db", "r.sqlite", "--doc", "1", "-pdf", "x.pdf"}, "unknown option -pdf (did you mean --pdf?)"},
        {{"sample", "--db", "n.sqlite", "-Q"}, "unknown option -Q"},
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
        // A wrong value is told in its line alone.
        EXPECT_TRUE(r.err.count('\n') == 1 || (r.err.count('\n') == 2 && r.err.section('\n', 1, 1).startsWith("Try 'printara ")))
            << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // Nothing was written on the way to any of these refusals.
    EXPECT_FALSE(QFileInfo::exists(path("n.sqlite")));
    EXPECT_FALSE(QFileInfo::exists(path("a.pdf")));
    EXPECT_FALSE(QFileInfo::exists(path("d")));
}

TEST_F(Cli, HelpAnywhereGoesToStandardOutput) {
    // Help wins over everything else on the line: the third row is a complete command that would
    // otherwise print, and --pfd in the fourth would otherwise be refused with exit code 2.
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
    // The empty folder is the harder case, since C's remove() deletes an empty folder but fails on
    // a full one; only a check of the file type protects both.
    for (const char *dir : {"full", "empty"}) {
        SCOPED_TRACE(dir);
        Outcome r = printara(tmp.path(), {"sample", "--db", dir, "--force"});
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains("not a regular file")) << r.err.toStdString();
        EXPECT_TRUE(QFileInfo(path(dir)).isDir());
    }
    EXPECT_TRUE(QFileInfo::exists(path("full/keep")));

    // The registry from SetUp has 5 documents and the new one 40, so a larger file shows that it
    // was really replaced.
    const qint64 before = QFileInfo(path("r.sqlite")).size();
    Outcome r = printara(tmp.path(), {"sample", "--db", "r.sqlite", "--documents", "40", "--force"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_GT(QFileInfo(path("r.sqlite")).size(), before);
    // Hidden is included so that a temporary file whose name starts with a dot would be found too.
    // None may remain, either from the refused runs or from the successful one.
    EXPECT_EQ(QDir(tmp.path()).entryList({"*.part-*"}, QDir::AllEntries | QDir::Hidden).size(), 0);
}

// One failure is one line on standard error, naming the file or folder the
// user gave and the system's reason: never a temporary file, an exception's
// text, or the library's own second line.
TEST_F(Cli, AFailureIsOneLineNamingWhatTheUserGave) {
    QFile plain(path("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    QFile bad(path("bad.sqlite"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a registry, though its name says so\n");
    bad.close();
    struct Case { QStringList args; const char *message; };
    const Case cases[] = {
        {{"sample", "--db", "none/new.sqlite"}, "cannot write the registry none/new.sqlite: No such file or directory"},
        {{"sample", "--db", "plain/new.sqlite"}, "cannot write the registry plain/new.sqlite: Not a directory"},
        // Root may write anywhere but here.
        {{"sample", "--db", "/sys/new.sqlite"}, "cannot write the registry /sys/new.sqlite: Permission denied"},
        {{"demo", "--out", "plain/sub"}, "cannot make the folder plain/sub: Not a directory"},
        {{"demo", "--out", "/sys/demo2"}, "cannot make the folder /sys/demo2: "},
        {{"cor", "--db", "missing.sqlite", "--doc", "1", "-o", "m.pdf"},
         "cannot open the registry missing.sqlite: No such file or directory"},
        {{"cor", "--db", "bad.sqlite", "--doc", "1", "-o", "m.pdf"},
         "cannot read the registry bad.sqlite: file is not a database"},
        {{"daily", "--db", "bad.sqlite"}, "cannot read the registry bad.sqlite: file is not a database"},
        {{"orv", "--db", "r.sqlite", "--doc", "1", "--signatures", "none.txt"},
         "cannot read the signature list none.txt: No such file or directory"},
        {{"cor", "--db", "r.sqlite", "--doc", "2", "-o", "none/m.pdf"}, "none/m.pdf\": No such file or directory"},
        {{"cor", "--db", "r.sqlite", "--sql", "select nope", "-o", "m.pdf"},
         "the correspondent sheet could not be printed: no such column: nope"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        Outcome r = printara(tmp.path(), c.args);
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.startsWith("printara: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(".part-") || r.err.contains("filesystem error")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    EXPECT_EQ(QDir(tmp.path()).entryList({"*.part-*", "*.pdf"}, QDir::Files | QDir::Hidden), QStringList());
}

// -o - (or --pdf -) writes the PDF to standard output and nothing else there;
// the file it was written into first is gone.
TEST_F(Cli, ADashWritesThePdfToStandardOutput) {
    ASSERT_TRUE(QDir(tmp.path()).mkpath("t"));
    const QByteArray before = qgetenv("TMPDIR");
    qputenv("TMPDIR", path("t").toUtf8());
    for (const QStringList &out : {QStringList{"-o", "-"}, QStringList{"--pdf", "-"}, QStringList{"--pdf=-"}}) {
        SCOPED_TRACE(out.join(' ').toStdString());
        QProcess p;
        p.setWorkingDirectory(tmp.path());
        p.start(PR_BINARY_DIR "/bin/printara", QStringList{"cor", "--db", "r.sqlite", "--doc", "2"} + out);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QByteArray pdf = p.readAllStandardOutput();
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_TRUE(pdf.startsWith("%PDF-")) << pdf.left(40).toStdString();
        EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
        EXPECT_EQ(QDir(path("t")).entryList(QDir::Files | QDir::Hidden), QStringList());
        EXPECT_FALSE(QFileInfo::exists(path("-")));
    }
    qputenv("TMPDIR", before);
}

// Short options: -o FILE (also -oFILE) for --pdf, -q for --quiet.
TEST_F(Cli, ShortOptionsReadAsTheLongOnes) {
    for (const QStringList &args : {QStringList{"-o", "s1.pdf", "-q"}, QStringList{"-os2.pdf"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        Outcome r = printara(tmp.path(), QStringList{"cor", "--db", "r.sqlite", "--doc", "2"} + args);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.trimmed().endsWith(".pdf")) << r.out.toStdString();
        EXPECT_TRUE(QFileInfo::exists(r.out.trimmed()));
    }
}

// Every help ends with where to report bugs, as the manual page does; the
// program's help names the library file it loads.
TEST_F(Cli, HelpsEndWithWhereToReportBugs) {
    QFile man(PR_BINARY_DIR "/man/printara.1");
    ASSERT_TRUE(man.open(QIODevice::ReadOnly));
    const QStringList manLines = QString::fromUtf8(man.readAll()).trimmed().split('\n');
    ASSERT_GE(manLines.size(), 2);
    EXPECT_EQ(manLines[manLines.size() - 2], ".SH REPORTING BUGS");
    const QString bugs = manLines.last();
    EXPECT_TRUE(bugs.startsWith("Report bugs to: ") && bugs.size() > 20) << bugs.toStdString();
    for (const QStringList &args : {QStringList{"--help"}, QStringList{"cor", "--help"}, QStringList{"demo", "-h"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        Outcome r = printara(tmp.path(), args);
        EXPECT_EQ(r.out.trimmed().split('\n').last(), bugs);
    }
    Outcome top = printara(tmp.path(), {"--help"});
    EXPECT_TRUE(top.out.contains(QStringLiteral("Loads libPrintara.so.%1 ").arg(PRINTARA_VERSION_MAJOR)))
        << top.out.toStdString();
}

TEST_F(Cli, CorWritesThePdfItNames) {
    // As root on a console or in CI: no runtime folder, which Qt would warn about.
    qunsetenv("XDG_RUNTIME_DIR");
    // Mixes the "--name=value" form with the separate form, since both must be accepted on one
    // line.
    Outcome r = printara(tmp.path(), {"cor", "--db=r.sqlite", "--doc=2", "--pdf=e.pdf", "--lang", "en"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, QString()); // an ordinary run says nothing on stderr
    // The file is given by a relative name but reported by its full path, and that path is all the
    // program prints.
    EXPECT_EQ(r.out.trimmed(), path("e.pdf"));
    QFile f(path("e.pdf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");
}

TEST_F(Cli, VersionIsTheProgramsEverywhere) {
    const QString version = QString("printara %1.%2.%3\n")
                                .arg(PRINTARA_VERSION_MAJOR).arg(PRINTARA_VERSION_MINOR).arg(PRINTARA_VERSION_PATCH);
    const QStringList cases[] = {
        {"--version"},
        {"-V"},
        {"register", "--version"},
        {"cor", "--db", "r.sqlite", "-V"},
        // Commands that once took the document's version text as --version.
        {"card", "--db", "r.sqlite", "--version"},
        {"rd", "--version", "--doc", "1"},
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        Outcome r = printara(tmp.path(), args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, version);
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
    // With a value it is still the old name of --version-text, for one release.
    Outcome r = printara(tmp.path(), {"rd", "--db", "r.sqlite", "--doc", "1", "--version", "7.1", "--pdf", "v.pdf"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("warning: --version is now called --version-text")) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path("v.pdf")));
}

// Every help's second column starts at one place, continuation lines included.
TEST_F(Cli, HelpColumnsAreAligned) {
    QStringList helps = {"--help"};
    Outcome top = printara(tmp.path(), {"--help"});
    // Collects the command names from the top-level help, so a newly listed command is checked
    // without a change here. A command line is two blanks, a lower-case word and at least two more
    // blanks.
    for (const QString &line : top.out.split('\n'))
        if (QRegularExpression("^  [a-z]+  ").match(line).hasMatch() && !line.startsWith("  -"))
            helps << line.split(' ', Qt::SkipEmptyParts).first();
    // Without this check, a change of layout that the pattern no longer matches would leave little
    // to test and still pass.
    ASSERT_GT(helps.size(), 5) << top.out.toStdString();
    for (const QString &cmd : helps) {
        SCOPED_TRACE(cmd.toStdString());
        Outcome r = printara(tmp.path(), cmd == "--help" ? QStringList{cmd} : QStringList{cmd, "--help"});
        ASSERT_EQ(r.code, 0);
        // Within each table (a heading line ending in ':' starts one), every
        // indented line but the first column's own has its text in one column.
        int column = -1;
        for (const QString &line : r.out.split('\n')) {
            // An empty line does not start with a blank either, so it ends a table just as a
            // heading does.
            if (!line.startsWith(' ')) {
                column = -1;
                continue;
            }
            // The first column may hold single blanks, and two or more end it. For "  --db FILE
            // text" the match is 2 + 9 + 2 = 13 characters long, so the second column starts at
            // 13. A continuation line is indented deeper and does not match, so its first visible
            // character counts.
            const QRegularExpressionMatch first = QRegularExpression("^  \\S(\\S| \\S)*  +").match(line);
            const int at = first.hasMatch() ? int(first.capturedLength()) : int(line.indexOf(QRegularExpression("\\S")));
            // The first indented line sets the column for its table and the later ones must agree
            // with it.
            if (column < 0)
                column = at;
            EXPECT_EQ(at, column) << line.toStdString();
        }
    }
}

TEST_F(Cli, ALanguageWithoutCatalogueIsToldOnce) {
    Outcome r = printara(tmp.path(), {"cor", "--db", "r.sqlite", "--doc", "2", "--pdf", "l.pdf", "--lang", "xx"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // An exact count, so a message repeated for further lookups in the same run fails.
    EXPECT_EQ(r.err.count("no catalogue for the language \"xx\""), 1) << r.err.toStdString();
    // The message must name the folder of catalogues in its resolved form, without links or dots.
    EXPECT_TRUE(r.err.contains(QDir(PR_BINARY_DIR "/lib/locale").canonicalPath())) << r.err.toStdString();
    r = printara(tmp.path(), {"cor", "--db", "r.sqlite", "--doc", "2", "--pdf", "l.pdf", "--lang", "en_GB"});
    EXPECT_EQ(r.err, QString()); // served by the "en" catalogue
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
    // Looks for PDFs of any name, because the run without --pdf would choose its own name for the
    // preview.
    EXPECT_EQ(QDir(tmp.path()).entryList({"*.pdf"}, QDir::Files), QStringList());
}

// Another program writing the registry (here: this test, holding it
// exclusively): every command waits --busy-timeout seconds, then says the
// registry is locked, distinctly from "nothing found", with exit status 3.
TEST_F(Cli, ALockedRegistryIsWaitedForThenToldAsLocked) {
    sqlite3 *writer = nullptr;
    ASSERT_EQ(sqlite3_open(path("r.sqlite").toUtf8().constData(), &writer), SQLITE_OK);
    // An exclusive transaction takes its lock at once and here keeps readers out, whereas a plain
    // "begin" takes none until a later statement needs it.
    ASSERT_EQ(sqlite3_exec(writer, "begin exclusive; update documents set doc_about = doc_about", nullptr, nullptr,
                           nullptr), SQLITE_OK);
    const QStringList commands[] = {
        {"register"}, {"persons", "--person", "1"}, {"cor", "--doc", "1"}, {"card", "--kind", "3", "--ids", "1"},
        {"rd", "--doc", "1"}, {"orv", "--doc", "1"}, {"daily", "--day", "2026-03-14"}, {"intdoc"},
    };
    for (const QStringList &c : commands) {
        SCOPED_TRACE(c.join(' ').toStdString());
        // A timeout of 0 makes each command give up at once, so the loop does not sit through the
        // default wait for every one.
        Outcome r = printara(tmp.path(), c + QStringList{"--db", "r.sqlite", "--busy-timeout", "0", "--pdf", "x.pdf"});
        EXPECT_EQ(r.code, 3) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("the registry %1 is locked by another program").arg(path("r.sqlite"))))
            << r.err.toStdString();
    }
    // Also the starting point for the last step: x.pdf found there can only come from the run that
    // waited.
    EXPECT_FALSE(QFile::exists(path("x.pdf")));
    // Within the default wait the writer finishes and the report prints.
    QProcess p;
    // Started directly, since the lock has to be released while the program is still running.
    p.setWorkingDirectory(tmp.path());
    p.start(PR_BINARY_DIR "/bin/printara", {"register", "--db", "r.sqlite", "--pdf", "x.pdf"});
    ASSERT_TRUE(p.waitForStarted());
    // Gives the program time to meet the lock. If it starts more slowly, it finds the registry
    // free and the test still passes.
    QThread::msleep(500);
    ASSERT_EQ(sqlite3_exec(writer, "rollback", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(path("x.pdf")));
    sqlite3_close(writer);
}

} // namespace
