// Which date and time forms a report prints: the process's locale,
// the report's language and the [Regional] settings.
#include <gtest/gtest.h>

#include <QDate>

#include "i18n/setlang.h"
#include "platform/settings/settings.h"

using pr::settings::Regional;
using pr::settings::regionalFor;

namespace {

TEST(Regional, TheSystemLocaleOrElseTheReportLanguageGivesTheFormsAndTheSettingsWin) {
    struct Case {
        const char *timeLocale, *language;
        Regional configured;
        const char *shortDate, *longTime;
        const char *printed; // 20 March 2009 in the short date
        const char *named;   // the same as "d MMMM yyyy": the month names
    };
    const Case cases[] = {
        // No real locale: the registry's numeric forms in every language, the language's names.
        {"", "bg", {}, "dd.MM.yyyy", "HH:mm:ss", "20.03.2009", "20 март 2009"},
        {"C", "bg", {}, "dd.MM.yyyy", "HH:mm:ss", "20.03.2009", "20 март 2009"},
        {"POSIX", "bg_BG", {}, "dd.MM.yyyy", "HH:mm:ss", "20.03.2009", "20 март 2009"},
        {"C.UTF-8", "en", {}, "dd.MM.yyyy", "HH:mm:ss", "20.03.2009", "20 March 2009"},
        {"", "en_US", {}, "dd.MM.yyyy", "HH:mm:ss", "20.03.2009", "20 March 2009"},
        {"C.UTF-8", "de", {}, "dd.MM.yyyy", "HH:mm:ss", "20.03.2009", "20 März 2009"},
        // No language the library knows: the reports' own, Bulgarian.
        {"C", "", {}, "dd.MM.yyyy", "HH:mm:ss", "20.03.2009", "20 март 2009"},
        {"", "C", {}, "dd.MM.yyyy", "HH:mm:ss", "20.03.2009", "20 март 2009"},
        {"C", "xx", {}, "dd.MM.yyyy", "HH:mm:ss", "20.03.2009", "20 март 2009"},
        // A real system locale is followed, its two-digit year widened.
        {"bg_BG.UTF-8", "en", {}, "d.MM.yyyy 'г'.", "H:mm:ss 'ч'.", "20.03.2009 г.", "20 март 2009"},
        {"en_GB.UTF-8", "bg", {}, "dd/MM/yyyy", "HH:mm:ss", "20/03/2009", "20 March 2009"},
        {"de_DE@euro", "bg", {}, "dd.MM.yyyy", "HH:mm:ss", "20.03.2009", "20 März 2009"},
        // Settings win over both, as written (a two-digit year they choose stays).
        {"C", "bg", {"yyyy-MM-dd", "", "hh:mm", {}}, "yyyy-MM-dd", "hh:mm", "2009-03-20", "20 март 2009"},
        {"bg_BG.UTF-8", "bg", {"d.M.yy", "", "", {}}, "d.M.yy", "H:mm:ss 'ч'.", "20.3.09", "20 март 2009"},
        {"en_GB", "en", {"", "", "HH.mm.ss", {}}, "dd/MM/yyyy", "HH.mm.ss", "20/03/2009", "20 March 2009"},
    };
    const QDate day(2009, 3, 20);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.timeLocale) + " / " + c.language + " / " + c.configured.shortDate.toStdString());
        const Regional r = regionalFor(QString::fromUtf8(c.timeLocale), QString::fromUtf8(c.language), c.configured);
        EXPECT_EQ(r.shortDate, QString::fromUtf8(c.shortDate));
        EXPECT_EQ(r.longTime, QString::fromUtf8(c.longTime));
        EXPECT_EQ(r.locale.toString(day, r.shortDate), QString::fromUtf8(c.printed));
        EXPECT_EQ(r.locale.toString(day, QStringLiteral("d MMMM yyyy")), QString::fromUtf8(c.named));
    }
}

TEST(Regional, TheLanguageChosenBySetLangReachesTheSettings) {
    qputenv("LC_ALL", "C");
    pr::settings::reload();
    const auto language = [] { return pr::settings::current().regional.locale.language(); };
    pr::i18n::SetLang("en", "default");
    EXPECT_EQ(language(), QLocale::English);
    EXPECT_EQ(pr::settings::current().regional.shortDate, "dd.MM.yyyy");
    pr::settings::reload(); // a new cycle keeps the language
    EXPECT_EQ(language(), QLocale::English);
    pr::i18n::SetLang("bg", "default");
    EXPECT_EQ(language(), QLocale::Bulgarian);
    EXPECT_EQ(pr::settings::current().regional.shortDate, "dd.MM.yyyy");
    EXPECT_EQ(pr::settings::current().regional.shortTime, "HH:mm");
    qunsetenv("LC_ALL");
}

} // namespace
