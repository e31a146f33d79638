// printrd_unit over a small registry, linked directly: the queries it builds,
// the parameters it sets, the data views it refreshes, and what a failure leaves.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "datamodule/DM_r.h"
#include "pdf_words.h"
#include "platform/common/error.h"
#include "platform/settings/settings.h"
#include "rd_registry.h"
#include "reports/frame.h"
#include "reports/processing/printrd_unit.h"

namespace {

class Processing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db = rdRegistry();
        pr::settings::Settings s;
        s.regional = {"dd.MM.yyyy", "HH:mm", "HH:mm:ss", QChar(',')};
        pr::settings::setCurrent(s);
        DM_i = std::make_unique<TDM_i>();
        DM_i->rave_DB.adopt(db, "sqlite");
        DM_i->RvS.defaultDestination = pr::report::Destination::File;
    }
    void TearDown() override {
        DM_i.reset();
        sqlite3_close(db);
    }
    TDM_i &dm() { return *DM_i; }
    // Prints to a PDF of its own; returns its path.
    QString print(int32_t first, int32_t doc, uint32_t related, const QString &title = "Справка",
                  const QString &version = "5.2") {
        const QString pdf = dir.filePath(QStringLiteral("rd-%1.pdf").arg(++printed));
        dm().RvS.outputFile = pdf;
        printrd_unit(version, title, first, doc, related);
        return pdf;
    }
    std::vector<qint64> column(pr::db::DataSet &ds, const char *name) {
        std::vector<qint64> out;
        for (ds.first(); !ds.eof(); ds.next())
            out.push_back(ds.fieldByName(name).asInteger());
        return out;
    }
    void expectUnlinked() {
        EXPECT_EQ(dm().Q2.dataSource(), nullptr);
        EXPECT_FALSE(dm().Q1.afterScroll);
        EXPECT_FALSE(dm().rav_rdunit.isOpen());
    }

    sqlite3 *db = nullptr;
    QTemporaryDir dir;
    int printed = 0;
};

// Texts of a PDF, one per printed line (words of one height joined by a blank).
QStringList pdfLines(const QString &pdf) {
    QStringList lines;
    int page = -1;
    double y = -1;
    for (const PdfWord &w : pdfWords(pdf)) {
        if (w.page == page && std::abs(w.yMinMm - y) < 0.3) {
            lines.last() += u' ' + w.text;
            continue;
        }
        page = w.page;
        y = w.yMinMm;
        lines << w.text;
    }
    return lines;
}

TEST_F(Processing, TheIdFilterIsMadeOfTheIntegersAlone) {
    struct Case {
        int32_t first, doc;
        uint32_t related;
        const char *filter;
        std::vector<qint64> docs;
    };
    const Case cases[] = {
        {0, 512, 0, "(D.Doc_id = 512) ", {512}},
        {0, 512, 1, "(D.Doc_id = 512)OR(D.Doc_OLD_Our =512) ", {512, 513}},
        {300, 512, 1, "(D.Doc_id = 300)OR(D.Doc_OLD_Our =300) ", {300, 301, 302}}, // 512 is not in that chain
        {300, 512, 0, "(D.Doc_id = 512) ", {512}},
        {0, 512, 2, "(D.Doc_id = 512) ", {512}},                                       // only 1 means the chain
        {0, 512, 0x101, "(D.Doc_id = 512)OR(D.Doc_OLD_Our =512) ", {512, 513}},        // the low byte counts
        {0, -7, 0, "(D.Doc_id = -7) ", {-7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        print(c.first, c.doc, c.related);
        const QStringList lines = dm().Q1.sqlLines();
        ASSERT_EQ(lines.size(), 3);
        EXPECT_TRUE(lines[0].startsWith("select D.doc_id,D.doc_idtxt,")) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].endsWith("WHERE "));
        EXPECT_EQ(lines[1], QString::fromLatin1(c.filter));
        EXPECT_EQ(lines[2], "Order by D.Doc_Id");
        EXPECT_EQ(column(dm().Q1, "doc_id"), c.docs);
    }
}

TEST_F(Processing, DatesNotYetReachedReadAsBeingProcessed) {
    print(300, 300, 1);
    // Q1 and Q2 stay open with this report's rows; Q2 holds those of the first document.
    pr::db::SqlQuery &q1 = dm().Q1;
    q1.first();
    EXPECT_EQ(q1.fieldByName("doc_dtzav").asString(), "10.03.2009");
    EXPECT_EQ(q1.fieldByName("doc_dtclose").asString(), "25.03.2009");
    EXPECT_EQ(q1.fieldByName("doc_dtend").asString(), "20.03.2009");
    q1.next();
    EXPECT_EQ(q1.fieldByName("doc_dtclose").asString(), " обработва се ");
    EXPECT_TRUE(q1.fieldByName("doc_dtend").isNull());

    pr::db::SqlQuery &q2 = dm().Q2;
    EXPECT_EQ(column(q2, "res_num"), (std::vector<qint64>{1, 3})); // the withdrawn one is left out
    q2.first();
    EXPECT_EQ(q2.fieldByName("data_ans").asString(), "17.03.2009");
    EXPECT_EQ(q2.fieldByName("Data_req").asString(), "11.03.2009");
    q2.next();
    EXPECT_EQ(q2.fieldByName("data_ans").asString(), " обработва се ");
    expectUnlinked();
}

TEST_F(Processing, TitleAndVersionParameters) {
    struct Case { const char *title, *version, *s3, *s2; };
    const Case cases[] = {
        {"Обработка", "5.2", "Обработка   ", "вер.5.2"},
        {"", "", "   ", "вер."},
    };
    for (const Case &c : cases) {
        print(0, 512, 0, QString::fromUtf8(c.title), QString::fromUtf8(c.version));
        EXPECT_EQ(dm().rav_rdunit.param("s3"), QString::fromUtf8(c.s3));
        EXPECT_EQ(dm().rav_rdunit.param("s2"), QString::fromUtf8(c.s2));
    }
}

TEST_F(Processing, AChainPrintsEachDocumentWithItsOwnTextsAndResolutions) {
    const QStringList lines = pdfLines(print(300, 301, 1));
    auto has = [&lines](const char *text) { return lines.contains(QString::fromUtf8(text)); };
    // Computed over the refreshed views: none of these columns is in the stored field lists.
    EXPECT_TRUE(has("Заявление No: 70-00-2 / 10.03.2009"));
    EXPECT_TRUE(has("Отговор No: 70-00-2-1 / 12.03.2009"));
    EXPECT_TRUE(has("Документът е заведен от Радка Илиева; приключен от Петър Стоянов"));
    EXPECT_TRUE(has("Документът е заведен от Петър Стоянов"));
    // Each document its own further correspondents; 2 is not 1, so it reads "от".
    EXPECT_TRUE(has("от Иван Петров, Алфа ООД, Бета ЕАД"));
    EXPECT_TRUE(has("за Мария Колева, Гама АД"));
    EXPECT_TRUE(has("от Иван Петров"));
    // The resolution blocks: department, deadline, unanswered text.
    EXPECT_TRUE(has("Отдел Устройство на територията"));
    EXPECT_TRUE(has("18.03.2009"));
    EXPECT_TRUE(has("19.03.2009"));
    EXPECT_TRUE(has("13.03.2009"));
    EXPECT_FALSE(lines.join('\n').contains("Оттеглена"));
    EXPECT_FALSE(lines.join('\n').contains("(invalid)"));
    EXPECT_EQ(lines.filter("обработва се").size(), 3); // 301 and 302 open, resolution 3 unanswered
}

// A stand-in of the template: the document view alone, and one that names a band res_qr.
const char *kOnlyDocuments = R"(template rd_unit
  paper code=9
  dataview doc_qr connection=RvDataSetConnection1
    field DOC_ID type=integer
  page Page1
    region R left=10 top=10 width=190 height=270
      band B height=6 data=doc_qr
        datatext T left=0 top=0 width=100 expr="DOC_IDTXT + ' ' + DOC_DTZAV"
)";

TEST_F(Processing, AMissingViewIsSkippedAComponentThatIsNoViewStopsTheCall) {
    dm().rav_rdunit.setTemplateSource(QString::fromUtf8(kOnlyDocuments), "only-documents");
    const QString pdf = print(0, 512, 0);
    EXPECT_TRUE(pdfLines(pdf).contains("94-00-5 04.05.2009"));

    QString bandNamedLikeAView = QString::fromUtf8(kOnlyDocuments).replace("band B ", "band res_qr ");
    dm().rav_rdunit.setTemplateSource(bandNamedLikeAView, "band-res_qr");
    try {
        print(0, 512, 0);
        FAIL() << "a band named res_qr was taken for a data view";
    } catch (const pr::Error &e) {
        EXPECT_TRUE(e.message().contains("res_qr")) << e.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("rd-2.pdf")));
    expectUnlinked();
}

TEST_F(Processing, AFailingQueryPrintsNothingAndLeavesNoLinksBehind) {
    // A database without the host's date function.
    ASSERT_EQ(sqlite3_create_function(db, "adt2str", 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr), SQLITE_OK);
    try {
        print(300, 300, 1);
        FAIL() << "the query ran without adt2str";
    } catch (const pr::Error &e) {
        EXPECT_TRUE(e.message().contains("adt2str")) << e.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("rd-1.pdf")));
    expectUnlinked();

    // With the function back, the next call prints as usual.
    ASSERT_EQ(printara_sample_register_adt2str(db), SQLITE_OK);
    const QString pdf = print(300, 300, 1);
    EXPECT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(column(dm().Q1, "doc_id"), (std::vector<qint64>{300, 301, 302}));
    expectUnlinked();
}

} // namespace
