#pragma once
// Layout: a template and its data connections into a Document.
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include "platform/report/connection.h"
#include "platform/display/document.h"

namespace pr::report {

class Template;

struct LayoutInput {
    const Template *tpl = nullptr;
    // Connection of a data view by component name (nullptr: unknown, an EngineError).
    std::function<DataConnection *(const QString &)> findConnection;
    // Parameter value by name ("" when unset).
    std::function<QString(const QString &)> param;
    // The report's start time, for Report.DateShort and Report.TimeShort.
    QDateTime start;
    // How far the layout is: told at every new sheet and at every row of the
    // report's main data set (the first data band that no other band
    // controls); false cancels the layout.
    struct Progress {
        int sheet = 0;          // the sheet being laid out, 1-based
        int row = 0, rows = 0;  // main data set: rows begun, of rows (0: no count)
        bool documents = false; // those rows are documents (DataConnection::documentRows)
    };
    std::function<bool(const Progress &)> progress;
    // The output device's unprintable margins (mm from each sheet edge), when
    // it has any. Pages that ask for it (`clipmargins=yes`) keep their own
    // elements out of them; without margins nothing is clipped.
    struct Margins { double left = 0, top = 0, right = 0, bottom = 0; };
    std::optional<Margins> unprintableMm;
};

// Lays the whole report out. Returns nullptr when `progress` cancelled.
// Throws EngineError for an unknown or unopenable connection.
std::unique_ptr<Document> layoutReport(const LayoutInput &in);

// Graphic field values that a picture element understands: a QByteArray with
// SVG (kept as vector), a serialized QPicture ("QPIC"…), or any image format
// QImage reads; a QImage; or a QVariant holding std::shared_ptr<QPicture>.
// Returns false (prints nothing) for a null value or bytes no reader takes.
bool pictureFromValue(const QVariant &v, Picture *out, double *aspect);

} // namespace pr::report

#include <QMetaType>
#include <QPicture>
Q_DECLARE_METATYPE(std::shared_ptr<QPicture>)
