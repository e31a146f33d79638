// Translations as the clerk sees them: a translator's catalogue keeps letters
// code page 1251 does not have, the shipped Bulgarian catalogue and Qt's own
// translations name the preview's window and toolbar, and the files are found
// where an installation puts them.
#include <sqlite3.h>

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>
#include <gtest/gtest.h>

#include "../common/preview_look.h"
#include "../system/pdf_words.h"
#include "boundary/lifecycle.h"
#include "datamodule/DM_r.h"
#include "i18n/setlang.h"
#include "mo_fixture.h"
#include "platform/output/output.h"
#include "platform/settings/settings.h"
#include "platform/ui/ui.h"
#include "reports/other/printcor_repU.h"

using namespace fixture;

namespace {

// Selects literals only, so it gives its one row even on the empty in-memory database, with no
// tables to set up.
const char *kQuery =
    "select 'Sofia' as S_City, '1000' as S_PCode, 'Varna' as R_City, '9000' as R_PCode, '' as R_COMENT";

// gtest builds a new object of this class for each test, so tmp and db are fresh, while the
// language, Qt's translators and the module's state belong to the process and have to be undone in
// TearDown. A test calls start() before it touches DM_i.
class Printing : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp failed or the test stopped before start(), so there may be
        // no module to free.
        if (DM_i)
            pr::boundary::freedll();
        // Closed only after freedll, since initdll was handed this same handle. A null handle is a
        // harmless no-op for sqlite3_close.
        sqlite3_close(db);
        pr::ui::useQtTranslations(QString()); // Qt's texts back to English for the next test
        pr::i18n::SetLang(QString(), QStringLiteral("default"));
    }
    // A cycle of the module loaded from moduleDir, in a language.
    void start(const QString &moduleDir, const QString &language)
    {
        // moduleDir is the folder that holds locale: the German test writes its catalogue under
        // tmp/locale and passes tmp itself.
        pr::boundary::libraryLoad(moduleDir);
        pr::i18n::SetLang(language, QStringLiteral("default"));
        pr::boundary::initdll(0, db);
    }
    QTemporaryDir tmp;
    sqlite3 *db = nullptr;
};

} // namespace

TEST_F(Printing, GermanCataloguePrintsLettersOutsideCodePage1251)
{
    // The catalogue is filed under "de" while the language asked for is "de_DE", so this test also
    // relies on the fall back to the first two letters.
    writeFile(moPath(tmp.filePath("locale"), "de", "default"),
              msgfmt(QByteArray(kPoHeader) + "msgid \"Подател\"\nmsgstr \"Absender\"\n\n"
                                             "msgid \"Получател\"\nmsgstr \"Empfänger\"\n"));
    start(tmp.path(), QStringLiteral("de_DE"));
    // Set after start(), because DM_i is there to be written to only once the module is
    // initialised.
    DM_i->RvS.defaultDestination = pr::report::Destination::File;
    DM_i->RvS.outputFile = tmp.filePath("de.pdf");
    printcor_repU(kQuery, 0);
    const auto words = pdfWords(DM_i->RvS.outputFile);
    EXPECT_TRUE(findWord(words, "Absender"));
    EXPECT_TRUE(findWord(words, QString::fromUtf8("Empfänger")));
    // What the word would look like had it passed through code page 1251, with a question mark for
    // the letter that has no code there.
    EXPECT_FALSE(findWord(words, "Empf?nger"));
}

TEST_F(Printing, PreviewSpeaksBulgarianWithTheShippedCatalogue)
{
    const QString qtDir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    ASSERT_TRUE(QFileInfo::exists(qtDir + "/qtbase_bg.qm"))
        << "Qt's Bulgarian translations are not installed in " << qtDir.toStdString()
        << " (Debian: qt6-translations-l10n, scripts/setup.sh installs it)";
    // The module as built: its catalogues beside it.
    start(QStringLiteral(PR_BINARY_DIR "/lib"), QStringLiteral("bg"));
    QString title;
    QStringList actions;
    {
        const ptest::PreviewLook look([&](QDialog *dlg) {
            title = dlg->windowTitle();
            for (QAction *a : dlg->findChildren<QAction *>())
                if (!a->text().isEmpty())
                    actions << a->text();
            dlg->reject();
        });
        printcor_repU(kQuery, 0);
    }

    EXPECT_EQ(title, QString::fromUtf8("Преглед на справката"));
    EXPECT_EQ(DM_i->RvS.statusFormat, QString::fromUtf8("Подготвяне на страница %p"));
    // The window's own commands speak the catalogue's Bulgarian.
    EXPECT_TRUE(actions.contains(QString::fromUtf8("Печат..."))) << actions.join(" | ").toStdString();
    EXPECT_TRUE(actions.contains(QString::fromUtf8("Запис като PDF..."))) << actions.join(" | ").toStdString();
    EXPECT_FALSE(actions.contains("Print..."));
}

TEST(QtTranslations, AHostThatTranslatesQtKeepsItsChoice)
{
    ASSERT_TRUE(pr::ui::useQtTranslations(QStringLiteral("bg")));
    const QString bulgarian = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    // As if the host had loaded Qt's German: installed after ours, asked first.
    QTranslator host;
    ASSERT_TRUE(host.load(QStringLiteral("qt_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QCoreApplication::installTranslator(&host);
    const QString german = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    // Shows that the host's translator really answers now; if both texts were equal, the check
    // after the next call would prove nothing.
    EXPECT_NE(german, bulgarian);
    EXPECT_FALSE(pr::ui::useQtTranslations(QStringLiteral("bg"))); // ours is gone, the host's stays
    EXPECT_EQ(QCoreApplication::translate("QPrintPreviewDialog", "Print"), german);
    QCoreApplication::removeTranslator(&host);
    // With the host's translator gone the source text returns, which shows ours had been removed
    // and not merely covered by German.
    EXPECT_EQ(QCoreApplication::translate("QPrintPreviewDialog", "Print"), QString("Print"));
    // A language Qt has no translations for leaves its texts English.
    EXPECT_FALSE(pr::ui::useQtTranslations(QStringLiteral("xx")));
}

TEST(InstalledFiles, CataloguesAreLookedForFolderByFolder)
{
    QTemporaryDir tmp;
    const QString beside = tmp.filePath("lib/locale"), installed = tmp.filePath("share/locale");
    // The order of the list is the order of preference.
    pr::catalog::setCatalogDirs({beside, installed});
    pr::catalog::setDomain(QStringLiteral("default"));
    pr::catalog::useLanguage(QStringLiteral("xx_YY"));
    EXPECT_EQ(pr::catalog::catalogFile(), QString());
    writeFile(moPath(installed, "xx_YY", "default"), buildMo({{"Дата", "installed"}}));
    // The language is chosen again after each file is written, so that the lookup happens with the
    // new file in place.
    pr::catalog::useLanguage(QStringLiteral("xx_YY"));
    EXPECT_EQ(pr::catalog::translate("Дата"), QString("installed"));
    // Beside the module wins, even for the language's first two letters only.
    writeFile(moPath(beside, "xx", "default"), buildMo({{"Дата", "beside"}}));
    // The exact xx_YY file still lies in the second folder, yet xx in the first is taken: the
    // folder's place counts before the closeness of the language name.
    pr::catalog::useLanguage(QStringLiteral("xx_YY"));
    EXPECT_EQ(pr::catalog::translate("Дата"), QString("beside"));
    pr::catalog::setCatalogDir(QString());
}

TEST(InstalledFiles, SettingsFileIsTheFirstFoundInItsFolders)
{
    QTemporaryDir tmp;
    const QString module = tmp.filePath("module"), etc = tmp.filePath("etc"), xdg = tmp.filePath("xdg");
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing; the restore below depends on that difference.
    const QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME"), savedHome = qgetenv("HOME");
    pr::settings::setModuleDir(module);
    pr::settings::setSystemDir(etc);
    qputenv("XDG_CONFIG_HOME", xdg.toUtf8());
    // The short name written differs per folder, so the value read back tells which file was used.
    auto put = [](const QString &dir, const char *name) {
        writeFile(dir + "/Printara.ini", QByteArray("[Organisation]\nShortName=") + name + "\n");
    };
    pr::settings::reload();
    EXPECT_EQ(pr::settings::settingsFile(), QString());
    EXPECT_EQ(pr::settings::current().orgShortName, QString());

    // The files stay in place from case to case, so the order must run from the weakest folder to
    // the strongest. With module first, the later xdg case would still find module's file and
    // fail.
    struct Case { QString dir; const char *name; QString expected; };
    const Case cases[] = {
        {xdg + "/printara", "user", xdg + "/printara/Printara.ini"},
        {etc, "system", etc + "/Printara.ini"},       // wins over the user's
        {module, "beside", module + "/Printara.ini"},  // wins over both
    };
    for (const Case &c : cases) {
        put(c.dir, c.name);
        pr::settings::reload();
        EXPECT_EQ(pr::settings::settingsFile(), c.expected);
        EXPECT_EQ(pr::settings::current().orgShortName, QString(c.name));
    }
    // Without XDG_CONFIG_HOME: ~/.config/printara.
    QFile::remove(module + "/Printara.ini");
    QFile::remove(etc + "/Printara.ini");
    qunsetenv("XDG_CONFIG_HOME");
    // Points the home folder into tmp, so a settings file of the account running the test cannot
    // be picked up. The xdg file still exists but is no longer reachable.
    qputenv("HOME", tmp.path().toUtf8());
    put(tmp.filePath(".config/printara"), "home");
    // Asked with no reload() before it, so the path must follow the changed files and environment
    // at once.
    EXPECT_EQ(pr::settings::settingsFile(), tmp.filePath(".config/printara/Printara.ini"));

    // Putting back a null value would leave the variable set but empty, hence the unset that
    // follows for that case.
    qputenv("XDG_CONFIG_HOME", savedXdg);
    if (savedXdg.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", savedHome);
    pr::settings::setSystemDir(QStringLiteral("/etc/printara"));
    pr::settings::setModuleDir(QString());
    // Comes last, once folders and environment are restored, so that later tests do not see values
    // read from the temporary folder.
    pr::settings::reload();
}
