// The register and the persons report as print functions: what they print,
// what they leave out and the message when nothing is found.
#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include "../common/preview_look.h"
#include <gtest/gtest.h>

#include "../system/pdf_words.h"
#include "boundary/lifecycle.h"
#include "datamodule/DM_r.h"
#include "datamodule/dllCharts.h"
#include "platform/ui/ui.h"
#include "register_fixture.h"
#include "reports/statistics/registers.h"

namespace {

// Global because the message sink is a plain function pointer with no place for a context. SetUp
// empties it, so a test sees only its own messages.
QStringList g_messages;
void sink(const QString &, const QString &text) { g_messages << text; }

// Puts one blank between words, so that a phrase of several words can be searched as one string.
QString joined(const std::vector<PdfWord> &words) {
    QStringList t;
    for (const auto &w : words) t << w.text;
    return t.join(' ');
}

class Registers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        g_messages.clear();
        log.emplace(&sink);
        ASSERT_TRUE(pr::boundary::initdll(0, reg.db));
    }
    void TearDown() override {
        pr::boundary::freedll();
        log.reset();
        qunsetenv("PRINTARA_DESTINATION");
    }
    QString toFile(const QString &name) {
        const QString f = dir.filePath(name);
        qputenv("PRINTARA_DESTINATION", ("file:" + f).toUtf8());
        pr::reports::beginPrint();
        return f;
    }
    void registerTo(const QString &file, const QString &line1, const QString &line2, uint32_t noRes, uint32_t noCharts,
                    const QString &resSql = RegisterRegistry::res()) {
        toFile(file);
        printrep2_doc(RegisterRegistry::stat(), RegisterRegistry::docs(), resSql, line1, line2, "Регистър", "v1",
                      "Резолюции", 0, noRes, noCharts);
    }
    RegisterRegistry reg;
    QTemporaryDir dir;
    std::optional<ptest::MessageLog> log;
};

TEST_F(Registers, NothingFoundShowsTheSelectionLinesAndPrintsNothing) {
    const QString sentence = "Не са открити документи отговарящи на зададените уловия";
    toFile("none.pdf");
    printrep2_doc(RegisterRegistry::none(), RegisterRegistry::docs(), RegisterRegistry::res(), "Период: 1990",
                  "Служител: всички", "T", "v", "L", 0, 0, 0);
    toFile("none2.pdf");
    printpers_repU(RegisterRegistry::none(), QString(), QString(), "T", "v", "L", 0);
    // The sentence is followed by a blank, and each selection line is preceded by a carriage
    // return. Lines that are not given still keep their returns, which is why the second message
    // ends in two of them.
    EXPECT_EQ(g_messages, (QStringList{sentence + " \rПериод: 1990\rСлужител: всички", sentence + " \r\r"}));
    EXPECT_FALSE(QFile::exists(dir.filePath("none.pdf")));
    EXPECT_FALSE(QFile::exists(dir.filePath("none2.pdf")));
    // An empty selection ends the run before the report's parameters are set and before the chart
    // table is filled.
    EXPECT_FALSE(DM_i->rav_rep2doc.hasParam("s4"));
    EXPECT_TRUE(dllChart->rxtDocStat.isEmpty());
}

TEST_F(Registers, RegisterPrintsDocumentsResolutionsAndCharts) {
    const QString f = dir.filePath("reg.pdf");
    registerTo("reg.pdf", "Март 2009", QString(), 0, 0);
    ASSERT_TRUE(QFile::exists(f));
    const QString text = joined(pdfWords(f));
    for (const char *w : {"94-00-1", "94-00-4", "Проучено", "Отговорено", "Архив", "пресрочен", "спряна", "Март",
                          "Документи", "Приключени,", "Резолюции", "общо"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(w))) << w;
    // Document 1 was due on 20 March and closed on the 25th, which gives the 5 days.
    EXPECT_TRUE(text.contains("Документът е приключен, пресрочен с 5 дни")) << text.toStdString();
    EXPECT_TRUE(text.contains("от Община Русе"));
    // The second letter of the direction word is a Latin o, as in the text rule that produces it;
    // retyping it in Cyrillic would break the match.
    EXPECT_TRUE(text.contains("дo Фирма Бор"));
    // "0" keeps the charts; a run without them sets "-1".
    EXPECT_EQ(DM_i->rav_rep2doc.param("nograf"), "0");
    // The run's links are undone.
    EXPECT_EQ(DM_i->Q2.dataSource(), nullptr);
    // The print attaches a scroll handler, a data source and an open report to shared objects, so
    // it must release them or the next run would start with leftovers.
    EXPECT_FALSE(bool(DM_i->Q1.afterScroll));
    EXPECT_FALSE(DM_i->rav_rep2doc.isOpen());
    // The statistics of the selection: 4 documents, 1 closed late, 1 in time, 1 open, 1 suspended.
    std::vector<int> numbers;
    auto &t = dllChart->rxtDocStat;
    for (t.first(); !t.eof(); t.next()) numbers.push_back(int(t.fieldByName("Number").asInteger()));
    // In key order: total, closed late, closed in time, open late, open in time, suspended.
    // Document 1 has two resolutions but counts once.
    EXPECT_EQ(numbers, (std::vector<int>{4, 1, 1, 0, 1, 1}));
}

TEST_F(Registers, NoResolutionsAndNoChartsLeaveTheirBlocksOut) {
    // The resolution query is not even run when the blocks are left out.
    registerTo("docs.pdf", "a", "b", 1, 0, "select * from nowhere");
    // The flag is 0x102, whose lowest bit is clear, and it still switches the charts off: it is
    // tested for being non-zero, not for equalling 1. The run before this one printed charts, so
    // their data exists when this one starts.
    registerTo("nocharts.pdf", "a", "b", 0, 0x100 | 2);
    const QString docs = joined(pdfWords(dir.filePath("docs.pdf")));
    EXPECT_TRUE(docs.contains("94-00-1"));
    EXPECT_FALSE(docs.contains("Проучено"));
    EXPECT_TRUE(docs.contains("Документи общо"));
    const QString bare = joined(pdfWords(dir.filePath("nocharts.pdf")));
    EXPECT_TRUE(bare.contains("Проучено"));
    EXPECT_FALSE(bare.contains("Документи общо")) << "stale charts never print under a register that asked for none";
    EXPECT_EQ(DM_i->rav_rep2doc.param("nograf"), "-1");
}

// The report objects keep their parameters between runs, so a line that is not given has to
// overwrite the old value with an empty one. Both reports are printed twice, first with the line
// and then without it.
TEST_F(Registers, ASelectionLineNotGivenIsClearedNotKept) {
    registerTo("first.pdf", "Първи ред", "Втори ред", 0, 0);
    registerTo("second.pdf", QString(), "Друг ред", 0, 0);
    EXPECT_EQ(DM_i->rav_rep2doc.param("s4"), "");
    EXPECT_EQ(DM_i->rav_rep2doc.param("s5"), "Друг ред");
    const QString second = joined(pdfWords(dir.filePath("second.pdf")));
    EXPECT_FALSE(second.contains("Първи"));
    EXPECT_TRUE(second.contains("Друг ред"));

    toFile("pers.pdf");
    printpers_repU(RegisterRegistry::stat(), "Лице", QString(), "T", "v", "L", 0);
    toFile("pers2.pdf");
    printpers_repU(RegisterRegistry::stat(), QString(), QString(), "T", "v", "L", 0);
    EXPECT_EQ(DM_i->rav_PersRepU.param("s4"), "");
    EXPECT_FALSE(joined(pdfWords(dir.filePath("pers2.pdf"))).contains("Лице"));
}

} // namespace
