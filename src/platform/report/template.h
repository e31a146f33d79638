#pragma once
// A parsed report template (the `.tpl` format of src/ravefiles/FORMAT.md):
// one page with its elements and regions, regions with bands, bands with
// elements, and the data views that bind to the data module's connections.
// Lengths are millimetres; band element positions are relative to the band,
// page element and region positions to the page.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>
#include "platform/db/field.h"
#include "platform/report/connection.h"
#include "platform/display/document.h"
#include "platform/report/expression.h"

namespace pr::report {

enum class ElementKind : unsigned char { Text, DataText, Memo, DataMemo, Line, HLine, VLine, Box, Bitmap, MetaFile };

class DataView;
struct Band;

struct Element {
    ElementKind kind = ElementKind::Text;
    QString name;
    double left = 0, top = 0, width = 25.4, height = 0;
    FontSpec font{"Arial", 10, false, false, 0xff000000};
    Align align = Align::Left;
    bool truncate = false;
    QString text;          // text, memo
    Expression expr;       // data text, data memo
    QString viewName;      // view=
    DataView *view = nullptr; // view= resolved, else the band's view (bare FIELD names)
    QString fileLink;      // bitmap: name of the parameter that holds the file name
    QString field;         // metafile: graphic field of `view`
    int line = 0, column = 0;

    bool isMemo() const { return kind == ElementKind::Memo || kind == ElementKind::DataMemo; }
};

struct Band {
    enum class Role : unsigned char { None, Header, Detail, Footer };
    QString name;
    double height = 0;
    QString dataViewName;
    DataView *view = nullptr;      // data band when set
    QString controllerName;
    Band *controller = nullptr;    // a data band of the same region, else nullptr (band prints on its own)
    Role role = Role::None;
    bool occFirst = true, occNewPage = false;
    QString masterKey, detailKey;
    std::vector<Element> elements;
    // Filled on load from the controllers: what this data band prints around its rows.
    std::vector<Band *> headers, details, footers;
    // Its data view was detached for one run: the band prints nothing of its
    // group, and a view no other part reads is not opened.
    bool viewDetached = false;
    int index = 0;                 // position within the template's bands (layout bookkeeping)
    int line = 0;                  // where it is declared (load errors)

    bool isData() const { return view != nullptr; }
};

struct Region {
    QString name;
    double left = 0, top = 0, width = 0, height = 0;
    std::vector<std::unique_ptr<Band>> bands;
    std::vector<Band *> topLevel; // bands without a controller, in listed order
};

struct PageDesign {
    QString name;
    bool clipMargins = false; // page elements keep out of the device's unprintable margins
    std::vector<Element> elements;
    std::vector<Region> regions;
};

// A data view: a named binding to a data connection with the list of fields
// the template expects. refreshFields() replaces the list with the live
// connection's fields (the report Parts do this before printing).
class DataView {
public:
    QString name;
    QString connectionName;
    std::vector<DataConnection::FieldInfo> fields;

    bool hasField(const QString &field) const; // in the list, without regard to case
    // Throws EngineError when the connection is unknown.
    void refreshFields();
    DataConnection *connection() const;        // nullptr when the finder does not know it

    // Set by the project that loaded the template.
    std::function<DataConnection *(const QString &)> finder;
    QString templateName;
};

class Template {
public:
    // Throws EngineError "<origin>:<line>:<column>: <message>".
    static std::unique_ptr<Template> parse(const QString &text, const QString &origin);
    // As parse(), for the text of the file at path: the template must be named
    // as the file is (without ".tpl", letter case aside).
    static std::unique_ptr<Template> parseFile(const QString &text, const QString &path);

    QString name;
    QString origin;
    int paperCode = 9;
    double pageWidth = 210, pageHeight = 297;
    Orientation orientation = Orientation::Default;
    QStringList params;
    std::vector<std::unique_ptr<DataView>> views;
    PageDesign page;

    DataView *findDataView(const QString &name) const;  // without regard to case
    bool hasComponent(const QString &name) const;       // any named part, without regard to case
    Band *findBand(const QString &page, const QString &band) const; // without regard to case; nullptr when absent
    int bandCount() const { return bandCount_; }

private:
    int bandCount_ = 0;
    friend class TemplateParser;
};

} // namespace pr::report
