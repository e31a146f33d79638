#include "i18n/setlang.h"

#include "platform/catalog/catalog.h"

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
