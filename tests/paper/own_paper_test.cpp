// "The printer's current paper" (templates with paper code -1) is the
// office's: for PDF and the preview the system's default paper, named by
// PAPERSIZE, else the papersize file, else the locale's LC_PAPER, A4 where
// none says; [Output] Paper wins over all of them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/output/page_setup.h"
#include "platform/settings/settings.h"

namespace out = pr::report::output;

namespace {

const char *const kVariables[] = {"PAPERSIZE", "PAPERCONF", "LC_ALL", "LC_PAPER", "LANG", "LOCPATH"};

class OwnPaper : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char *v : kVariables) {
            if (qEnvironmentVariableIsSet(v))
                saved.emplace_back(v, qgetenv(v));
            qunsetenv(v);
        }
        // No /etc/papersize of the machine's: every case names its own file or none.
        qputenv("PAPERCONF", dir.filePath("none").toUtf8());
    }
    void TearDown() override {
        for (const char *v : kVariables)
            qunsetenv(v);
        for (const auto &[v, value] : saved)
            qputenv(v, value);
        pr::settings::reload();
    }
    QString file(const QString &name, const QByteArray &text) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    }
    // An en_US locale of the test's own (LOCPATH), so that LC_PAPER names a
    // locale the system has whatever locales the machine generated.
    bool usLocale() {
        QProcess p;
        p.start("localedef", {"-i", "en_US", "-f", "UTF-8", dir.filePath("en_US.UTF-8")});
        if (!p.waitForFinished(60000) || p.exitCode() > 1) // 1: warnings only
            return false;
        qputenv("LOCPATH", dir.path().toUtf8());
        return true;
    }
    QTemporaryDir dir;
    std::vector<std::pair<const char *, QByteArray>> saved;
};

TEST_F(OwnPaper, TheSystemsPaperComesFromTheVariableTheFileTheLocaleOrIsA4) {
    ASSERT_TRUE(usLocale()) << "localedef could not make an en_US locale (Debian package locales)";
    struct Case {
        const char *what, *papersize, *file, *lcPaper;
        QPageSize::PageSizeId expected;
    };
    const Case cases[] = {
        {"nothing says", nullptr, nullptr, nullptr, QPageSize::A4},
        {"the variable", "letter", "a4\n", "en_US.UTF-8", QPageSize::Letter},
        {"the variable, any case", "A5", nullptr, nullptr, QPageSize::A5},
        {"the file", nullptr, "# the office's paper\n\n  letter  \n", "de_DE.UTF-8", QPageSize::Letter},
        {"a variable naming no paper: the file", "huge", "legal\n", nullptr, QPageSize::Legal},
        {"the locale's paper", nullptr, nullptr, "en_US.UTF-8", QPageSize::Letter},
        {"a file naming no paper: the locale", nullptr, "tiny\n", "en_US.UTF-8", QPageSize::Letter},
        {"a locale the system lacks", nullptr, nullptr, "xx_YY.UTF-8", QPageSize::A4},
        {"the C locale", nullptr, nullptr, "C.UTF-8", QPageSize::A4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.papersize ? qputenv("PAPERSIZE", c.papersize) : qunsetenv("PAPERSIZE");
        qputenv("PAPERCONF", (c.file ? file("papersize", c.file) : dir.filePath("none")).toUtf8());
        c.lcPaper ? qputenv("LC_PAPER", c.lcPaper) : qunsetenv("LC_PAPER");
        EXPECT_EQ(out::systemPaper().id(), c.expected) << out::systemPaper().name().toStdString();
    }
    // LC_ALL comes before LC_PAPER, as the C library reads them.
    qputenv("PAPERCONF", dir.filePath("none").toUtf8());
    qputenv("LC_PAPER", "en_US.UTF-8");
    qputenv("LC_ALL", "C");
    EXPECT_EQ(out::systemPaper().id(), QPageSize::A4);
}

TEST_F(OwnPaper, TheSettingWinsAndGivesThePaperItsCode) {
    qputenv("PAPERSIZE", "letter");
    struct Case {
        const char *setting;
        int code;
        double width, height;
    } cases[] = {
        {"", -1, 215.9, 279.4},  // the printer keeps its own medium; files take the system's
        {"a4", 9, 210, 297},
        {"Letter", 1, 215.9, 279.4},
        {"a6", 256, 105, 148},   // no code of its own: the custom sheet of its size
        {"folio", -1, 215.9, 279.4}, // a name we do not know is no setting
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting);
        pr::settings::Settings s;
        s.paper = QString::fromUtf8(c.setting);
        pr::settings::setCurrent(s);
        const out::OwnPaper own = out::ownPaper();
        EXPECT_EQ(own.paperCode, c.code);
        EXPECT_NEAR(own.widthMm, c.width, 0.1);
        EXPECT_NEAR(own.heightMm, c.height, 0.1);
    }
}

} // namespace
