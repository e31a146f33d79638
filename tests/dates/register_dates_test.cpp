// Under no locale of the process's own, a register in English prints one
// date form on every page: the library's own dates (the report's date and
// time, date fields of the host's query) take the registry's numeric form,
// the one adt2str prints beside them.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "../common/cli_run.h"

namespace {

QString pdfText(const QString &pdf) {
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    EXPECT_TRUE(p.waitForFinished(30000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(RegisterDates, AnEnglishRegisterWithoutALocalePrintsOneDateForm) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_EQ(printara(tmp.path(), {"sample", "--db", "r.sqlite", "--documents", "40"}).code, 0);
    for (const char *locale : {"", "C", "POSIX", "C.UTF-8"}) {
        SCOPED_TRACE(std::string("locale \"") + locale + "\"");
        qunsetenv("LC_ALL");
        qunsetenv("LC_TIME");
        if (*locale)
            qputenv("LANG", locale);
        else
            qunsetenv("LANG");
        const QString pdf = tmp.filePath("register.pdf");
        const Outcome r = printara(tmp.path(), {"register", "--db", "r.sqlite", "--lang", "en", "--pdf", pdf});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const QString text = pdfText(pdf);
        ASSERT_TRUE(text.contains("Period: the whole registry")) << "not the English register";
        // Any date: digits and separators in a day-month-year or month/day/year shape.
        static const QRegularExpression anyDate(QStringLiteral(R"((?<![\d-])\d{1,2}[./]\d{1,2}[./]\d{2,4}\b)"));
        static const QRegularExpression numeric(QStringLiteral(R"(^\d\d\.\d\d\.\d{4}$)"));
        int dates = 0;
        for (auto it = anyDate.globalMatch(text); it.hasNext();) {
            const QString d = it.next().captured();
            ++dates;
            EXPECT_TRUE(numeric.match(d).hasMatch()) << "a date in another form: " << d.toStdString();
        }
        EXPECT_GT(dates, 40) << "the register printed too few dates to tell";
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral(R"(\d:\d\d(:\d\d)? ?[AP]M\b)"))))
            << "a twelve-hour time";
        // The report's own date and time, in the same form.
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d\b)"))));
    }
    qunsetenv("LANG");
}

} // namespace
