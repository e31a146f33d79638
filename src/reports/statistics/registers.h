#pragma once
// The document register and the persons report, with their statistics charts.
// Texts the host passed as null pointers arrive as null QStrings, empty texts
// as empty non-null ones: the selection lines are told apart that way.
#include <QString>
#include <cstdint>

// statSql counts the charts and decides whether anything was found; docSql
// lists the documents, resSql the resolutions of one (parameter :doc_id).
void printrep2_doc(const QString &statSql, const QString &docSql, const QString &resSql, const QString &condLine1,
                   const QString &condLine2, const QString &titleText, const QString &versionLabel,
                   const QString &statLabel, uint32_t reserved, uint32_t noResolutions, uint32_t noCharts);
void printpers_repU(const QString &statSql, const QString &condLine1, const QString &condLine2,
                    const QString &titleText, const QString &versionLabel, const QString &statLabel,
                    uint32_t reserved);

