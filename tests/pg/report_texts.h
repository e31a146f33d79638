#pragma once
// The reports every two-registry test prints, and how it compares them: the
// text of the PDFs (pdftotext -layout), the moment of printing masked.
#include "pg_fixture.h"

#include "../common/cli_run.h"

#include <QDate>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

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
inline std::string firstDifference(const QString &a, const QString &b, const char *left = "--db",
                                   const char *right = "--pg") {
    const QStringList x = a.split(u'\n'), y = b.split(u'\n');
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        const QString l = i < x.size() ? x[i] : QStringLiteral("<end>"), r = i < y.size() ? y[i] : QStringLiteral("<end>");
        if (l != r)
            return QStringLiteral("line %1:\n  %4: %2\n  %5: %3").arg(i + 1).arg(l, r, QLatin1String(left), QLatin1String(right)).toStdString();
    }
    return {};
}

struct Report {
    const char *name;
    QStringList args;
    const char *before = nullptr; // a change made to both registries first
};


// Every report of the command-line host, with the arguments of a registry of 150 sample documents.
inline auto everyReport() {
    return ::testing::Values(Report{"cor", {"cor", "--doc", "12", "--comment"}},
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
                             " where date(DOC_DTzav) = '2026-03-23')"});
}

// The report's arguments; the signature sheet's file is the one with the most
// signatures in the registry on db.
inline QStringList reportArgs(const Report &report, const PgDatabase &db) {
    QStringList args = report.args;
    if (args.first() == "orv") {
        const std::string f = db.column("select ftps_id || ' ' || ftps_num from ftp_signatures group by 1"
                                        " order by count(*) desc, 1 limit 1");
        const QStringList parts = QString::fromStdString(f).chopped(1).split(' ');
        EXPECT_EQ(parts.size(), 2) << f;
        args << "--doc" << parts.value(0) << "--file" << parts.value(1);
    }
    return args;
}

// The report printed by the command-line host from two registries (each
// given by its option and value, e.g. --db FILE, --pg CONNINFO), in dir:
// the texts of the two PDFs are the same.
inline void expectSameText(const QString &dir, const Report &report, const QStringList &args,
                           const QStringList (&registries)[2], const char *const (&names)[2]) {
    QString text[2];
    for (int k = 0; k < 2; ++k) {
        const QString pdf = dir + QStringLiteral("/%1-%2.pdf").arg(report.name).arg(k);
        const Outcome o = printara(dir, QStringList(args) << registries[k] << "--pdf" << pdf);
        ASSERT_EQ(o.code, 0) << names[k] << ": " << o.err.toStdString();
        text[k] = pdfText(pdf);
    }
    EXPECT_GT(text[0].count(u'\n'), 5) << text[0].toStdString();
    EXPECT_EQ(firstDifference(text[0], text[1], names[0], names[1]), "");
}
