// Settings file, output folder and clock.
#include "platform/settings/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pr::settings;

namespace {

// Writes small ini files into a temporary directory and checks what reload() makes of them, then
// checks the PDF folder, the clock that can be fixed and the test for a display. The fixture
// points the module directory at its temporary one, so reload() finds there the Printara.ini a
// test wrote, or none, and current() gives the result. These settings and the environment outlive
// a single test, so the fixture puts them back afterwards.
void write(const QString &path, const QByteArray &text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is closed when f goes out of scope, so the text is on disk before the caller runs
    // reload().
    f.write(text);
}

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        setModuleDir(dir_.path());
    }
    void TearDown() override {
        qunsetenv("PRINTARA_PDF_DIR");
        setModuleDir(QString());
        setCurrent(Settings{});
    }
    // Removed with the fixture object, after TearDown has already pointed the module directory
    // elsewhere.
    QTemporaryDir dir_;
};

} // namespace

TEST_F(SettingsFile, MissingFileGivesDefaults) {
    reload();
    const Settings &s = current();
    EXPECT_EQ(s.driver, QStringLiteral("sqlite"));
    EXPECT_TRUE(s.userName.isEmpty());
    EXPECT_FALSE(s.pdfA);
    EXPECT_FALSE(s.templateOverride);
    EXPECT_GE(s.maxRows, 1000000);    // generous: a long register is some 200,000 rows
    EXPECT_GE(s.maxResultMB, 512);
    EXPECT_FALSE(s.regional.shortDate.isEmpty());
    EXPECT_FALSE(s.regional.longTime.contains(u't')); // no time zone on printed times
    EXPECT_FALSE(s.regional.decimalSeparator.isNull());
}

TEST_F(SettingsFile, KeysAreReadFromTheirSections) {
    write(dir_.filePath("Printara.ini"),
          "[Database]\nDriver=PostgreSQL\nUserName=rave\nPassword=secret\nMaxRows=5000\nMaxResultMB=0\n"
          "[Organisation]\nShortName=Община\nFullName=Община Пример, отдел Деловодство\n"
          "[Regional]\nShortDate=dd.MM.yyyy\nShortTime=H:mm\nLongTime=H:mm:ss\nDecimalSeparator=,\n"
          "[Output]\nPdfFolder=/tmp/pdf\nPdfA=true\n"
          "[Templates]\nOverride=1\n");
    reload();
    const Settings &s = current();
    // The driver name is folded to lower case, so code that compares it needs one spelling only.
    EXPECT_EQ(s.driver, QStringLiteral("postgresql"));
    EXPECT_EQ(s.userName, QStringLiteral("rave"));
    EXPECT_EQ(s.password, QStringLiteral("secret"));
    EXPECT_EQ(s.maxRows, 5000);
    EXPECT_EQ(s.maxResultMB, 0); // no limit
    EXPECT_EQ(s.orgShortName, QStringLiteral("Община"));
    EXPECT_EQ(s.orgFullName, QStringLiteral("Община Пример, отдел Деловодство"));
    EXPECT_EQ(s.regional.shortDate, QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(s.regional.shortTime, QStringLiteral("H:mm"));
    EXPECT_EQ(s.regional.longTime, QStringLiteral("H:mm:ss"));
    EXPECT_EQ(s.regional.decimalSeparator, QChar(u','));
    EXPECT_EQ(s.pdfFolder, QStringLiteral("/tmp/pdf"));
    // Switches accept both "true", as here, and "1", as for Override below.
    EXPECT_TRUE(s.pdfA);
    EXPECT_TRUE(s.templateOverride);

    EXPECT_EQ(pdfOutputFolder(), QStringLiteral("/tmp/pdf"));
    // The variable wins over PdfFolder, and it is looked up at the call: no reload() comes between
    // the two checks.
    qputenv("PRINTARA_PDF_DIR", "/tmp/from-env");
    EXPECT_EQ(pdfOutputFolder(), QStringLiteral("/tmp/from-env"));
}

// Values are taken as written: the characters other INI readers treat as list
// separators, comments or escapes belong to a password or a name.
TEST_F(SettingsFile, ValuesKeepCommasSemicolonsAndBackslashes) {
    // Sections and keys match in any case, blanks around "=" are dropped and CRLF ends a line as
    // LF does. Blanks inside a value stay; those at its ends stay only within quotes, as in
    // ShortName, and the quotes are removed.
    write(dir_.filePath("Printara.ini"),
          "; comment\n[database]\r\nusername = x;y\r\npassword=ab,cd\\n\r\n"
          "[Organisation]\nFullName=Община А,  отдел Б\nShortName=\"  C:\\dir\\new \"\n# done\n");
    reload();
    const Settings &s = current();
    EXPECT_EQ(s.userName, QStringLiteral("x;y"));
    // The file holds a backslash followed by the letter n, and both characters come back instead
    // of a line break.
    EXPECT_EQ(s.password, QStringLiteral("ab,cd\\n"));
    EXPECT_EQ(s.orgFullName, QStringLiteral("Община А,  отдел Б"));
    EXPECT_EQ(s.orgShortName, QStringLiteral("  C:\\dir\\new "));
}

TEST_F(SettingsFile, OutputFolderFallsBackToTheCurrentDirectory) {
    reload();
    EXPECT_EQ(pdfOutputFolder(), QDir::currentPath());
}

TEST(Clock, FixedTimeUntilReset) {
    const QDateTime t(QDate(2024, 3, 5), QTime(10, 0));
    Clock::setFixed(t);
    EXPECT_EQ(Clock::now(), t);
    // An invalid date-time is the signal to return to the system clock. The check below allows
    // five seconds because the two times are read one after the other.
    Clock::setFixed(QDateTime());
    EXPECT_LE(qAbs(Clock::now().secsTo(QDateTime::currentDateTime())), 5);
}

TEST(Display, OffscreenMeansNoDisplay) {
    // The tests run with QT_QPA_PLATFORM=offscreen.
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
        GTEST_SKIP() << "not running offscreen";
    EXPECT_TRUE(noDisplay());
}
