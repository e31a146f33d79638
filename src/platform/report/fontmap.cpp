#include "platform/report/fontmap.h"

#include "platform/report/document.h"

namespace pr::report {

QString substituteFamily(const QString &family) {
    // The templates name Windows families; these installed ones cover Cyrillic
    // and have matching proportions.
    if (family.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans");
    if (family.compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("DejaVu Sans");
    if (family.compare(QLatin1String("MS Serif"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Serif");
    return family;
}

QFont qfont(const FontSpec &f) {
    QFont font(substituteFamily(f.family));
    font.setPointSizeF(f.sizePt > 0 ? f.sizePt : 10);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace pr::report
