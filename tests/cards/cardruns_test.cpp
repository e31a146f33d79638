// The three card runs fill their tables field by field; the dispatcher picks
// the card and the destination and always goes back to the preview.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "cards_fixture.h"
#include "datamodule/DM_r.h"
#include "platform/common/error.h"
#include "platform/settings/settings.h"
#include "reports/cards/cards.h"
#include "reports/frame.h"

namespace {

using pr::report::Destination;

// Every test gets its own in-memory registry and its own module object, so tables, queries and
// parameters filled by one test can't be seen by the next.
class CardRuns : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db = cardtest::openRegistry();
        pr::settings::Settings s;
        // Fixed formats keep the expected texts independent of the machine: the fee 12.5 becomes
        // "12,50" and the date 2026-04-01 becomes "01.04.2026".
        s.regional = {"dd.MM.yyyy", "HH:mm", "HH:mm:ss", QChar(u',')};
        pr::settings::setCurrent(s);
        DM_i = std::make_unique<TDM_i>();
        DM_i->rave_DB.adopt(db, "sqlite");
        toFile();
    }
    void TearDown() override {
        // The module still holds the adopted connection, so it goes before the connection is
        // closed; SQLite refuses to close a connection with open statements.
        DM_i.reset();
        sqlite3_close(db);
    }
    // Has to be called again before a further print when printregcart has run, because that leaves
    // the default destination on Preview.
    void toFile() {
        DM_i->RvS.defaultDestination = Destination::File;
        DM_i->RvS.outputFile = pdf;
    }
    TDM_i &dm() { return *DM_i; }
    // Rows of a card table as field -> text maps, in table order.
    static std::vector<std::map<QString, QString>> rows(pr::db::MemoryTable &t) {
        // Walks the table to its end, so the cursor doesn't stay where it was. Fields are read as
        // text, and comparing a whole map fails on an additional or missing field as well as on a
        // wrong value.
        std::vector<std::map<QString, QString>> out;
        for (t.first(); !t.eof(); t.next()) {
            std::map<QString, QString> r;
            for (int i = 0; i < t.fieldCount(); ++i)
                r[t.field(i)->name()] = t.field(i)->asString();
            out.push_back(r);
        }
        return out;
    }
    QTemporaryDir dir;
    QString pdf = dir.filePath("card.pdf");
    sqlite3 *db = nullptr;
};

TEST_F(CardRuns, RegistrationCardFillsEveryField) {
    // The blanks around the ids are part of the case: " 10 ,11" must give the same two cards as
    // "10,11".
    printRegCart_U(" 10 ,11", "2.1", "Община Севлиево");
    EXPECT_EQ(ReportKind, 6);
    const auto r = rows(dm().rxmd4);
    ASSERT_EQ(r.size(), 2u);
    const std::map<QString, QString> received = {
        {"class_qrl", "Класиране : Спешни"},
        {"coment_qrl", "Коментар :   с приложение"},
        {"about_qrl", "Относно : Искане за достъп"},
        {"doctype_qrl", "Тип документ : Писмо"},
        {"corrid_qrl", "Kор. рег.инд. : ВХ-5"},
        {"coresp_qrl", "Подател(и) :Иван Петров - София;Фирма ООД - Пловдив;\rПолучател  : Община Севлиево"},
        {"doc_qrl", "94-00-10\rот 14.03.2026"},
        {"exec", "Петя Добрева"},
        {"doc_id", "10"},
    };
    EXPECT_EQ(r[0], received);
    // Document 11 was sent, not received, so the roles swap: the organisation passed in is the
    // sender and the correspondent becomes the recipient.
    EXPECT_EQ(r[1].at("coresp_qrl"), "Подател     : Община Севлиево\rПолучател(и): Фирма ООД - Пловдив;");
    EXPECT_EQ(r[1].at("coment_qrl"), "Коментар :    "); // printed even when blank
    EXPECT_EQ(r[1].at("class_qrl"), "Класиране : ");
    EXPECT_EQ(r[1].at("exec"), "");
    EXPECT_EQ(dm().rav_regcartU.param("s1"), "Велмор Офис Ver 2.1/");
    EXPECT_EQ(dm().Q1.recNo(), 0); // left on its first row
    EXPECT_TRUE(QFile::exists(pdf));
}

TEST_F(CardRuns, ControlCardFillsEveryField) {
    printKRegK_U("10,11", "Резолюции", "резолюция", "2.1");
    EXPECT_EQ(ReportKind, 4);
    const auto r = rows(dm().rxmd2);
    ASSERT_EQ(r.size(), 2u);
    // The later documents are laid out in columns: a name is cut or padded to 30 characters, so
    // the 35-character one ends at "Родоп" and "Фирма ООД" (9) gets 21 blanks. A city is padded to
    // 20 but not cut: "Пловдив" (7) gets 13 blanks, the 25-character city stays whole. An
    // addressee with two resolutions is listed twice, and the last resolution is the one with the
    // highest number.
    const std::map<QString, QString> first = {
        {"cor_qrl", "Иван Петров - София;Фирма ООД - Пловдив"},
        {"docidtxt_qrl", "94-00-10/14.03.2026"},
        {"res_qrl", "Резолюции : Петя Добрева;Георги Иванов;Петя Добрева;"},
        {"outddate_qrl", " 20-03-2026 г\r21-03-2026 г"},
        {"outaddr_qrl", " От Сдружение за развитие на Родоп -Долна баня край Самоков 2\rДо Фирма ООД" +
                            QString(21, u' ') + " -Пловдив" + QString(13, u' ')},
        {"outdnom_qrl", " 94-00-12\r94-00-13"},
        {"lastres_qrl", "Последна резолюция: Да се отговори в срок."},
        {"about_qrl", "Относно : Искане за достъп"},
        {"doc_txttype", "Писмо"},
        {"exec", "Петя Добрева"},
        {"doc_extid", "ВХ-5"},
        {"class", "Спешни"},
        {"doc_str1", "  с приложение"},
        {"doc_id", "10"},
    };
    EXPECT_EQ(r[0], first);
    // One correspondent: no ";" at all; no resolutions, no later documents.
    EXPECT_EQ(r[1].at("cor_qrl"), "Фирма ООД - Пловдив");
    EXPECT_EQ(r[1].at("res_qrl"), "Резолюции : ");
    EXPECT_EQ(r[1].at("lastres_qrl"), "Последна резолюция: ");
    // Joining the three texts checks at once that each is empty, without even the leading blank
    // that a later document would bring.
    EXPECT_EQ(r[1].at("outddate_qrl") + r[1].at("outaddr_qrl") + r[1].at("outdnom_qrl"), "");
    EXPECT_EQ(dm().rav_kregkU.param("s1"), "Велмор Офис Ver 2.1/");
}

TEST_F(CardRuns, FeeCardFillsEveryField) {
    printPRegCart_U("10,11,12", "2.1", "Община Севлиево");
    EXPECT_EQ(ReportKind, 5);
    const auto r = rows(dm().rxmd3);
    ASSERT_EQ(r.size(), 3u);
    const std::map<QString, QString> first = {
        {"price_qrl", "такса : 12,50 лв"},
        {"corrid_qrl", "Kор. рег.инд. : ВХ-5"},
        {"sender_qrl", "Подател(и) :Иван Петров - София;Фирма ООД - Пловдив;\rПолучател  : Община Севлиево"},
        {"type_qrl", "Тип документ : Писмо"},
        {"comment_qrl", "коментар :   с приложение"},
        {"about_qrl", "Относно : Искане за достъп"},
        {"idtxt_qrl", "94-00-10\rот 14.03.2026"},
        {"doc_fnum", "F-1"},
        {"doc_dtend", "01.04.2026"},
        {"priel", "Георги Иванов"},
        {"class", "Спешни"},
    };
    EXPECT_EQ(r[0], first);
    // A fee of 0.005 leaves the whole line out, heading included, instead of printing a rounded
    // amount.
    EXPECT_EQ(r[1].at("price_qrl"), "");   // 0.005
    EXPECT_EQ(r[2].at("price_qrl"), "");   // no fee at all
    // Unlike the registration card, which keeps its comment heading for the same document, this
    // card drops the heading with the blank comment.
    EXPECT_EQ(r[1].at("comment_qrl"), ""); // blanks only
    EXPECT_EQ(r[1].at("doc_dtend"), "");
    EXPECT_EQ(dm().rav_pregcartU.param("ver"), "2.1");
    EXPECT_EQ(dm().rav_pregcartU.param("s1"), "Велмор Офис Ver 2.1/");
}

TEST_F(CardRuns, AMissingDateIsAnEmptyTextOnEveryCard) {
    // Document 15 has no registration date; it is also the later document of 14.
    printRegCart_U("15", "1", "О");
    // Only the date itself disappears; the line break, the word before it and its trailing blank
    // are still composed.
    EXPECT_EQ(rows(dm().rxmd4)[0].at("doc_qrl"), "94-00-15\rот ");
    printPRegCart_U("15", "1", "О");
    EXPECT_EQ(rows(dm().rxmd3)[0].at("idtxt_qrl"), "94-00-15\rот ");
    printKRegK_U("14,15", "Р", "р", "1");
    const auto r = rows(dm().rxmd2);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].at("docidtxt_qrl"), "94-00-15/"); // the "/" stays
    EXPECT_EQ(r[0].at("outddate_qrl"), " ");        // its later document's line, with no date in it
    EXPECT_EQ(r[0].at("outdnom_qrl"), " 94-00-15");
}

// Lets one test body run over the three print functions. The table is looked up from the module
// passed in at the time of the check, because each test builds a new module.
struct Card {
    const char *name;
    std::function<void(const QString &ids)> print;
    pr::db::MemoryTable &(*table)(TDM_i &);
};
const Card kCards[] = {
    {"control", [](const QString &ids) { printKRegK_U(ids, "Р", "р", "1"); }, [](TDM_i &d) -> auto & { return d.rxmd2; }},
    {"fee", [](const QString &ids) { printPRegCart_U(ids, "1", "О"); }, [](TDM_i &d) -> auto & { return d.rxmd3; }},
    {"plain", [](const QString &ids) { printRegCart_U(ids, "1", "О"); }, [](TDM_i &d) -> auto & { return d.rxmd4; }},
};

TEST_F(CardRuns, EachRunPrintsExactlyItsOwnDocuments) {
    for (const Card &c : kCards) {
        c.print("10,11");
        // The second run has to replace the rows of the first: one row is expected here, where
        // appending would give three.
        c.print("12");
        EXPECT_EQ(c.table(dm()).recordCount(), 1) << c.name;
        // At this level an empty list is no error; it clears the table and prints a report without
        // cards.
        c.print("");
        EXPECT_EQ(c.table(dm()).recordCount(), 0) << c.name; // the empty report, not the last cards again
        EXPECT_TRUE(QFile::exists(pdf));
    }
}

TEST_F(CardRuns, AListWithAWrongElementTouchesNothing) {
    for (const Card &c : kCards) {
        // A good run first gives the table, the query and the file a known state, against which
        // the refused run is compared.
        c.print("10");
        const QString q1 = dm().Q1.sql();
        // Removed so that a file found after the refused call could only come from that call.
        QFile::remove(pdf);
        try {
            // The wrong element stands between two good ones, so the list must be checked as a
            // whole before the first query runs. The message quotes the element without its
            // surrounding blanks.
            c.print("10, 1x ,11");
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const pr::Error &e) {
            EXPECT_TRUE(e.message().contains("\"1x\"")) << e.what();
        }
        EXPECT_EQ(c.table(dm()).recordCount(), 1) << c.name;
        EXPECT_EQ(dm().Q1.sql(), q1) << c.name;
        EXPECT_FALSE(QFile::exists(pdf)) << c.name;
    }
}

// What the project of the card saw when it opened: its name and the destination.
struct Opened {
    QString project;
    Destination destination = Destination::File;
};

// Flags 1 and 0x101 choose the printer, while 2 and 0xff00 leave the destination as it was, so
// bits above the low byte have no say. Card types outside 1 to 3 open no project.
TEST_F(CardRuns, DispatchPicksTheCardAndTheDestination) {
    const struct {
        int32_t cardType;
        uint32_t flag;
        const char *project; // "" when nothing prints
        Destination destination;
    } cases[] = {
        {1, 0, "rav_kregkU", Destination::File}, {2, 1, "rav_pregcartU", Destination::Printer},
        {3, 1, "rav_regcartU", Destination::Printer}, {3, 0x101, "rav_regcartU", Destination::Printer},
        {3, 2, "rav_regcartU", Destination::File}, {1, 0xff00, "rav_kregkU", Destination::File},
        {0, 1, "", Destination::File}, {4, 1, "", Destination::File}, {-1, 0, "", Destination::File},
    };
    for (const auto &c : cases) {
        Opened seen;
        // The destination has to be read while the project opens, since it is back on Preview once
        // the call ends. Throwing there also keeps the case from reaching a real printer. The
        // handlers refer to this round's locals and are therefore set anew for each case.
        for (auto *p : {&dm().rav_kregkU, &dm().rav_pregcartU, &dm().rav_regcartU})
            p->onBeforeOpen = [&](pr::report::ReportProject &rp) {
                seen = {rp.name(), dm().RvS.defaultDestination};
                throw pr::Error("stopped before printing");
            };
        toFile(); // what the export's frame chose for this call
        bool refused = false; // told to the host alone
        try {
            printregcart("10", "Резолюции", "резолюция", "3.0", "Община", c.cardType, c.flag);
        } catch (const pr::QuietError &) {
            refused = true;
        } catch (const pr::Error &) {
        }
        // An empty project name makes the right side true: a refusal is expected exactly where no
        // card belongs to the type.
        EXPECT_EQ(refused, !*c.project) << c.cardType << "/" << c.flag;
        EXPECT_EQ(seen.project, c.project) << c.cardType << "/" << c.flag;
        if (*c.project)
            EXPECT_EQ(seen.destination, c.destination) << c.cardType << "/" << c.flag;
        // Holds for refused types and for prints that ended in an exception too, so one call's
        // choice never carries over to the next.
        EXPECT_EQ(dm().RvS.defaultDestination, Destination::Preview) << c.cardType << "/" << c.flag;
    }
}

TEST_F(CardRuns, DispatchPassesEachCardItsArguments) {
    // The tables and parameters are filled before the project opens, so a print stopped here still
    // leaves them to be examined.
    DM_i->rav_kregkU.onBeforeOpen = DM_i->rav_pregcartU.onBeforeOpen = [](pr::report::ReportProject &) {
        throw pr::Error("stopped before printing");
    };
    EXPECT_THROW(printregcart("10", "Адресати", "задача", "3.0", "Община", 1, 0), pr::Error);
    // The caption is 8 characters and " : " adds 3, hence 11; in the next check 8 + 1 + 6 + 1
    // gives 16.
    EXPECT_EQ(rows(dm().rxmd2)[0].at("res_qrl").left(11), "Адресати : ");
    EXPECT_EQ(rows(dm().rxmd2)[0].at("lastres_qrl").left(16), "Последна задача:");
    EXPECT_EQ(dm().rav_kregkU.param("s1"), "Велмор Офис Ver 3.0/");
    EXPECT_THROW(printregcart("10", "Адресати", "задача", "3.0", "Община", 2, 0), pr::Error);
    EXPECT_EQ(dm().rav_pregcartU.param("ver"), "3.0");
    EXPECT_TRUE(rows(dm().rxmd3)[0].at("sender_qrl").endsWith("Получател  : Община"));
}

TEST_F(CardRuns, DestinationBackToPreviewAfterAFailingQuery) {
    sqlite3 *empty = nullptr;
    sqlite3_open(":memory:", &empty); // no documents table: the selection fails
    // Takes the place of the fixture's registry, which stays open and is closed in TearDown as
    // usual.
    DM_i->rave_DB.adopt(empty, "sqlite");
    EXPECT_THROW(printregcart("10", "", "", "1", "", 3, 1), pr::DbError);
    EXPECT_EQ(dm().RvS.defaultDestination, Destination::Preview);
    // The module must let go of this connection before it is closed, or it would be left holding a
    // dead handle when TearDown destroys it.
    DM_i->rave_DB.release();
    sqlite3_close(empty);
}

} // namespace
