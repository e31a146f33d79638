// Field text rules of the document reports: raw document columns turned into
// the sentences the processing report prints, and the events of the
// connection InvNeededSrc.
//
// The rules read the other columns by their values, never by their display
// texts: the processing report attaches s_fromcor to FROMCOR and s_reszav to
// RESZAV, and each reads the column the other one replaces.
#include "datamodule/DM_r.h"

#include "platform/catalog/catalog.h"
#include "platform/settings/settings.h"
#include "platform/common/text8.h"

using pr::_;

QString TDM_i::s_fromcor(const pr::db::Field &, bool) {
    QString text = _("Документът е заведен от") + u' ' + Q1.fieldByName(QStringLiteral("ResZav")).asString();
    const QString closedBy = Q1.fieldByName(QStringLiteral("ResEnd")).asString();
    if (!closedBy.isEmpty())
        text += QStringLiteral("; ") + _("приключен от") + u' ' + closedBy;
    return text;
}

QString TDM_i::s_reszav(const pr::db::Field &, bool) {
    // While a report reads Q1 the detail link stands still, so Q3 is brought to
    // the current document here; it is read again only when the document changed.
    const QVariant docId = Q1.fieldByName(QStringLiteral("doc_id")).value();
    if (!Q3.active()) {
        Q3.open();
    } else if (Q3.param(QStringLiteral("Doc_Id")) != docId) {
        Q3.close();
        Q3.open();
    }
    const bool to = Q1.fieldByName(QStringLiteral("Doc_How")).asInteger() == 1;
    QString text = (to ? _("за") : _("от")) + u' ' +
                   Q1.fieldByName(QStringLiteral("fromCor")).asString();
    if (Q3.fieldCount() == 0)
        return text;
    // The separator is not counted: a list may reach 132 characters, 135 with
    // the mark, counted in the 8-bit text the line is.
    for (Q3.first(); !Q3.eof(); Q3.next()) {
        const QString name = Q3.field(0)->asString();
        if (pr::eightBitLength(name) + pr::eightBitLength(text) > 130) {
            text += QStringLiteral("...");
            break;
        }
        text += QStringLiteral(", ") + name;
    }
    return text;
}

QString TDM_i::f_res_c1(const pr::db::Field &, bool) {
    if (Q2.fieldByName(QStringLiteral("res_c1")).asString() == u"S")
        return u' ' + _("Временно") + u'\r' + u' ' + _("спряна") + u' ';
    if (Q2.fieldByName(QStringLiteral("res_c2")).asString().toUpper() == u"S")
        return _("Комуник. бележка");
    const pr::db::Field &answered = Q2.fieldByName(QStringLiteral("data_ans"));
    const pr::db::Field &deadline = Q2.fieldByName(QStringLiteral("Res_EndDate"));
    const QDateTime x = answered.isNull() ? pr::db::wallClock(pr::settings::Clock::now().date()) : answered.asDateTime();
    const QDateTime end = deadline.asDateTime();
    // No deadline (or a date that does not read as one) is never overdue; the
    // zero date the arithmetic would otherwise use counts some 46,000 days.
    if (!x.isValid() || !end.isValid() || !(end < x))
        return QStringLiteral(" ");
    return _("пресрoчена с") + u' ' + u'\r' + u' ' + QString::number(end.date().daysTo(x.date())) + u' ' +
           _("дни");
}

void TDM_i::InvNeededSrcOpen(pr::report::DataSetConnection &connection) {
    if (const pr::db::DataSet *ds = connection.dataSet())
        savedFilters_[ds] = ds->filterText();
}

void TDM_i::InvNeededSrcSetFilter(pr::report::DataSetConnection &connection, QString &filter) {
    pr::db::DataSet *ds = connection.dataSet();
    if (!ds)
        return;
    ds->setFiltered(false);
    const auto saved = savedFilters_.find(ds);
    const QString base = saved == savedFilters_.end() ? QString() : saved->second;
    if (filter.isEmpty())
        filter = base;
    else if (!base.isEmpty())
        filter = filter + QStringLiteral(" AND ") + base;
    ds->setFilterText(filter);
    ds->setFiltered(!filter.isEmpty());
}
