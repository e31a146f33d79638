// The card texts, composed from a small registry through the lookup query.
#include <QDateTime>
#include <gtest/gtest.h>

#include "cards_fixture.h"
#include "platform/db/sqlite_connection.h"
#include "platform/db/sqlquery.h"
#include "platform/settings/settings.h"
#include "reports/cards/cardtexts.h"

namespace {

using namespace pr::cards;

// Every test runs its lookups through `q` on a freshly opened registry. `q` is given the address
// of `raw` while `raw` is still null, and SetUp fills the pointer in later. `raw` must therefore
// keep its place in the object and be set before the first lookup.
class CardTexts : public ::testing::Test {
protected:
    void SetUp() override {
        db = cardtest::openRegistry();
        conn = pr::db::adoptSqlite(db);
        raw = conn.get();
        pr::settings::Settings s;
        // The comma is what the fee texts show as decimal sign, and dd.MM.yyyy is the form of the
        // registration dates below.
        s.regional = {"dd.MM.yyyy", "HH:mm", "HH:mm:ss", QChar(u',')};
        pr::settings::setCurrent(s);
    }
    void TearDown() override {
        // The order counts: the query is closed first, then the connection lets go of the handle,
        // then the handle is closed. sqlite3_close refuses with SQLITE_BUSY while a prepared
        // statement is still open.
        q.close();
        conn->detach();
        sqlite3_close(db);
    }
    sqlite3 *db = nullptr;
    std::unique_ptr<pr::db::Connection> conn;
    pr::db::Connection *raw = nullptr;
    pr::db::SqlQuery q{"Q2", &raw};
};

// Zero puts the list on the sender's side and the own name on the recipient's; each other value
// tried, including -1, swaps them. With empty input both labels stay, and only the second keeps a
// blank after its colon.
TEST_F(CardTexts, DirectionBlockPutsTheCorrespondentsOnTheirSide) {
    const QString list = "Иван Петров - София;Фирма ООД - Пловдив;";
    EXPECT_EQ(directionBlock(0, list, "Община"),
              "Подател(и) :Иван Петров - София;Фирма ООД - Пловдив;\rПолучател  : Община");
    for (int64_t sent : {1, 2, -1})
        EXPECT_EQ(directionBlock(sent, list, "Община"),
                  "Подател     : Община\rПолучател(и): Иван Петров - София;Фирма ООД - Пловдив;");
    EXPECT_EQ(directionBlock(0, "", ""), "Подател(и) :\rПолучател  : ");
}

// Each entry is "name - city;" with the semicolon after the last one too. An id without
// correspondents, like 99, gives an empty text and no error.
TEST_F(CardTexts, CorrespondentListHasEachCorrespondentOnce) {
    const struct {
        int64_t doc;
        const char *list;
    } cases[] = {
        {10, "Иван Петров - София;Фирма ООД - Пловдив;"}, // the main one is also a further one
        {11, "Фирма ООД - Пловдив;"},
        {14, "Без град - ;"}, // main correspondent missing: only the further one, without a city
        {99, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(correspondentList(q, c.doc), QString::fromUtf8(c.list)) << c.doc;
}

// The name takes exactly 30 places and the city at least 20. "Фирма ООД" has 9 characters, so 21
// blanks follow; "Пловдив" has 7, so 13 follow. Padding happens even for empty values, which keeps
// the columns aligned.
TEST_F(CardTexts, AddresseeLineCutsTheNameAndPadsTheCity) {
    // A 35-character name is cut to 30; a 25-character city prints whole.
    EXPECT_EQ(addresseeLine(0, "Сдружение за развитие на Родопа ООД", "Долна баня край Самоков 2"),
              "От Сдружение за развитие на Родоп -Долна баня край Самоков 2");
    EXPECT_EQ(addresseeLine(1, "Фирма ООД", "Пловдив"),
              "До Фирма ООД" + QString(21, u' ') + " -Пловдив" + QString(13, u' '));
    EXPECT_EQ(addresseeLine(0, "", ""), "От " + QString(30, u' ') + " -" + QString(20, u' '));
    // Counted in the 8-bit text: a character the code page lacks is one place, as its "?".
    EXPECT_EQ(addresseeLine(0, "😀", "").left(6), "От ?  ");
}

TEST_F(CardTexts, LinkedDocumentsGiveOneLinePerDocumentInEachColumn) {
    // The three columns are printed side by side, so they must hold the same documents in the same
    // order, one per "\r"-separated line. Only the first line of each column starts with a blank,
    // and a document without links gets no blank at all.
    const LinkedDocuments l = linkedDocuments(q, 10);
    EXPECT_EQ(l.dates, " 20-03-2026 г\r21-03-2026 г");
    EXPECT_EQ(l.addressees, " От Сдружение за развитие на Родоп -Долна баня край Самоков 2\r"
                            "До Фирма ООД" + QString(21, u' ') + " -Пловдив" + QString(13, u' '));
    EXPECT_EQ(l.numbers, " 94-00-12\r94-00-13");
    const LinkedDocuments none = linkedDocuments(q, 11);
    EXPECT_EQ(none.dates + none.addressees + none.numbers, "");
}

TEST_F(CardTexts, ResolutionLookups) {
    // Unlike the correspondent list, this one keeps repeats. The resolution line keeps its label
    // and the blank after the colon even when there is no resolution.
    EXPECT_EQ(addresseeList(q, 10), "Петя Добрева;Георги Иванов;Петя Добрева;"); // twice named, twice listed
    EXPECT_EQ(addresseeList(q, 11), "");
    EXPECT_EQ(lastResolutionLine(q, 10, "резолюция"), "Последна резолюция: Да се отговори в срок.");
    EXPECT_EQ(lastResolutionLine(q, 11, "резолюция"), "Последна резолюция: ");
}

TEST_F(CardTexts, LookupsOfARunGiveEachDocumentItsOwn) {
    // Read once for the whole run, each document still gets exactly what it
    // gets alone, also one not in the run.
    const std::vector<int32_t> run = {14, 10, 99, 11};
    // The run is unsorted and includes 99, which has no correspondents; the loop below asks in
    // another order, so an answer tied to the position in the run would show up.
    CardLookups all(q, run);
    for (int64_t doc : {10, 11, 14, 99, 12}) {
        // Both objects share `q`, so what `all` answers must not depend on the rows `q` happens to
        // hold at that moment.
        CardLookups alone(q, {int32_t(doc)});
        // Document 12 was not in the run, so `all` must answer with empty texts for it, whatever a
        // lookup of its own would find.
        const bool inRun = doc != 12;
        const LinkedDocuments a = all.linkedDocuments(doc), b = alone.linkedDocuments(doc);
        EXPECT_EQ(all.correspondentList(doc), inRun ? alone.correspondentList(doc) : "") << doc;
        EXPECT_EQ(all.addresseeList(doc), inRun ? alone.addresseeList(doc) : "") << doc;
        EXPECT_EQ(all.lastResolution(doc), inRun ? alone.lastResolution(doc) : "") << doc;
        EXPECT_EQ(a.dates + a.addressees + a.numbers, inRun ? b.dates + b.addressees + b.numbers : "") << doc;
    }
    EXPECT_EQ(all.correspondentList(10), "Иван Петров - София;Фирма ООД - Пловдив;");
    EXPECT_EQ(all.lastResolution(10), "Да се отговори в срок.");
    EXPECT_EQ(CardLookups(q, {}).correspondentList(10), ""); // an empty run reads nothing
}

// The limit itself is excluded: 0.01 gives no text, and neither does a negative fee. Amounts are
// rounded to two decimals without a thousands separator, so 1234.567 becomes 1234,57.
TEST_F(CardTexts, FeeTextOnlyAboveOneStotinka) {
    const struct {
        double fee;
        const char *text;
    } cases[] = {
        {0, ""}, {0.005, ""}, {0.01, ""}, {-5, ""}, {12.5, "такса : 12,50 лв"}, {1234.567, "такса : 1234,57 лв"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(feeText(c.fee), QString::fromUtf8(c.text)) << c.fee;
}

TEST_F(CardTexts, CommentLineOnlyWhenTheCommentHasText) {
    EXPECT_EQ(optionalCommentLine(""), "");
    EXPECT_EQ(optionalCommentLine("   "), "");
    EXPECT_EQ(optionalCommentLine(" \t\r\n"), "");
    // The label ends in one blank and the comment brings two of its own, hence three blanks after
    // the colon. Trimming decides only whether the line appears, not what it shows.
    EXPECT_EQ(optionalCommentLine("  с приложение"), "коментар :   с приложение"); // kept as written
}

TEST_F(CardTexts, DatesAndFixedLines) {
    // One minute before midnight, so a shift of the time would move the printed date to the 5th.
    const QDateTime registered(QDate(2026, 3, 4), QTime(23, 59));
    EXPECT_EQ(registrationLine("94-00-10", registered, DatePhrase::WithBlank), "94-00-10\rот 04.03.2026");
    EXPECT_EQ(registrationLine("94-00-10", registered, DatePhrase::BlankAppended), "94-00-10\rот 04.03.2026");
    // A missing date is no date at all, never 30.12.1899.
    EXPECT_EQ(registrationLine("94-00-10", QDateTime(), DatePhrase::WithBlank), "94-00-10\rот ");
    EXPECT_EQ(linkedDateText(QDateTime()), "");
    EXPECT_EQ(dateText(QDateTime()), "");
    EXPECT_EQ(versionLine("2.1"), "Велмор Офис Ver 2.1/");
    EXPECT_EQ(labelledLine("Относно", ""), "Относно : ");
}

// An empty id list must still give a statement that runs and returns no rows. In the second lookup
// three ids give two rows, because an id without a document adds none. The field Priel exists only
// in the selection with the fee.
TEST_F(CardTexts, SelectionOfAnEmptyListRunsAndFindsNothing) {
    for (Selection s : {Selection::Plain, Selection::WithFee}) {
        lookup(q, documentSelection({}, s));
        EXPECT_TRUE(q.isEmpty());
        lookup(q, documentSelection({11, 10, 77}, s));
        EXPECT_EQ(q.recordCount(), 2);
        EXPECT_EQ(q.findField("Priel") != nullptr, s == Selection::WithFee);
    }
}

} // namespace
