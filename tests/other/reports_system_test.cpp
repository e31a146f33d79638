// The three reports through the real module, as a host loads it, read back
// from the PDF they write: texts at their places, continuation sheets.
#include <sqlite3.h>

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>

#include "../system/host_api.h"
#include "../system/pdf_words.h"
#include "platform/catalog/catalog.h"
#include "sample.h"

namespace {

// dlsym returns untyped addresses, so the compiler can't compare these signatures with the
// module's; a change to an exported function must be repeated here by hand. Texts cross as
// null-terminated code page 1251 bytes.
struct Reports {
    void (*PrintOrvInfo)(int32_t, int32_t, int32_t, const char *, const char *, const char *, const char *);
    void (*printIntDocRep)(const char *, const char *, const char *);
    void (*printDayrep_U)(const char *, const char *, const char *, const char *);
};

// Callers take c_str() of the temporary inside the call itself, where it lives until the call
// returns. A pointer kept for later would dangle.
std::string cp1251(const QString &s) { return pr::catalog::toCp1251(s).toStdString(); }

class ReportsThroughTheModule : public ::testing::Test {
protected:
    // The functions are resolved and the registry filled before initdll receives the open
    // connection. The row counts are chosen so that the lists run on to a second sheet: 12
    // documents for the daily register and 49 internal documents.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(api.load(PR_BINARY_DIR "/lib/libPrintara.so")) << "the module does not load";
        r.PrintOrvInfo = reinterpret_cast<decltype(r.PrintOrvInfo)>(dlsym(api.handle, "PrintOrvInfo"));
        r.printIntDocRep = reinterpret_cast<decltype(r.printIntDocRep)>(dlsym(api.handle, "printIntDocRep"));
        r.printDayrep_U = reinterpret_cast<decltype(r.printDayrep_U)>(dlsym(api.handle, "printDayrep_U"));
        ASSERT_TRUE(r.PrintOrvInfo && r.printIntDocRep && r.printDayrep_U);
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        printara_sample_register_adt2str(db);
        pr::sample::createSchema(db);
        // The sort key is padded with zeros so that text order equals number order: 000002 comes
        // before 000010. All twelve share one day and one type, which the register test counts on.
        exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 12) "
             "insert into documents (Doc_ID, Doc_IDTXT, Doc_IDSORT, doc_txttype, Doc_About, DOC_DTzav, Doc_EXTID) "
             "select i, '94-00-' || i, printf('%06d', i), 'Жалба', 'Предмет ' || i, '2026-03-14 09:30:00', "
             "'Изх-' || i from n");
        exec("insert into ftp_storage (ftps_id, FTPS_num, ftps_org_num, ftps_ver, ftps_fname, ftps_coment, ftps_UNote)"
             " values (7, 2, 0, 0, 'f', 'Добавен на 14.03.2026 от Радка Илиева', 'Окончателен')");
        exec("insert into intdoc_types values (1, 'Заповед')");
        // 1 + i % 12 stays between 1 and 12, so the internal documents refer to existing
        // documents: i = 11 gives 12 and i = 12 gives 1.
        exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 49) "
             "insert into intdocs (ids_id, ids_idtxt, ids_data, ids_type, ids_docid) "
             "select i, 'РД-' || i, '2026-03-14 10:00:00', 1, 1 + i % 12 from n");
        qputenv("PRINTARA_PDF_DIR", dir.path().toUtf8());
        ASSERT_EQ(api.initdll(0, db), 1) << api.lastError();
        api_started = true;
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped halfway, so the module is shut down only if it was
        // started, and before the connection it works on is closed.
        if (api_started)
            api.freedll();
        qunsetenv("PRINTARA_DESTINATION");
        sqlite3_close(db);
    }
    void exec(const char *sql) {
        char *err = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << err;
    }
    // The destination is passed through the environment, so it is set right before the call. An
    // error shows in lastError(), as these functions return nothing.
    std::vector<PdfWord> print(const char *name, const std::function<void()> &call) {
        const QString path = dir.filePath(name);
        qputenv("PRINTARA_DESTINATION", ("file:" + path).toUtf8());
        call();
        EXPECT_STREQ(api.lastError(), "");
        return pdfWords(path);
    }
    // The pointers lead into the given vector, so it must outlive the result and stay unchanged.
    static std::vector<const PdfWord *> all(const std::vector<PdfWord> &words, const QString &text) {
        std::vector<const PdfWord *> found;
        for (const PdfWord &w : words)
            if (w.text == text)
                found.push_back(&w);
        return found;
    }
    // ASSERT needs a function that returns void, and it leaves only this function: after a missing
    // word the test goes on. Positions are millimetres with 0.6 of tolerance, and pages count from
    // 1.
    static void at(const PdfWord *w, int page, double x, double y, const char *what) {
        ASSERT_TRUE(w) << what;
        EXPECT_EQ(w->page, page) << what;
        EXPECT_NEAR(w->xMinMm, x, 0.6) << what;
        EXPECT_NEAR(w->yMinMm, y, 0.6) << what;
    }

    HostApi api;
    Reports r{};
    bool api_started = false;
    sqlite3 *db = nullptr;
    QTemporaryDir dir;
};

TEST_F(ReportsThroughTheModule, SignatureSheetContinuesItsTableWithoutTheHeader) {
    QString list;
    // One signature more than the 25 that fit on the first sheet, with four lines for each.
    for (int i = 1; i <= 26; ++i)
        list += QStringLiteral("L%1=1\r\nN%1=Подписал%1\r\nD%1=14.03.2026\r\nS%1=Валиден\r\n").arg(i);
    const auto words = print("orv.pdf", [&] {
        r.PrintOrvInfo(7, 2, 0, cp1251("C:\\Files\\писмо.pdf").c_str(), cp1251(list).c_str(),
                       cp1251("Община").c_str(), "5.0");
    });
    ASSERT_FALSE(words.empty());
    const PdfWord *heading = findWord(words, "Община");
    // The word's own left edge is passed as the expected x, so only the page and the height are
    // checked here. The condition keeps a missing word from being dereferenced before at() reports
    // it.
    at(heading, 1, heading ? heading->xMinMm : 0, 10.2, "heading");
    // The middle of the word must match the middle of the field: 43.2 + 83.8 = 127.0 mm.
    EXPECT_NEAR((heading->xMinMm + heading->xMaxMm) / 2, 43.2 + 167.6 / 2, 0.6) << "centred";
    at(findWord(words, "писмо.pdf"), 1, 48.3, 53.3, "file name");
    const PdfWord *note = findWord(words, "Окончателен"); // after "Име на файл: ; "
    at(note, 1, note ? note->xMinMm : 0, 53.3, "note after the caption");
    // The note's exact place depends on the width of the caption, so it only has to lie well to
    // the right of the field's start.
    EXPECT_GT(note->xMinMm, 12.7 + 20);
    at(findWord(words, "94-00-7"), 1, 53.3, 71.1, "document number");
    at(findWord(words, "Предмет"), 1, 33.0, 81.3, "subject");
    // Header and 25 rows on the first sheet; the 26th at the top of the region on the second.
    const auto header = all(words, "Служител");
    ASSERT_EQ(header.size(), 1u);
    at(header[0], 1, 5.1 + 15.2, 121.9, "table header");
    at(findWord(words, "Подписал1"), 1, 5.1 + 15.2, 121.9 + 7.6, "first row");
    // The 25th row starts at 129.5 + 24 * 5.1 = 251.9. One more would start at 257.0 and, at 5.1
    // high, run past 259.1, from where the footer's place is measured below.
    at(findWord(words, "Подписал25"), 1, 5.1 + 15.2, 121.9 + 7.6 + 24 * 5.1, "25th row");
    // The table header isn't repeated, so the row takes the height where the header stood on the
    // first sheet.
    at(findWord(words, "Подписал26"), 2, 5.1 + 15.2, 121.9, "26th row");
    // Footer and page-level block on both sheets.
    for (int page : {1, 2}) {
        at(findWord(words, QStringLiteral("Стр.%1").arg(page)), page, 5.1 + 2.5, 259.1 + 5.1, "page label");
        int headings = 0;
        // The comparison adds 1 for a word on this page and 0 for others.
        for (const PdfWord *w : all(words, "писмо.pdf"))
            headings += w->page == page;
        EXPECT_EQ(headings, 2) << page; // the file's line and the footer's counters
    }
    EXPECT_TRUE(findWord(words, "Velmor"));
    EXPECT_TRUE(findWord(words, "Vardix"));
    EXPECT_FALSE(findWord(words, "C:\\Files\\писмо.pdf"));
}

TEST_F(ReportsThroughTheModule, InternalListTakesFortySevenLinesThenFortyEight) {
    const std::string sql = cp1251(pr::sample::internalDocumentsQuery(QDate(2026, 3, 1), QDate(2026, 3, 31)));
    const auto words = print("intdoc.pdf", [&] {
        r.printIntDocRep(sql.c_str(), cp1251("Вътрешни документи").c_str(), cp1251("за март").c_str());
    });
    // Pages count from 1 and the slots from 0. The prefix stands at the start of the number on a
    // line, so a word counts as one line.
    int perPage[3] = {};
    for (const PdfWord &w : words)
        if (w.text.startsWith("РД-"))
            ++perPage[w.page - 1];
    EXPECT_EQ(perPage[0], 47);
    EXPECT_EQ(perPage[1], 2);
    // The blank header takes one line of 5.1 mm, which puts the first line at 33.0 and leaves room
    // for 47 on this sheet. The second sheet has no such gap.
    at(findWord(words, "РД-1"), 1, 5.1 + 40.6, 27.9 + 5.1, "first line below the blank header");
    at(findWord(words, "РД-48"), 2, 5.1 + 40.6, 27.9, "continuation at the top of the region");
    EXPECT_EQ(all(words, "Вътрешни").size(), 2u); // the headings on every sheet
    at(findWord(words, "към"), 1, 5.1 + 99.1, 27.9 + 5.1, "caption between the fields");
}

TEST_F(ReportsThroughTheModule, DailyRegisterRepeatsItsFooterNotItsTitle) {
    const std::string sql = cp1251(pr::sample::dailyQuery(QDate(2026, 3, 14)));
    const std::string sql2 = cp1251(pr::sample::dailyResolutionsQuery(QDate(2026, 3, 14)));
    const auto words = print("daily.pdf", [&] {
        r.printDayrep_U(sql.c_str(), sql2.c_str(), cp1251("ДНЕВЕН РЕГИСТЪР").c_str(), cp1251("за 14.03.2026").c_str());
    });
    const auto title = all(words, "ДНЕВЕН");
    // The count is checked before the first element is used; one hit also means that the second
    // sheet doesn't repeat the title.
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0]->page, 1);
    // Ten blocks after the title on the first sheet, the other two at the top of the second.
    int perPage[2] = {};
    // SetUp gives all documents this type, so the word marks one block of the register.
    for (const PdfWord &w : words)
        if (w.text == "Жалба")
            ++perPage[w.page - 1];
    EXPECT_EQ(perPage[0], 10);
    EXPECT_EQ(perPage[1], 2);
    // The title block is 17.8 mm high, so the first document starts at 7.6 + 17.8 = 25.4.
    at(findWord(words, "Чужд"), 1, 14.5 + 87.6, 7.6 + 17.8, "foreign number caption");
    EXPECT_TRUE(findWord(words, "№Изх-1")) << "the number joins its caption";
    at(findWord(words, "Относно"), 1, 14.5 + 0.9, 7.6 + 17.8 + 11.2, "subject caption");
    // The date keeps the regional default text of a date-time: only the number and the "/" are fixed.
    const PdfWord *number = nullptr;
    // The slash in the prefix keeps out 94-00-10 to 94-00-12, and the first hit is kept. If none
    // is found, at() reports the null pointer.
    for (const PdfWord &w : words)
        if (!number && w.text.startsWith("94-00-1/"))
            number = &w;
    at(number, 1, 14.5 + 29.2, 7.6 + 17.8, "number and date");
    at(findWord(words, "Стр.2"), 2, 14.2 + 2.5, 279.4, "footer on the second sheet");
    EXPECT_TRUE(findWord(words, "Стр.1"));
}

} // namespace
