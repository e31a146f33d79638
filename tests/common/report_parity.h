#pragma once
// What the tests that print every report from one generated registry on two
// databases share: the reports, and the PDF's text as pdftotext -layout reads
// it with the moment of printing masked.
#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// The PDF's text, with the moment of printing (today and a time, which the
// reports print in their footers) masked: the two runs are seconds apart, and
// may fall in two minutes.
inline QString pdfText(const QString &pdf) {
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    EXPECT_TRUE(p.waitForFinished(60000)) << "pdftotext " << pdf.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    const QString today = QLocale::c().toString(QDate::currentDate(), QStringLiteral("dd MMM yyyy"));
    text.replace(QRegularExpression(QRegularExpression::escape(today) + QStringLiteral(" \\d\\d:\\d\\d:\\d\\d")),
                 QStringLiteral("<now>"));
    // The signature sheet's footer: the date as the office writes it and the minute.
    const QString todayNumeric = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    text.replace(QRegularExpression(QRegularExpression::escape(todayNumeric) + QStringLiteral(" \\d\\d:\\d\\d\\b")),
                 QStringLiteral("<now>"));
    return text;
}

// The first line where b differs from a, or "" when they are equal.
inline std::string firstDifference(const QString &a, const QString &b, const QString &nameA, const QString &nameB) {
    const QStringList x = a.split(u'\n'), y = b.split(u'\n');
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        const QString l = i < x.size() ? x[i] : QStringLiteral("<end>"), r = i < y.size() ? y[i] : QStringLiteral("<end>");
        if (l != r)
            return QStringLiteral("line %1:\n  %2: %3\n  %4: %5").arg(i + 1).arg(nameA, l, nameB, r).toStdString();
    }
    return {};
}

// A report of the demo: the command-line host's arguments without the
// registry and the PDF.
struct Report {
    const char *name;
    QStringList args;
    const char *before = nullptr; // a change made to both registries first
};

// Every report, in an order where each change made before a report leaves
// the ones before it as they were.
inline std::vector<Report> everyReport() {
    return {Report{"cor", {"cor", "--doc", "12", "--comment"}},
            Report{"kregk", {"card", "--kind", "1", "--ids", "12,14,20,24,3"}},
            Report{"pregcart", {"card", "--kind", "2", "--ids", "12,14,20,24,3"}},
            Report{"regcart", {"card", "--kind", "3", "--ids", "12,14,20,24,3"}},
            Report{"rd", {"rd", "--doc", "24", "--related"}},
            Report{"register", {"register"}},
            Report{"persons", {"persons", "--person", "10"}},
            Report{"orv", {"orv"}},
            Report{"intdoc", {"intdoc"}},
            Report{"daily", {"daily", "--day", "2026-08-10"}},
            // The busiest day, one of its documents without a sort key: last on both.
            Report{"daily_null_sort_key", {"daily", "--day", "2026-03-23"},
                   "update documents set Doc_IDSORT = null where Doc_ID = (select min(Doc_ID) from documents"
                   " where date(DOC_DTzav) = '2026-03-23')"}};
}

// The file of the signature sheet with the most signatures, as the query on
// the registry gives it (its ftps_id and FTPS_num, blank between).
inline const char kMostSignedFile[] = "select ftps_id || ' ' || ftps_num from ftp_signatures group by 1"
                                      " order by count(*) desc, 1 limit 1";
