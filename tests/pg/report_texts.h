#pragma once
// Printing each report from two PostgreSQL-backed registries and comparing
// their texts (the reports and the text itself: report_parity.h).
#include "pg_fixture.h"

#include "../common/cli_run.h"
#include "../common/report_parity.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

// The report's arguments; the signature sheet's file is the one with the most
// signatures in the registry on db.
inline QStringList reportArgs(const Report &report, const PgDatabase &db) {
    QStringList args = report.args;
    if (args.first() == "orv") {
        const std::string f = db.column(kMostSignedFile);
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
    EXPECT_EQ(firstDifference(text[0], text[1], QString::fromLatin1(names[0]), QString::fromLatin1(names[1])), "");
}
