// Language through a whole cycle, with the data module and the real print
// path: which captions a report prints after SetLang, the engine texts and
// their "Error", the title lists the statistics see, and the shipped English
// catalogue on a printed sheet.
#include <sqlite3.h>

#include <QFile>
#include <gtest/gtest.h>

#include "../system/pdf_words.h"
#include "boundary/lifecycle.h"
#include "datamodule/DM_r.h"
#include "i18n/Printaratrans.h"
#include <optional>
#include "../common/preview_look.h"
#include "mo_fixture.h"
#include "platform/ui/ui.h"
#include "reports/other/printcor_repU.h"

using namespace fixture;
using pr::report::ReportProject;

namespace {

std::vector<std::pair<QString, QString>> g_messages;

void collect(const QString &title, const QString &text)
{
    g_messages.emplace_back(title, text);
}

int shown(const QString &title)
{
    return int(std::count_if(g_messages.begin(), g_messages.end(), [&](auto &m) { return m.first == title; }));
}

const char *kCorrespondentQuery =
    "select 'Sofia' as S_City, '1000' as S_PCode, 'Varna' as R_City, '9000' as R_PCode, '' as R_COMENT";

class Cycle : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        savedLang = qgetenv("LANG");
        // As when the module is loaded from tmp: catalogues in tmp/locale,
        // the platform's messages routed to the host's window.
        pr::boundary::libraryLoad(tmp.path());
        log.emplace(&collect);
        g_messages.clear();
        pr::i18n::resetTitles();
        pdf = tmp.filePath("out.pdf");
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    }
    void TearDown() override
    {
        if (DM_i)
            pr::boundary::freedll();
        sqlite3_close(db);
        log.reset();
        pr::i18n::resetTitles();
        qputenv("LANG", savedLang);
    }

    void install(const QString &code, const Entries &e)
    {
        writeFile(moPath(tmp.filePath("locale"), code, "default"), buildMo(e));
    }
    void initdll()
    {
        pr::boundary::initdll(0, db);
        DM_i->RvS.defaultDestination = pr::report::Destination::File;
        DM_i->RvS.outputFile = pdf;
    }

    // The frame of the reports that open and close their project on every
    // call (signature, persons, register and processing reports).
    void printOpeningEveryTime(uint8_t kind, ReportProject &project)
    {
        ReportKind = kind;
        if (!project.isOpen()) {
            QFile t(QStringLiteral(":/ravefiles/cor_repU.tpl"));
            ASSERT_TRUE(t.open(QIODevice::ReadOnly));
            project.setTemplateSource(QString::fromUtf8(t.readAll()), QStringLiteral("test"));
        }
        project.open();
        project.close();
    }

    QTemporaryDir tmp;
    std::optional<ptest::MessageLog> log;
    QByteArray savedLang;
    QString pdf;
    sqlite3 *db = nullptr;
};

} // namespace

TEST_F(Cycle, CorrespondentSheetKeepsItsFirstCaptionsWhileAProcessingProjectFollows)
{
    install("xx", {{"Подател", "Sender"}, {"ВЕЛМОР-ОФИС", "VELMOR-OFFICE"}});
    // Ü is not in code page 1251, and stays Ü all the same.
    install("yy", {{"Подател", "Absender"}, {"ВЕЛМОР-ОФИС", "VELMOR-BÜRO"}});
    pr::i18n::SetLang("xx", "default"); // before initdll, as a host may
    initdll();
    TDM_i &dm = *DM_i;

    printcor_repU(kCorrespondentQuery, 0);
    EXPECT_EQ(dm.rav_CorRepU.param("podatel"), QString("Sender"));
    EXPECT_EQ(dm.rav_CorRepU.param("polu4atel"), QString("Получател")); // no entry: the source text
    printOpeningEveryTime(9, dm.rav_rdunit);
    EXPECT_EQ(dm.rav_rdunit.param("velmor"), QString("VELMOR-OFFICE"));
    EXPECT_TRUE(g_messages.empty());

    pr::i18n::SetLang("yy", "default");
    printcor_repU(kCorrespondentQuery, 0);
    EXPECT_EQ(dm.rav_CorRepU.param("podatel"), QString("Sender")); // its project stayed open
    ASSERT_TRUE(findWord(pdfWords(pdf), "Sender"));
    EXPECT_TRUE(g_messages.empty()); // the translator has not run since

    printOpeningEveryTime(9, dm.rav_rdunit);
    printOpeningEveryTime(9, dm.rav_rdunit);
    EXPECT_EQ(dm.rav_rdunit.param("velmor"), QString("VELMOR-BÜRO"));
    // The engine's texts stay as first translated; the user hears of it once.
    EXPECT_EQ(shown("Error"), 1);
    EXPECT_EQ(g_messages.size(), 1u);

    // A new cycle: every report sets its captions again, in the language of now.
    pr::boundary::freedll();
    initdll();
    printcor_repU(kCorrespondentQuery, 0);
    EXPECT_EQ(DM_i->rav_CorRepU.param("podatel"), QString("Absender"));
    EXPECT_EQ(shown("Error"), 1);
}

TEST_F(Cycle, FirstStatisticsReaderSeesTheInitialTitles)
{
    install("xx", {{"Ръчно Генерирани (РГ)", "Manual"}, {"Документи общо", "All documents"}});
    pr::i18n::SetLang("xx", "default");
    initdll();
    // What a statistics run reads before its report's own project opens.
    EXPECT_EQ(pr::i18n::resolutionTitle(1), QString("Ръчно Генерирани (РГ) "));
    EXPECT_EQ(pr::i18n::documentTitle(0), QString("Документи общо"));

    printOpeningEveryTime(7, DM_i->rav_PersRepU);
    EXPECT_EQ(pr::i18n::resolutionTitle(1), QString("Manual"));
    EXPECT_EQ(pr::i18n::resolutionTitle(0), QString("Резолюции общо")); // its initial blank is gone

    // The lists belong to the process: a new cycle does not reset them.
    pr::boundary::freedll();
    initdll();
    EXPECT_EQ(pr::i18n::documentTitle(0), QString("All documents"));
}

TEST_F(Cycle, ShippedEnglishCatalogueOnThePrintedSheet)
{
    pr::catalog::setCatalogDir(QStringLiteral(PR_LOCALE_DIR));
    qputenv("LANG", "en_US.UTF-8"); // an empty code: the environment's language, found as "en"
    pr::i18n::SetLang("", "default");
    initdll();
    printcor_repU(kCorrespondentQuery, 0);
    const auto words = pdfWords(pdf);
    EXPECT_TRUE(findWord(words, "Sender"));
    EXPECT_TRUE(findWord(words, "Recipient"));
    EXPECT_FALSE(findWord(words, "Подател"));
    EXPECT_EQ(pr::i18n::ResolutionTitles[1], QString("Created manually (CM)"));
    EXPECT_TRUE(g_messages.empty());
}
