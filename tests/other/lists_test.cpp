// The internal documents list and the daily register: headings, rows, and
// failing host queries that stop the print before anything is set.
#include <QFile>

#include "../system/pdf_words.h"
#include "other_fixture.h"
#include "platform/common/error.h"
#include "reports/other/other.h"

namespace {

// The text stops at "from " and rows(n) completes it with a derived table. The column n makes the
// rows differ: rows(2) gives РД-09-1 and РД-09-2.
const char *kIntDocs = "select 'Заповед' IDT_NAME, 'РД-09-' || n IDS_IDTXT, '12.03.2026' IDS_DATA, 'Писмо' DOCT_TXT,"
                       " '94-00-' || n DOC_IDTXT, 'Автор' RES_TXT, 'Фирма' || n COR_NAME, '123' COR_EGN from ";
// Completed by rows(n) in the same way. The number and the date are plain texts here, and the
// register prints them joined, as in 94-01-1/12.03.2026.
const char *kDaily = "select n DOC_ID, '94-01-' || n DOC_IDTXT, '12.03.2026' DOC_DTZAV, 'Предмет' || n DOC_ABOUT,"
                     " null DOC_DTCLOSE, 'Изх' || n DOC_EXTID, 0 DOC_HOW, 'Кореспондент' || n COR_NAME, 'Град' COR_CITY,"
                     " 'Канцелария' DEST_TXT, 'Изпълнител' RES_TXT, 'Жалба' DOC_TXTTYPE, null DOC_OLDID,"
                     " n DOC_IDSORT, '94-01' REGIND_TXT from ";

class Lists : public othertest::Registry {
protected:
    // The base SetUp opens the database that exec() writes to, so it has to run first.
    void SetUp() override {
        Registry::SetUp();
        exec("create table nums(n integer); insert into nums values (1), (2), (3);");
    }
    // rows(0) is an empty set that still has its column, so a query built on it opens without rows
    // instead of failing.
    QString rows(int n) { return QStringLiteral("(select n from nums where n <= %1)").arg(n); }
    // Reads the file last named by toFile(), so the words of one print must be taken before the
    // next toFile() call.
    QStringList words() {
        QStringList w;
        for (const PdfWord &word : pdfWords(out))
            w << word.text;
        return w;
    }
};

TEST_F(Lists, HeadingsPrintWithAndWithoutRows) {
    struct Case { bool daily; int rows; QString line1, line2; QStringList present, absent; } cases[] = {
        {false, 2, "", "", {"РД-09-1", "РД-09-2", "Фирма2", "към", "подател"}, {"Първи"}},
        {false, 0, "Първи", "ред", {"Първи", "ред"}, {"РД-09-1", "подател"}},
        {true, 2, "", "", {"94-01-1/12.03.2026", "№Изх2", "Предмет1", "Стр.1"}, {"Първи"}},
        // No documents: no title block either (it belongs to the data band), the footer prints.
        {true, 0, "Първи", "ред", {"Стр.1"}, {"Първи", "ред", "Направление"}},
    };
    int i = 0;
    for (const Case &c : cases) {
        // i moves on here, so files are numbered from 0 while the failure messages below number
        // the cases from 1.
        toFile(QStringLiteral("list%1.pdf").arg(i++));
        if (c.daily)
            printDayrep_U(kDaily + rows(c.rows), "select 1", c.line1, c.line2);
        else
            printIntDocRep(kIntDocs + rows(c.rows), c.line1, c.line2);
        const QStringList w = words();
        for (const QString &p : c.present)
            EXPECT_TRUE(w.contains(p)) << i << " lacks " << p.toStdString() << ": " << w.join(' ').toStdString();
        for (const QString &a : c.absent)
            EXPECT_FALSE(w.contains(a)) << i << " shows " << a.toStdString();
    }
}

// Two good prints first leave known values of s1 and s2 in both projects. The failing calls pass
// other texts, so a parameter set too early would show up as "Втори" or "ред2".
TEST_F(Lists, AFailingQueryStopsThePrintBeforeAnyParameterIsSet) {
    printIntDocRep(kIntDocs + rows(1), "Първи", "ред");
    printDayrep_U(kDaily + rows(1), "select 1", "Първи", "ред");
    // Both prints wrote to the same file; with it gone, a file found in the loop can only come
    // from a call that should have failed.
    ASSERT_TRUE(QFile::remove(out));
    // The two reports keep their parameters in separate projects, so a case names the one its call
    // would have changed.
    struct Case { const char *what; std::function<void()> print; pr::report::ReportProject *project; } cases[] = {
        {"internal list", [&] { printIntDocRep("select x from nowhere", "Втори", "ред2"); }, &dm().rav_IntDocRep},
        {"daily register", [&] { printDayrep_U("select x from nowhere", "select 1", "Втори", "ред2"); },
         &dm().rav_dayrepU},
        // The second query is never printed, yet its error stops the print too.
        {"daily second query", [&] { printDayrep_U(kDaily + rows(1), "select x from nowhere", "Втори", "ред2"); },
         &dm().rav_dayrepU},
    };
    for (const Case &c : cases) {
        EXPECT_THROW(c.print(), pr::DbError) << c.what;
        EXPECT_EQ(c.project->param("s1"), "Първи") << c.what;
        EXPECT_EQ(c.project->param("s2"), "ред") << c.what;
        EXPECT_FALSE(QFile::exists(out)) << c.what;
    }
}

// The first query is the same in both prints, while the second goes from no rows to three register
// rows. A third document would appear if the second query fed the report.
TEST_F(Lists, TheSecondDailyQueryDoesNotChangeTheRegister) {
    toFile("without.pdf");
    printDayrep_U(kDaily + rows(2), "select 1 where 0", "Дневен", "регистър");
    const QStringList without = words();
    toFile("with.pdf");
    printDayrep_U(kDaily + rows(2), kDaily + rows(3), "Дневен", "регистър");
    EXPECT_EQ(words(), without);
    // Shows that the words compared above come from the first query alone, which stops at n = 2.
    EXPECT_FALSE(without.contains("94-01-3/12.03.2026"));
}

} // namespace
