#pragma once
// A document of `pages` pages of numbered Cyrillic lines, for output files of
// a size that matters.
#include <QString>
#include "platform/display/document.h"

inline pr::report::Document textPages(int pages) {
    using namespace pr::report;
    Document doc;
    doc.title = QStringLiteral("disk");
    const uint16_t f = doc.internFont(FontSpec{"Arial", 10});
    for (int page = 0; page < pages; ++page) {
        Page p;
        for (int line = 0; line < 50; ++line) {
            Primitive t{PrimKind::Text};
            t.font = f;
            t.ref = doc.internString(QStringLiteral("Страница %1, ред %2: %3").arg(page).arg(line).arg(page * 7919 + line));
            t.x = 10, t.y = 10 + line * 5, t.w = 180, t.h = 5;
            p.prims.push_back(t);
        }
        doc.pages.push_back(std::move(p));
    }
    return doc;
}
