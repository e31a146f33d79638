#include "datamodule/dllCharts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <array>

#include "i18n/titles.h"
#include "platform/catalog/catalog.h"
#include "platform/settings/settings.h"
#include "platform/common/text8.h"
#include "platform/common/hostturn.h"

using pr::db::FieldType;

namespace {

// A chart connection: one graphic column, one row per report run holding the
// chart's picture as drawn at that moment.
std::vector<pr::report::DataConnection::FieldInfo> pictureColumn(const char *name) {
    return {{QString::fromLatin1(name), FieldType::Graphic, 30}};
}

void setUp(pr::chart::BarChart &chart, const char *series, pr::db::DataSet *source) {
    chart.background = Qt::white;
    chart.legendVisible = true;
    chart.legendShadow = 1;
    chart.series.name = QString::fromLatin1(series);
    chart.series.source = source;
    chart.series.xField = "Key";
    chart.series.labelField = "Title";
    chart.series.valueField = "Number";
    chart.series.color = Qt::red;
    chart.series.colorEachPoint = true;
    chart.series.marksVisible = false;
    chart.series.title = "documents";
}

// Days as the registry counts them: the date-time as a real number, a null
// value read as 0 (30.12.1899), so a missing date lies before every other.
const qint64 kDayZero = QDate(1899, 12, 30).toJulianDay();

double dayNumber(const pr::db::Field &f) {
    const QVariant v = f.value();
    // A plain date needs no clock-time conversion: most statistics dates are dates.
    if (v.metaType().id() == QMetaType::QDate) {
        const QDate d = v.toDate();
        return d.isValid() ? double(d.toJulianDay() - kDayZero) : 0;
    }
    const QDateTime dt = f.asDateTime();
    if (!dt.isValid())
        return 0;
    return double(dt.date().toJulianDay() - kDayZero) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

// Today without the time of day, read when a comparison is made.
double today() { return double(pr::settings::Clock::now().date().toJulianDay() - kDayZero); }

bool isS(const pr::db::Field &f) { return !f.isNull() && f.asString() == QLatin1String("S"); }

// doc_service equal to 0 (a number, or a text reading as one); null and every
// other value mean resolutions created automatically.
bool byHand(const pr::db::Field &f) {
    const QVariant v = f.value();
    if (!v.isValid() || v.isNull())
        return false;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && d == 0;
}

} // namespace

TdllChart::TdllChart()
    : rxtDocStat("rxtDocStat", {{"Key", FieldType::Integer, 0}, {"Title", FieldType::Text, 50}, {"Number", FieldType::Integer, 0}}),
      rxtResState("rxtResState", {{"Key", FieldType::Integer, 0}, {"Title", FieldType::Text, 60}, {"Number", FieldType::Integer, 0}}),
      doc_chart("doc_chart"),
      res_chart("res_chart"),
      DataSource1("DataSource1", &rxtDocStat),
      DataSource2("DataSource2", &rxtResState),
      doc_cc("doc_cc", pictureColumn("doc_PieChart")),
      res_cc("res_cc", pictureColumn("res_PieChart")),
      processMessages([] {
          pr::hostturn::yield(); // the host's events may run
          if (QCoreApplication::instance())
              QCoreApplication::processEvents();
      }) {
    setUp(doc_chart, "Series1", &rxtDocStat);
    doc_chart.title = QStringLiteral("Документи");
    setUp(res_chart, "BarSeries1", &rxtResState);
    doc_cc.onGetRows = [this] { return std::vector<std::vector<QVariant>>{{QVariant::fromValue(doc_chart.picture())}}; };
    res_cc.onGetRows = [this] { return std::vector<std::vector<QVariant>>{{QVariant::fromValue(res_chart.picture())}}; };
}

void TdllChart::refreshCharts() {
    doc_chart.refresh();
    res_chart.refresh();
}

void TdllChart::CalcStatistics(pr::db::DataSet &q1, pr::db::MemoryTable &docTable, pr::db::MemoryTable &resTable,
                               const QString &label) {
    enum { DocTotal, DocClosedLate, DocClosedInTime, DocOpenLate, DocOpenInTime, DocSuspended };
    // Resolution counters by key - 11: 0 total; 1..5 by hand; 6..11 automatic.
    std::array<qint32, 6> docs{};
    std::array<qint32, 12> res{};

    // Looked up once: a missing column fails here, before anything is counted.
    const pr::db::Field &docId = q1.fieldByName("doc_id");
    const pr::db::Field &stFlag = q1.fieldByName("Doc_STflag");
    const pr::db::Field &dtClose = q1.fieldByName("doc_dtclose");
    const pr::db::Field &dtEnd = q1.fieldByName("doc_dtend");
    const pr::db::Field &resNum = q1.fieldByName("res_num");
    const pr::db::Field &service = q1.fieldByName("doc_service");
    const pr::db::Field &resC1 = q1.fieldByName("res_c1");
    const pr::db::Field &dataAns = q1.fieldByName("data_ans");
    const pr::db::Field &resEnd = q1.fieldByName("Res_EndDate");

    qint64 previous = -1;
    for (q1.first(); !q1.eof(); q1.next()) {
        const qint64 id = docId.asInteger();
        if (id != previous) {
            ++docs[DocTotal];
            if (processMessages)
                processMessages();
            previous = id;
            if (isS(stFlag)) {
                ++docs[DocSuspended];
            } else if (dtClose.isNull()) {
                ++docs[today() >= dayNumber(dtEnd) ? DocOpenLate : DocOpenInTime];
            } else {
                ++docs[dayNumber(dtClose) > dayNumber(dtEnd) ? DocClosedLate : DocClosedInTime];
            }
        }
        if (resNum.isNull())
            continue;
        const int group = byHand(service) ? 1 : 6; // index of the group's total
        ++res[0];
        ++res[size_t(group)];
        if (isS(resC1)) {
            // Only the automatic group has a suspended row (key 22).
            if (group == 6)
                ++res[11];
            continue;
        }
        if (dataAns.isNull()) {
            ++res[size_t(group + (today() > dayNumber(resEnd) ? 3 : 4))];
        } else {
            ++res[size_t(group + (dayNumber(resEnd) >= dayNumber(dataAns) ? 1 : 2))];
        }
    }
    q1.close();

    // A second run must not add a second set of bars to the charts.
    if (!docTable.active())
        docTable.open();
    docTable.emptyTable();
    for (int i = 0; i < 6; ++i) {
        docTable.append();
        docTable.setField("Key", 1 + i);
        docTable.setField("Title", pr::i18n::documentTitle(i));
        docTable.setField("Number", docs[size_t(i)]);
        docTable.post();
    }
    if (!resTable.active())
        resTable.open();
    resTable.emptyTable();
    for (int i = 0; i < 12; ++i) {
        resTable.append();
        resTable.setField("Key", 11 + i);
        resTable.setField("Title", i == 0 ? pr::eightBitLeft(label, 255) + u' ' + pr::_("общо") + u' ' : pr::i18n::resolutionTitle(i));
        resTable.setField("Number", res[size_t(i)]);
        resTable.post();
    }
}
