// fontconfig's answers kept between processes: served only while what they
// were drawn from is as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <fontconfig/fontconfig.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>

#include "platform/text/fontlist.h"

using namespace pr::report::fontlist;

namespace {

// Sets a path's times back, as if it had been made an hour ago: answers drawn
// from what changed a moment ago are not kept.
void age(const QString &path, int seconds) {
    const timespec times[2] = {{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << qPrintable(path);
}

QByteArray fileOf(const QString &family, int weight) {
    for (const Listed &l : listFamily(family))
        if (l.weight == weight && l.slant == FC_SLANT_ROMAN) return l.file;
    return {};
}

} // namespace

TEST(FontAnswers, KeptAnswersAreFontconfigsOwn) {
    QTemporaryDir dir;
    const QString path = dir.filePath("answers");
    const QString families[] = {"Liberation Sans", "liberation serif", "DejaVu Sans Condensed", "DejaVu Sans",
                                "No Such Family Anywhere"};
    {
        Answers first(path);
        for (const QString &f : families) first.files(f), first.standIn(f);
        EXPECT_EQ(first.asked(), 10);
    }
    ASSERT_TRUE(QFile::exists(path)) << "the system's fonts changed a moment ago?";
    Answers later(path);
    for (const QString &f : families) {
        EXPECT_EQ(later.files(f), listFamily(f)) << qPrintable(f);
        EXPECT_FALSE(later.standIn(f).isEmpty()) << qPrintable(f);
    }
    EXPECT_TRUE(later.files("No Such Family Anywhere").empty());
    EXPECT_EQ(later.asked(), 0) << "every answer comes from the file";
}

TEST(FontAnswers, AFontAddedOrADamagedFileIsAskedAnew) {
    const QByteArray regular = fileOf("Liberation Sans", 400), bold = fileOf("Liberation Sans", 700);
    ASSERT_FALSE(regular.isEmpty());
    ASSERT_FALSE(bold.isEmpty());
    // A set-up of its own: one folder with one face in it.
    QTemporaryDir dir;
    // The set-up in a folder of its own: the answers written beside it would
    // move the folder's time.
    const QString fonts = dir.filePath("fonts"), conf = dir.filePath("etc/fonts.conf");
    ASSERT_TRUE(QDir().mkpath(fonts) && QDir().mkpath(dir.filePath("etc")));
    ASSERT_TRUE(QFile::copy(QFile::decodeName(regular), fonts + "/a.ttf"));
    QFile c(conf);
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    c.write("<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig><dir>" +
            QFile::encodeName(fonts) + "</dir><cachedir>" + QFile::encodeName(dir.filePath("fc")) +
            "</cachedir></fontconfig>");
    c.close();
    age(fonts + "/a.ttf", 3600);
    age(fonts, 3600);
    age(conf, 3600);
    age(dir.filePath("etc"), 3600);
    // The system's set-up again afterwards, for tests run in this process later.
    struct Restore {
        ~Restore() {
            qunsetenv("FONTCONFIG_FILE");
            qunsetenv("FC_LANG");
            FcInitReinitialize();
        }
    } restore;
    ASSERT_FALSE(qEnvironmentVariableIsSet("FONTCONFIG_FILE"));
    qputenv("FONTCONFIG_FILE", QFile::encodeName(conf));
    ASSERT_TRUE(FcInitReinitialize());
    const QString path = dir.filePath("answers");
    const auto files = [&](int *asked) {
        Answers a(path);
        const std::vector<Listed> list = a.files("Liberation Sans");
        *asked = a.asked();
        return list.size();
    };
    int asked = 0;
    EXPECT_EQ(files(&asked), 1u);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(files(&asked), 1u);
    EXPECT_EQ(asked, 0) << "kept while nothing changed";

    // A second face comes (the folder's time moves): the kept answer is
    // refused and, while the change is that recent, none is kept.
    ASSERT_TRUE(QFile::copy(QFile::decodeName(bold), fonts + "/b.ttf"));
    ASSERT_TRUE(FcInitReinitialize()); // a new process reads the set-up anew
    EXPECT_EQ(files(&asked), 2u);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(files(&asked), 2u);
    EXPECT_EQ(asked, 1) << "drawn a moment after a change: not kept";
    age(fonts, 1800);
    EXPECT_EQ(files(&asked), 2u);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(files(&asked), 2u);
    EXPECT_EQ(asked, 0);

    // A file cut short or changed in any byte is not read.
    for (const auto damage : {+[](QByteArray b) { return b.left(b.size() - 1); },
                              +[](QByteArray b) { return b.replace("b.ttf", "c.ttf"); }}) {
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        const QByteArray damaged = damage(kept.readAll());
        kept.close();
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly | QIODevice::Truncate));
        kept.write(damaged);
        kept.close();
        EXPECT_EQ(files(&asked), 2u);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(files(&asked), 2u);
        EXPECT_EQ(asked, 0) << "kept again, whole";
    }

    // Another set-up named in the environment keeps its answers apart.
    const QString before = Answers::defaultPath();
    qputenv("FC_LANG", "bg");
    EXPECT_NE(Answers::defaultPath(), before);
}

namespace {

void write(const QString &path, const QByteArray &text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    f.write(text);
}

// A set-up of its own, drawn an hour ago: etc/fonts.conf names fonts/ (one
// face) and includes etc/local.conf should it ever be there; the answers are
// kept in cache/. The system's set-up comes back afterwards.
struct OwnSetUp {
    QTemporaryDir dir;
    const QString etc = dir.filePath("etc"), fonts = dir.filePath("fonts"), local = etc + "/local.conf";
    const QString answers = dir.filePath("cache/answers");

    QByteArray bold; // a second face of the family, for the test to add

    void make() {
        const QByteArray regular = fileOf("Liberation Sans", 400);
        bold = fileOf("Liberation Sans", 700);
        ASSERT_FALSE(regular.isEmpty() || bold.isEmpty());
        ASSERT_FALSE(qEnvironmentVariableIsSet("FONTCONFIG_FILE"));
        ASSERT_TRUE(QDir().mkpath(etc) && QDir().mkpath(fonts));
        ASSERT_TRUE(QFile::copy(QFile::decodeName(regular), fonts + "/a.ttf"));
        ASSERT_NO_FATAL_FAILURE(
            write(etc + "/fonts.conf",
                  "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig><dir>" +
                      QFile::encodeName(fonts) + "</dir><cachedir>" + QFile::encodeName(dir.filePath("fc")) +
                      "</cachedir><include ignore_missing=\"yes\">" + QFile::encodeName(local) +
                      "</include></fontconfig>"));
        for (const QString &p : {fonts + "/a.ttf", fonts, etc + "/fonts.conf", etc}) ASSERT_NO_FATAL_FAILURE(age(p, 3600));
        qputenv("FONTCONFIG_FILE", QFile::encodeName(etc + "/fonts.conf"));
        ASSERT_TRUE(FcInitReinitialize());
    }
    ~OwnSetUp() {
        qunsetenv("FONTCONFIG_FILE");
        FcInitReinitialize();
    }
};

} // namespace

TEST(FontAnswers, WhatChangedSinceFontconfigReadIsNotKeptAsCurrent) {
    OwnSetUp setUp;
    ASSERT_NO_FATAL_FAILURE(setUp.make());
    {
        // A long-lived host: a face is installed while it runs, and fontconfig
        // does not read its folders again; a later answer writes the file.
        Answers running(setUp.answers);
        EXPECT_EQ(running.files("Liberation Sans").size(), 1u);
        ASSERT_TRUE(QFile::copy(QFile::decodeName(setUp.bold), setUp.fonts + "/b.ttf"));
        ASSERT_NO_FATAL_FAILURE(age(setUp.fonts, 1800));
        EXPECT_EQ(running.files("Liberation Serif").size(), 0u);
        EXPECT_EQ(running.asked(), 2);
    }
    ASSERT_TRUE(FcInitReinitialize()); // the next day's process
    Answers later(setUp.answers);
    EXPECT_EQ(later.files("Liberation Sans").size(), 2u) << "the face installed yesterday";
    EXPECT_EQ(later.asked(), 1);
}

TEST(FontAnswers, AnIncludedFileMadeLaterIsSeen) {
    OwnSetUp setUp;
    ASSERT_NO_FATAL_FAILURE(setUp.make());
    {
        Answers first(setUp.answers);
        EXPECT_EQ(first.files("Liberation Sans").size(), 1u);
    }
    // The administrator's local.conf names a second folder.
    const QString more = setUp.dir.filePath("more");
    ASSERT_TRUE(QDir().mkpath(more));
    ASSERT_TRUE(QFile::copy(QFile::decodeName(setUp.bold), more + "/b.ttf"));
    ASSERT_NO_FATAL_FAILURE(write(setUp.local, "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">"
                                               "<fontconfig><dir>" + QFile::encodeName(more) + "</dir></fontconfig>"));
    for (const QString &p : {more, setUp.local, setUp.etc}) ASSERT_NO_FATAL_FAILURE(age(p, 1800));
    ASSERT_TRUE(FcInitReinitialize());
    Answers later(setUp.answers);
    EXPECT_EQ(later.files("Liberation Sans").size(), 2u);
    EXPECT_EQ(later.asked(), 1);
}

TEST(FontAnswers, AProcesssOwnFontsAreNotKeptForOthers) {
    OwnSetUp setUp;
    ASSERT_NO_FATAL_FAILURE(setUp.make());
    for (const bool before : {true, false}) {
        // A host that adds a font of its own (Qt's addApplicationFont), before
        // its first answer or after.
        Answers host(setUp.answers);
        if (!before) {
            EXPECT_EQ(host.standIn("Liberation Sans"), "Liberation Sans");
        }
        ASSERT_TRUE(FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8 *>(setUp.bold.constData())));
        EXPECT_EQ(host.files("Liberation Sans").size(), 2u);
        FcConfigAppFontClear(nullptr);
    }
    ASSERT_TRUE(FcInitReinitialize()); // another program, without it
    Answers other(setUp.answers);
    EXPECT_EQ(other.files("Liberation Sans").size(), 1u);
    EXPECT_EQ(other.asked(), 1);
}

TEST(FontAnswers, AnotherProgramsAnswersAreNotTaken) {
    if (qEnvironmentVariableIsSet("PR_ANSWERS")) { // the other program, a copy of this one under another name
        Answers(qEnvironmentVariable("PR_ANSWERS")).standIn("No Such Family Anywhere");
        return;
    }
    // fontconfig's set-up may answer each program its own way (its prgname).
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    const QByteArray serif = fileOf("Liberation Serif", 400);
    ASSERT_FALSE(serif.isEmpty());
    OwnSetUp setUp;
    ASSERT_TRUE(QDir().mkpath(setUp.etc) && QDir().mkpath(setUp.fonts));
    ASSERT_TRUE(QFile::copy(QFile::decodeName(serif), setUp.fonts + "/serif.ttf"));
    const auto rule = [](const char *compare, const QString &program, const char *family) {
        return "<match target=\"pattern\"><test name=\"prgname\" compare=\"" + QByteArray(compare) +
               "\"><string>" + program.toUtf8() +
               "</string></test><test name=\"family\"><string>No Such Family Anywhere</string></test>"
               "<edit name=\"family\" mode=\"assign\" binding=\"strong\"><string>" +
               family + "</string></edit></match>";
    };
    const QString me = QFileInfo(self).fileName();
    ASSERT_NO_FATAL_FAILURE(write(setUp.local, "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">"
                                               "<fontconfig>" + rule("eq", me, "Liberation Serif") +
                                               rule("not_eq", me, "Liberation Sans") + "</fontconfig>"));
    ASSERT_NO_FATAL_FAILURE(age(setUp.local, 3600));
    ASSERT_NO_FATAL_FAILURE(setUp.make());
    const QString other = setUp.dir.filePath("other_program");
    ASSERT_TRUE(QFile::copy(self, other));
    QProcess writer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PR_ANSWERS", setUp.answers);
    writer.setProcessEnvironment(env);
    writer.start(other, {"--gtest_filter=FontAnswers.AnotherProgramsAnswersAreNotTaken"});
    ASSERT_TRUE(writer.waitForFinished(60000));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAll().constData();
    ASSERT_TRUE(QFile::exists(setUp.answers));
    Answers mine(setUp.answers);
    EXPECT_EQ(mine.standIn("No Such Family Anywhere").toStdString(), "Liberation Serif");
    EXPECT_EQ(mine.asked(), 1);
}

// Each program and environment keeps a file of its own: the folder keeps the
// newest, and drops what writers that died left half written.
TEST(FontAnswers, TheFolderKeepsTheNewestFilesOnly) {
    QTemporaryDir dir;
    const auto make = [&](const QString &name, int ageSeconds) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        age(f.fileName(), ageSeconds);
    };
    for (int i = 0; i < 20; ++i) make(QStringLiteral("fontconfig-%1.answers").arg(i, 2, 10, QLatin1Char('0')), 1000 + i);
    make("fontconfig-dead.answers.Ab12Cd", 3600);
    make("fontconfig-writing.answers.Ef34Gh", 0);
    make("other.answers", 5000);
    const QString path = dir.filePath("fontconfig-mine.answers");
    {
        Answers a(path);
        a.files("Liberation Sans");
    }
    ASSERT_TRUE(QFile::exists(path)) << "the system's fonts changed a moment ago?";
    const QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    const QStringList expected = {"fontconfig-00.answers", "fontconfig-01.answers", "fontconfig-02.answers",
                                  "fontconfig-03.answers", "fontconfig-04.answers", "fontconfig-05.answers",
                                  "fontconfig-06.answers", "fontconfig-07.answers", "fontconfig-08.answers",
                                  "fontconfig-09.answers", "fontconfig-10.answers", "fontconfig-11.answers",
                                  "fontconfig-12.answers", "fontconfig-13.answers", "fontconfig-14.answers",
                                  "fontconfig-mine.answers", "fontconfig-writing.answers.Ef34Gh", "other.answers"};
    EXPECT_EQ(left, expected);
}
