#include "i18n/setlang.h"

#include "platform/catalog/catalog.h"
#include "platform/settings/settings.h"

namespace pr::i18n {
namespace {

struct Settings {
    QString code;
    QString domain = QStringLiteral("default");
};

Settings &settings()
{
    static Settings s;
    return s;
}

} // namespace

void SetLang(const QString &code, const QString &domain)
{
    settings().code = code;
    settings().domain = domain;
    catalog::setDomain(domain);
    catalog::useLanguage(code);
    // Dates follow the language where the system's locale gives them no form.
    pr::settings::setReportLanguage(catalog::currentLanguage());
}

QString languageCode()
{
    return settings().code;
}

QString catalogueDomain()
{
    return settings().domain;
}

} // namespace pr::i18n
