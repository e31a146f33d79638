#include "platform/report/expression.h"
#include "platform/report/connection.h"
#include "platform/report/template.h"

namespace pr::report {

namespace {

bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.'; }

// The quoted text starting at src[i], the quote doubled inside; i is left
// after the closing quote.
QString quoted(const QString &src, int &i) {
    const int n = int(src.size());
    const QChar q = src[i];
    const int start = i++;
    QString lit;
    for (;;) {
        if (i >= n) throw ExpressionError{QStringLiteral("unterminated quoted text"), start};
        if (src[i] == q) {
            if (i + 1 < n && src[i + 1] == q) { lit += q; i += 2; continue; }
            ++i;
            return lit;
        }
        lit += src[i++];
    }
}

// What a name stands for: FIELD, Param.NAME, Report.VAR or VIEW.FIELD.
void nameItem(const QString &name, ExprItem &item) {
    const int dot = int(name.indexOf(u'.'));
    if (dot < 0) {
        item.kind = ExprItem::Field;
        item.a = name;
        return;
    }
    const QString head = name.left(dot), tail = name.mid(dot + 1);
    if (head.isEmpty() || tail.isEmpty() || tail.contains(u'.')) {
        // Not a name any part of a template can have: prints "(invalid)".
        item.kind = ExprItem::Literal;
        item.a = kInvalid;
    } else if (head.compare(u"Param", Qt::CaseInsensitive) == 0) {
        item.kind = ExprItem::Param;
        item.a = tail;
    } else if (head.compare(u"Report", Qt::CaseInsensitive) == 0) {
        item.kind = ExprItem::ReportVar;
        item.a = tail;
    } else {
        item.kind = ExprItem::ViewField;
        item.a = head;
        item.b = tail;
    }
}

} // namespace

Expression Expression::parse(const QString &src) {
    Expression e;
    e.source_ = src;
    const int n = int(src.size());
    int i = 0;
    auto skipBlanks = [&] { while (i < n && src[i].isSpace()) ++i; };
    Join pending = Join::None;
    bool expectItem = true; // at the start, and after an operator
    skipBlanks();
    if (i == n) return e;
    for (;;) {
        skipBlanks();
        if (expectItem) {
            if (i == n || src[i] == u';')
                throw ExpressionError{e.items_.empty() && pending == Join::None ? QStringLiteral("expression expected")
                                                                                 : QStringLiteral("item expected after operator"), i};
            ExprItem item;
            item.join = pending;
            const QChar c = src[i];
            if (c == u'\'' || c == u'"') {
                item.kind = ExprItem::Literal;
                item.a = quoted(src, i);
            } else if (isNameChar(c)) {
                const int start = i;
                while (i < n && isNameChar(src[i])) ++i;
                nameItem(src.mid(start, i - start), item);
            } else {
                throw ExpressionError{QStringLiteral("unexpected character '%1'").arg(c), i};
            }
            e.items_.push_back(std::move(item));
            expectItem = false;
            continue;
        }
        if (i == n) break;
        const QChar c = src[i];
        if (c == u'+' || c == u'&') {
            pending = c == u'+' ? Join::Plus : Join::Amp;
            expectItem = true;
            ++i;
            continue;
        }
        if (c == u';') {
            ++i;
            skipBlanks();
            if (i != n) throw ExpressionError{QStringLiteral("text after the closing ';'"), i};
            break;
        }
        throw ExpressionError{QStringLiteral("'+' or '&' expected"), i};
    }
    return e;
}

// Resolves each item once through the callbacks in ctx, any of which may be unset. The connections
// are kept as plain pointers, so they must outlive this object.
BoundExpression::BoundExpression(const Expression &e, const BindContext &ctx) {
    auto literal = [&](Join j, const QString &t) { items_.push_back({Item::Literal, j, t, nullptr}); };
    auto field = [&](Join j, DataView *view, const QString &name) {
        DataConnection *conn = view && ctx.connOf ? ctx.connOf(view) : nullptr;
        // A field prints only when the view lists it and the live connection has it.
        if (!view || !conn || !view->hasField(name) || !conn->hasField(name)) {
            literal(j, kInvalid);
            return;
        }
        // Only a non-null connection is stored here, which is why evaluate() uses it unchecked.
        items_.push_back({Item::Field, j, name, conn});
        constant_ = false;
    };
    for (const ExprItem &it : e.items()) {
        switch (it.kind) {
        case ExprItem::Literal: literal(it.join, it.a); break;
        case ExprItem::Param: literal(it.join, ctx.param ? ctx.param(it.a) : QString()); break;
        case ExprItem::ReportVar:
            if (it.a.compare(u"DateShort", Qt::CaseInsensitive) == 0) literal(it.join, ctx.dateShort);
            else if (it.a.compare(u"TimeShort", Qt::CaseInsensitive) == 0) literal(it.join, ctx.timeShort);
            else if (it.a.compare(u"CurrentPage", Qt::CaseInsensitive) == 0) {
                items_.push_back({Item::CurrentPage, it.join, {}, nullptr});
                constant_ = false;
            } else if (it.a.compare(u"TotalPages", Qt::CaseInsensitive) == 0) {
                items_.push_back({Item::TotalPages, it.join, {}, nullptr});
                constant_ = false;
            } else literal(it.join, kInvalid);
            break;
        case ExprItem::ViewField: field(it.join, ctx.findView ? ctx.findView(it.a) : nullptr, it.b); break;
        case ExprItem::Field: field(it.join, ctx.ownView, it.a); break;
        }
    }
    if (constant_) {
        // Fold to one literal so a constant text is evaluated once per run.
        QString v = evaluate();
        items_.clear();
        items_.push_back({Item::Literal, Join::None, v, nullptr});
    }
}

QString BoundExpression::evaluate() const {
    QString out;
    // Describes the item just before, not the whole output. For 'A' & F & 'B' with F empty, the
    // space after A is added before F is read and none follows F, giving "A B".
    bool prevNonEmpty = false;
    for (const Item &it : items_) {
        if (it.join == Join::Amp && prevNonEmpty) out += u' ';
        switch (it.kind) {
        case Item::Literal:
            out += it.text;
            prevNonEmpty = !it.text.isEmpty();
            break;
        case Item::Field: {
            // Past the last row a field counts as empty, so a following '&' adds no space.
            const QString t = it.conn->eof() ? QString() : it.conn->text(it.text);
            out += t;
            prevNonEmpty = !t.isEmpty();
            break;
        }
        // A mark counts as non-empty because a number will take its place, so '&' after it adds
        // the space.
        case Item::CurrentPage: out += kCurrentPageMark; prevNonEmpty = true; break;
        case Item::TotalPages: out += kTotalPagesMark; prevNonEmpty = true; break;
        }
    }
    return out;
}

} // namespace pr::report
