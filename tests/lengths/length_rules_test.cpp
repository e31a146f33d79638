// Length rules count characters of the 8-bit text the library keeps: a
// character outside the Basic Multilingual Plane (two UTF-16 units, one "?"
// byte in code page 1251) counts once, one case per rule.
#include <gtest/gtest.h>

#include "other_fixture.h"
#include "platform/db/memorytable.h"
#include "reports/other/other.h"
#include "runtime/runtime.h"

namespace {

// One character held in two QChars, so a rule that counts by QString::size() reaches its limit
// twice as early as one that counts characters.
const QString kWide = QString::fromUtf8("𝔸"); // U+1D538

QString wide(int n) { return kWide.repeated(n); }

class LengthRules : public othertest::Registry {};

// Counted in UTF-16 units the first part would be 3 + 54 = 57 and the second name would take it
// past 130, so a unit count would lose the name.
TEST_F(LengthRules, CorrespondentsLineStopsAfter130Characters) {
    // "от " and 27 wide letters are 30 characters; a further name of 100 fits exactly.
    exec(QStringLiteral("insert into coresp (Cor_Id, Cor_Name) values (31, '%1'), (32, '%2');"
                        "insert into documents (Doc_ID, Doc_IDTXT, doc_txttype, Doc_About, DOC_DTzav, doc_from, Doc_How)"
                        " values (950, '1-1', 'Писмо', 'Относно', '2026-03-14 09:30:00', 31, 0);"
                        "insert into doccor values (950, 32);")
             .arg(wide(27), QString(100, u'Я')));
    ReportKind = 9;
    dm().Q1.setSql("select d.doc_id, d.Doc_How, c.cor_name fromCor, 'x' RESZAV from documents d"
                   " join coresp c on c.cor_id = d.doc_from where d.doc_id = 950");
    dm().Q1.open();
    // The query selects the literal 'x' under this name; the handler makes displayText() return
    // what s_reszav builds for the document instead.
    dm().Q1.fieldByName("RESZAV").setOnGetText([this](const pr::db::Field &f, bool d) { return dm().s_reszav(f, d); });
    dm().Q1.first();
    EXPECT_EQ(dm().Q1.fieldByName("RESZAV").displayText(), "от " + wide(27) + ", " + QString(100, u'Я'));
}

TEST_F(LengthRules, MemoryTableTextsAreCutToTheirSizeInCharacters) {
    // The field holds 5 characters and gets 7. Cutting at 5 UTF-16 units would leave two letters
    // and half of a surrogate pair.
    pr::db::MemoryTable t("rxmd", {{"sPerson", pr::db::FieldType::Text, 5}});
    t.append();
    t.setField("sPerson", wide(7));
    t.post();
    t.first();
    EXPECT_EQ(t.fieldByName("sPerson").asString(), wide(5));
}

TEST_F(LengthRules, SignatureSheetTakesAt999CharactersOfTheComment) {
    exec("insert into documents (Doc_ID, Doc_IDTXT, doc_txttype, Doc_About, DOC_DTzav) values "
         "(15, '94-00-15', 'Писмо', 'Относно', '2026-03-14 09:30:00')");
    exec(QStringLiteral("insert into ftp_storage (ftps_id, FTPS_num, ftps_org_num, ftps_ver, ftps_fname, ftps_coment,"
                        " ftps_UNote) values (15, 5, 0, 0, 'f', 'ab Добавен на %1', NULL)")
             .arg(wide(1200)));
    PrintOrvInfo(15, 5, 0, "C:\\f.pdf", {}, "Друга", "5.0");
    // "ab " before the phrase is dropped and the count starts at the phrase. It takes 11
    // characters with its trailing blank, which leaves 999 - 11 = 988 wide letters.
    EXPECT_EQ(dm().rav_OrvRep.param("s2"), "Добавен на " + wide(999 - 11));
}

TEST_F(LengthRules, RegisterDatesKeep13Characters) {
    // Starting from the current settings keeps what the fixture set up, with only the short date
    // changed. TearDown puts default settings back, so the pattern doesn't reach the next test.
    pr::settings::Settings s = pr::settings::current();
    s.regional.shortDate = "'" + wide(2) + "' dd.MM.yyyy"; // 13 characters, 15 UTF-16 units
    pr::settings::setCurrent(s);
    pr::db::MemoryTable t("dates", {{"DOC_DTZAV", pr::db::FieldType::DateTime, 0}});
    t.append();
    t.setField("DOC_DTZAV", QDateTime(QDate(2009, 3, 20), QTime(9, 30)));
    t.post();
    t.first();
    // A cut after 13 UTF-16 units would end at "20.03.20", since the two wide letters already take
    // four of them.
    EXPECT_EQ(dm().f_doc_dtzav(t.fieldByName("DOC_DTZAV"), true), wide(2) + " 20.03.2009");
}

} // namespace
