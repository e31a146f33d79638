#pragma once
// The data expression language of data texts and data memos.
//
//   expr   := [item (('+' | '&') item)*] [';']
//   item   := quoted literal ('...' or "...", the quote doubled inside) | name
//   name   := Param.NAME | Report.VAR | VIEW.FIELD | FIELD
//
// `+` joins the next item directly; `&` adds one space after the preceding
// item when that item's value is not empty.
//
// An expression is parsed once, when its template loads (Expression). Before a
// run it is bound (BoundExpression): parameters, the start date and time and
// unresolvable names become literals, fields become (connection, field) pairs,
// so evaluating a row costs only the field reads.
#include <QChar>
#include <QString>
#include <functional>
#include <vector>

namespace pr::report {

class DataConnection;
class DataView;

enum class Join : unsigned char { None, Plus, Amp };

struct ExprItem {
    enum Kind : unsigned char { Literal, Param, ReportVar, ViewField, Field } kind = Literal;
    Join join = Join::None; // how this item joins the one before it
    QString a;              // literal text, parameter name, report variable, view name, or field name
    QString b;              // field name of ViewField
};

class Expression {
public:
    // Throws ExpressionError with the 0-based offset of the fault in `source`.
    static Expression parse(const QString &source);
    const std::vector<ExprItem> &items() const { return items_; }
    const QString &source() const { return source_; }
    bool empty() const { return items_.empty(); }

private:
    QString source_;
    std::vector<ExprItem> items_;
};

struct ExpressionError {
    QString message;
    int offset;
};

// Page-number placeholders inside evaluated text: the sheet number and the
// sheet count are only known once the text has been placed (and, for the
// count, once the whole report is laid out), so evaluation leaves these
// private-use characters and layout replaces them.
inline constexpr QChar kCurrentPageMark = QChar(0xE001);
inline constexpr QChar kTotalPagesMark = QChar(0xE002);

inline const QString kInvalid = QStringLiteral("(invalid)");

struct BindContext {
    std::function<QString(const QString &)> param;               // "" when unset
    std::function<DataView *(const QString &)> findView;         // nullptr when absent
    std::function<DataConnection *(const DataView *)> connOf;    // the view's bound connection
    DataView *ownView = nullptr;                                 // view of bare FIELD names
    QString dateShort, timeShort;
};

class BoundExpression {
public:
    BoundExpression() = default;
    BoundExpression(const Expression &e, const BindContext &ctx);
    // The value for the connections' current rows; page numbers as marks.
    QString evaluate() const;

private:
    struct Item {
        enum Kind : unsigned char { Literal, Field, CurrentPage, TotalPages } kind;
        Join join;
        QString text;               // literal, or field name
        DataConnection *conn = nullptr;
    };
    std::vector<Item> items_;
    bool constant_ = true; // no fields or page numbers: folded to one literal
};

} // namespace pr::report
