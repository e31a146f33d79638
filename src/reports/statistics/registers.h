#pragma once
// The document register and the persons report, with their statistics charts.
// Texts the host passed as null pointers arrive as null QStrings.
#include <QString>
#include <cstdint>

void printrep2_doc(const QString &documentsSql, const QString &resolutionsSql, const QString &statisticsSql,
                   const QString &text4, const QString &text5, const QString &text6, const QString &text7,
                   const QString &text8, uint32_t ignored, uint32_t noResolutions, uint32_t noCharts);
void printpers_repU(const QString &statisticsSql, const QString &text2, const QString &text3, const QString &text4,
                    const QString &text5, const QString &text6, uint32_t ignored);
