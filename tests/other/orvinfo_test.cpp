// The signature information sheet: its rows, its parameters, a failing file query.
#include <QFile>

#include "../system/pdf_words.h"
#include "other_fixture.h"
#include "platform/common/error.h"
#include "reports/other/other.h"

using othertest::messages;

namespace {

// Document 15 with file 2 is the common ground; tests that need other comments or notes add files
// under further numbers. Calls go through print(), after which param() and rows() read what the
// data module was left with.
class OrvInfo : public othertest::Registry {
protected:
    void SetUp() override {
        Registry::SetUp();
        exec("insert into documents (Doc_ID, Doc_IDTXT, doc_txttype, Doc_About, DOC_DTzav) values "
             "(15, '94-00-15', 'Писмо', 'Относно теста', '2026-03-14 09:30:00')");
        file(2, "Сканиран оригинал. Добавен на 14.03.2026 10:00 от Радка Илиева", "NULL");
    }
    // The comment is put between quotes but the note goes in as raw SQL, so callers pass NULL or a
    // text with its own quotes. Passing both to one arg() call replaces them in a single pass, so
    // a "%3" inside a comment would stay as it is.
    void file(int num, const QString &comment, const QString &note) {
        exec(QStringLiteral("insert into ftp_storage (ftps_id, FTPS_num, ftps_org_num, ftps_ver, ftps_fname, ftps_coment,"
                            " ftps_UNote) values (15, %1, 0, 0, 'f', '%2', %3)")
                 .arg(num)
                 .arg(comment, note));
    }
    void print(int num, const QString &fileName = "C:\\Docs\\sub\\file.pdf", const QString &list = {},
               const QString &organisation = "Друга") {
        PrintOrvInfo(15, num, 0, fileName, list, organisation, "5.0");
    }
    QString param(const char *name) { return dm().rav_OrvRep.param(QString::fromLatin1(name)); }
    // Walks the memory table that PrintOrvInfo fills and leaves it at its end. The cells are
    // joined with "|", so blanks kept at the end of a cut text remain visible.
    QStringList rows() {
        QStringList r;
        auto &t = dm().rxmd;
        for (t.first(); !t.eof(); t.next()) {
            QStringList cells;
            for (const char *f : {"num", "slevel", "sPerson", "sdate", "sState"})
                cells << t.fieldByName(f).asString();
            r << cells.join('|');
        }
        return r;
    }
};

TEST_F(OrvInfo, SignatureRowsTakeTheirKeysCutToTheFieldSizes) {
    const QString longName = QString(60, u'Я');
    // The list mixes what the reader must accept: a lower-case key, both kinds of line end, and a
    // value that contains "=". The second N1 loses to the first, and the lone L3 makes no third
    // row.
    print(2, "f.pdf",
          "l1=123\r\nN1=" + longName + "\r\nD1=01.02.2026 10:11:12 и още\r\nS1=Валиден, но с много думи след това\n"
          "L2=1\nN2=Иван=Петров\nD2=x\nS2=y\nN1=друг\nL3=3");
    // The sizes seen here are 2, 50, 20 and 20 characters: "123" becomes "12", and the date keeps
    // the blank after its seconds as the 20th character.
    EXPECT_EQ(rows(), (QStringList{"1|12|" + QString(50, u'Я') + "|01.02.2026 10:11:12 |Валиден, но с много ",
                                   "2|1|Иван=Петров|x|y"}));
    // A new call starts from an empty table.
    print(2, "f.pdf", "L1=a\nN1=b\nD1=c");
    // Three lines are one short of a signature, so the table is empty and the two rows of the
    // first call are gone.
    EXPECT_EQ(rows(), QStringList());
    EXPECT_EQ(QFile::exists(out), true);
}

TEST_F(OrvInfo, HeaderTextsFollowTheFileAndTheCall) {
    file(3, "Качен от Радка Илиева", "'Подписан с КЕП'");
    file(4, "x" + QString(20, u'.') + "Добавен на" + QString(1200, u'щ'), "''");
    // A file name starts after the last backslash or after the drive's colon. An organisation that
    // equals the short name from the settings, whatever its case, is replaced by the full name;
    // others pass unchanged. Without the exact phrase the comment is kept whole, even the 1231
    // characters of file 4.
    struct Case { int num; QString fileName, organisation, s1, s2, s3, s4, s6; } cases[] = {
        {2, "C:\\Docs\\sub\\file.pdf", "община пример", "file.pdf", "Добавен на 14.03.2026 10:00 от Радка Илиева",
         "Община Пример, отдел „Деловодство“", "Име на файл: ", "file.pdf : 15 - 2 - 0 "},
        {3, "D:file.pdf", "Друга община", "file.pdf", "Качен от Радка Илиева", "Друга община",
         "Име на файл: ; Подписан с КЕП", "file.pdf : 15 - 3 - 0 "},
        // The phrase needs its blank; an empty note adds nothing.
        {4, "plain.pdf", "ОБЩИНА ПРИМЕР", "plain.pdf", "x" + QString(20, u'.') + "Добавен на" + QString(1200, u'щ'),
         "Община Пример, отдел „Деловодство“", "Име на файл: ", "plain.pdf : 15 - 4 - 0 "},
    };
    for (const Case &c : cases) {
        print(c.num, c.fileName, {}, c.organisation);
        EXPECT_EQ(param("s1"), c.s1) << c.num;
        EXPECT_EQ(param("s2"), c.s2) << c.num;
        EXPECT_EQ(param("s3"), c.s3) << c.num;
        EXPECT_EQ(param("s4"), c.s4) << c.num;
        EXPECT_EQ(param("s5"), "Velmor Office 5.0 + Velmor Vardix");
        EXPECT_EQ(param("s6"), c.s6) << c.num;
    }
    // At most 999 characters from the phrase on.
    file(5, "ab Добавен на " + QString(1200, u'щ'), "NULL");
    print(5);
    // The phrase is 11 characters long with its blank, which leaves 988 of the 1200 letters; "ab "
    // in front of it doesn't count.
    EXPECT_EQ(param("s2"), "Добавен на " + QString(999 - 11, u'щ'));
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
}

// A missing row leaves the comment empty and the caption bare, with no message box. Only a query
// that fails is reported, as the test with the dropped table shows.
TEST_F(OrvInfo, NoFileRowIsNoErrorAndPrintsTheSignatures) {
    print(9, "f.pdf", "L1=1\nN1=Иван\nD1=d\nS1=s");
    EXPECT_EQ(param("s2"), "");
    EXPECT_EQ(param("s4"), "Име на файл: ");
    EXPECT_EQ(rows(), QStringList{"1|1|Иван|d|s"});
    EXPECT_TRUE(QFile::exists(out));
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(OrvInfo, WithoutSignaturesTheTableIsLeftOutAndTheRestPrints) {
    print(2, "f.pdf", "L1=1\nN1=Иван\nD1=d"); // three lines: no signature
    QStringList words;
    for (const PdfWord &w : pdfWords(out))
        words << w.text;
    for (const char *present : {"Файлът", "94-00-15", "Добавен:", "Стр.1", "Velmor"})
        EXPECT_TRUE(words.contains(QString::fromUtf8(present))) << present << ": " << words.join(' ').toStdString();
    for (const char *absent : {"Служител", "Иван"})
        EXPECT_FALSE(words.contains(QString::fromUtf8(absent))) << absent;
}

TEST_F(OrvInfo, FailingFileQueryTellsInformationIsMissingAndPrintsNothing) {
    // A good print first, with no signature list: it sets s1 to "file.pdf" and leaves the table
    // empty, which the checks at the end rely on.
    print(2);
    ASSERT_TRUE(QFile::remove(out));
    exec("drop table ftp_storage");
    print(2, "other.pdf", "L1=1\nN1=Иван\nD1=d\nS1=s");
    EXPECT_EQ(messages(), QStringList{"Липсва информация !"});
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(param("s1"), "file.pdf"); // nothing was set by the failed call
    // The first print gave no signatures, so this row comes from the failed call: the list is
    // stored before the file query runs, and the parameters are set only after it.
    EXPECT_EQ(rows(), QStringList{"1|1|Иван|d|s"}); // the rows stay
}

TEST_F(OrvInfo, TheLogoIsGivenOnlyWhenOneWasFound) {
    // The path is a global shared with other tests, so it is put back at the end. The checks
    // between are EXPECTs, which don't leave the test early when they fail.
    const QString saved = ReportLogoPath;
    ReportLogoPath.clear();
    print(2);
    EXPECT_FALSE(dm().rav_OrvRep.hasParam("pMyReportImage"));
    // The test creates no such file; what is compared is the path handed to the report.
    ReportLogoPath = dir.filePath("blg3.bmp");
    print(2);
    EXPECT_EQ(dm().rav_OrvRep.param("pMyReportImage"), ReportLogoPath);
    ReportLogoPath = saved;
}

// A run that fails in the engine still closes the project, so the next call
// translates its captions again.
TEST_F(OrvInfo, AFailedRunLeavesTheProjectClosed) {
    // The folder doesn't exist, so the output can't be written and the engine throws.
    dm().RvS.outputFile = dir.filePath("no/such/folder/out.pdf");
    EXPECT_THROW(print(2), pr::EngineError);
    EXPECT_FALSE(dm().rav_OrvRep.isOpen());
    // With the title blanked, the text found after the next print can only have been set again by
    // that print.
    dm().rav_OrvRep.setParam("title", "");
    // Needed because the output path still points to the folder that doesn't exist.
    toFile("again.pdf");
    print(2);
    EXPECT_EQ(dm().rav_OrvRep.param("title").left(10), "ИНФОРМАЦИЯ");
}

} // namespace
