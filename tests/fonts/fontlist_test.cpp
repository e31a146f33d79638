// fontconfig's answers kept between processes: served only while what they
// were drawn from is as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fontconfig/fontconfig.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>

#include "platform/report/fontlist.h"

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
    const QString fonts = dir.filePath("fonts"), conf = dir.filePath("fonts.conf");
    ASSERT_TRUE(QDir().mkpath(fonts));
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
