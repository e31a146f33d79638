#include "platform/text/fontmap.h"

namespace pr::report {

QString substituteFamily(const QString &family) {
    // The templates name Windows families; these installed ones cover
    // Cyrillic and set the reports' texts nearest to the originals' widths
    // (measured by tools/fontwidths; the table is in ravefiles/FORMAT.md).
    // Arial and Times have metric-compatible Liberation faces. MS Sans Serif
    // is a raster font the texts were fitted with on screen: DejaVu Sans
    // Condensed comes within 0-3 % of it on average at 8-12 pt, where DejaVu
    // Sans ran 8-11 % wider and pushed names across column rules. At 9 pt,
    // which Windows shows with the 8 pt face, every face measured runs 9-12 %
    // wider; none comes near enough to be worth a second face a family.
    if (family.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans");
    if (family.compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("DejaVu Sans Condensed");
    if (family.compare(QLatin1String("MS Serif"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Serif");
    return family;
}

QString fontPackage(const QString &installedFamily) {
    if (installedFamily.startsWith(QLatin1String("Liberation "), Qt::CaseInsensitive))
        return QStringLiteral("fonts-liberation2");
    if (installedFamily.compare(QLatin1String("DejaVu Sans Condensed"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("fonts-dejavu-extra");
    if (installedFamily.startsWith(QLatin1String("DejaVu "), Qt::CaseInsensitive))
        return QStringLiteral("fonts-dejavu-core");
    return QString();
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
