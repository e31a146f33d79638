// Texts that run out of their box into what stands beside them, counted over
// every report of the demo from the display lists. A single-line text is not
// clipped, so a stand-in font wider than the one a template was designed with
// shows here first: the count may only fall.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "demo_documents.h"

using namespace pr::report;

namespace {

struct Box {
    double x0, y0, x1, y1;
    size_t prim; // the primitive it belongs to
    bool meets(const Box &o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// Where the glyphs of a text stand, given its alignment in its box.
std::pair<double, double> inkSpan(const Primitive &p, double width) {
    if (p.clip || (p.align == Align::Justify && !p.lastLine)) width = std::min<double>(width, p.w);
    switch (p.align) {
    case Align::Right: return {p.x + p.w - width, p.x + p.w};
    case Align::Center: return {p.x + (p.w - width) / 2, p.x + (p.w + width) / 2};
    default: return {p.x, p.x + width};
    }
}

// The middle of a text line: its neighbours' lines may touch its box above and below.
Box textBox(const Primitive &p, std::pair<double, double> span, size_t i) {
    return {span.first, p.y + 0.2 * p.h, span.second, p.y + 0.8 * p.h, i};
}

// What a text may not run into: other texts' glyphs, lines, the edges of
// boxes, pictures. A box's inside is free: texts stand in frames.
std::vector<Box> obstacles(const Page &page, const std::vector<double> &widths) {
    std::vector<Box> out;
    const double pen = 0.1;
    for (size_t i = 0; i < page.prims.size(); ++i) {
        const Primitive &p = page.prims[i];
        const double l = std::min(p.x, p.x + p.w), r = std::max(p.x, p.x + p.w);
        const double t = std::min(p.y, p.y + p.h), b = std::max(p.y, p.y + p.h);
        switch (p.kind) {
        case PrimKind::Text: out.push_back(textBox(p, inkSpan(p, widths[i]), i)); break;
        case PrimKind::Line: out.push_back({l - pen, t - pen, r + pen, b + pen, i}); break;
        case PrimKind::Rect:
            out.push_back({l - pen, t - pen, l + pen, b + pen, i});
            out.push_back({r - pen, t - pen, r + pen, b + pen, i});
            out.push_back({l - pen, t - pen, r + pen, t + pen, i});
            out.push_back({l - pen, b - pen, r + pen, b + pen, i});
            break;
        case PrimKind::Picture:
        case PrimKind::Placeholder: out.push_back({l, t, r, b, i}); break;
        }
    }
    return out;
}

// The texts of a page that reach past their box into another element.
std::vector<QString> overflowing(const Document &doc, const Page &page) {
    std::vector<double> widths(page.prims.size(), 0);
    for (size_t i = 0; i < page.prims.size(); ++i)
        if (page.prims[i].kind == PrimKind::Text)
            widths[i] = metricsFor(doc.fonts[page.prims[i].font]).widthMm(doc.strings[page.prims[i].ref]);
    const std::vector<Box> all = obstacles(page, widths);
    std::vector<QString> out;
    const double slack = 0.05;
    for (size_t i = 0; i < page.prims.size(); ++i) {
        const Primitive &p = page.prims[i];
        if (p.kind != PrimKind::Text) continue;
        const auto [a, b] = inkSpan(p, widths[i]);
        std::vector<Box> past;
        if (a < p.x - slack) past.push_back(textBox(p, {a, p.x}, i));
        if (b > p.x + p.w + slack) past.push_back(textBox(p, {p.x + p.w, b}, i));
        const bool hits = std::any_of(past.begin(), past.end(), [&](const Box &z) {
            return std::any_of(all.begin(), all.end(), [&](const Box &o) { return o.prim != i && z.meets(o); });
        });
        if (hits) out.push_back(doc.strings[p.ref]);
    }
    return out;
}

TEST(Fonts, FewTextsOfTheDemoRunIntoTheirNeighbours) {
    // Counted with the stand-ins of fontmap.cpp (DejaVu Sans for MS Sans
    // Serif gave 13). Each of these 12 runs over in the original's metrics
    // too: Arial texts (Liberation Sans is metric-compatible) and a sample
    // name longer than its column.
    const int kLimit = 12;
    int count = 0, reports = 0;
    std::string where;
    pr::demo::forEachDemoDocument([&](const std::string &name, const Document &doc) {
        ++reports;
        for (size_t n = 0; n < doc.pages.size(); ++n)
            for (const QString &t : overflowing(doc, doc.pages[n])) {
                ++count;
                where += name + " page " + std::to_string(n + 1) + ": " + t.toStdString() + "\n";
            }
    });
    EXPECT_GE(reports, 10);
    std::cout << "texts running into a neighbour: " << count << "\n" << where;
    EXPECT_LE(count, kLimit) << where;
}

} // namespace
