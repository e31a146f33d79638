#pragma once
// Small fixtures for laying out inline templates over memory tables.
#include <gtest/gtest.h>
#include <QHash>
#include <QStringList>
#include <map>
#include <memory>
#include "platform/common/error.h"
#include "platform/db/memorytable.h"
#include "platform/report/connection.h"
#include "platform/report/layout.h"
#include "platform/report/template.h"

namespace rtest {

using namespace pr::report;
using pr::db::FieldType;
using pr::db::MemoryTable;

// A memory table of text fields (size 200) with the given rows.
inline std::unique_ptr<MemoryTable> table(const QString &name, const QStringList &fields,
                                          const std::vector<QStringList> &rows = {}, FieldType type = FieldType::Text) {
    std::vector<MemoryTable::FieldDef> defs;
    for (const QString &f : fields) defs.push_back({f, type, type == FieldType::Text ? 200 : 0});
    auto t = std::make_unique<MemoryTable>(name, defs);
    for (const QStringList &r : rows) {
        t->append();
        // A short row leaves its remaining fields unset and surplus cells are ignored: {"A"} over
        // NAME and CITY sets NAME alone. A null string also leaves its field unset, while an empty
        // one is stored.
        for (int i = 0; i < r.size() && i < fields.size(); ++i)
            if (!r[i].isNull()) t->setField(fields[i], r[i]);
        t->post();
    }
    // Appending moves the cursor, so it is put back to the start for the reader.
    t->first();
    return t;
}

// One layout run: a template, connections by name, parameters.
struct Rig {
    std::unique_ptr<Template> tpl;
    std::map<QString, std::unique_ptr<DataConnection>> conns; // key: lower-case name
    // Lookups lower-case the requested name, so a key stored here with capitals would never be
    // found.
    QHash<QString, QString> params;                         // key: lower-case name
    std::optional<LayoutInput::Margins> margins;

    DataSetConnection &connect(const QString &name, pr::db::DataSet *ds) {
        auto c = std::make_unique<DataSetConnection>(name, ds);
        // Taken before the move, which leaves c empty. The reference returned stays valid until
        // the same name is registered again, which destroys the old connection.
        auto *raw = c.get();
        conns[name.toLower()] = std::move(c);
        return *raw;
    }
    void add(std::unique_ptr<DataConnection> c) { conns[c->name().toLower()] = std::move(c); }

    std::unique_ptr<Document> layout(const QString &text) {
        tpl = Template::parse(text, QStringLiteral("test.tpl"));
        return again();
    }
    // Needs an earlier layout() for the parsed template. Connections, parameters and margins are
    // read as they stand now, so a test can change them between runs.
    std::unique_ptr<Document> again() {
        LayoutInput in;
        in.tpl = tpl.get();
        in.findConnection = [this](const QString &n) -> DataConnection * {
            auto it = conns.find(n.toLower());
            return it == conns.end() ? nullptr : it->second.get();
        };
        in.param = [this](const QString &n) { return params.value(n.toLower()); };
        // A fixed start time keeps printed dates and times the same on every run.
        in.start = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
        in.unprintableMm = margins;
        return layoutReport(in);
    }
};

struct Shown {
    QString text;
    const Primitive *p;
};

// The texts of one page in drawing order.
inline std::vector<Shown> texts(const Document &doc, size_t page) {
    std::vector<Shown> out;
    // For a text primitive, ref is an index into the document's strings; at() throws on a bad page
    // or index.
    for (const Primitive &p : doc.pages.at(page).prims)
        if (p.kind == PrimKind::Text) out.push_back({doc.strings.at(p.ref), &p});
    return out;
}

inline QStringList textList(const Document &doc, size_t page) {
    QStringList out;
    for (const Shown &s : texts(doc, page)) out << s.text;
    return out;
}

// The first text primitive showing `s` on `page`; nullptr when absent.
inline const Primitive *findText(const Document &doc, size_t page, const QString &s) {
    // The list is temporary, but the pointer returned leads into doc and outlives it.
    for (const Shown &t : texts(doc, page))
        if (t.text == s) return t.p;
    return nullptr;
}

// Line height in millimetres for Arial, for working out expected positions.
inline double lineHeight(float pt = 10, bool bold = false) {
    return metricsFor(FontSpec{"Arial", pt, bold, false, 0xff000000}).lineHeightMm;
}

} // namespace rtest
