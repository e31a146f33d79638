#pragma once
// The signature information sheet, the internal document and the daily reports.
#include <QString>
#include <cstdint>

void PrintOrvInfo(int32_t fileId, int32_t fileNum, int32_t orgNum, const QString &fileName,
                  const QString &signatureList, const QString &orgShortName, const QString &version);
void printIntDocRep(const QString &sql, const QString &header1, const QString &header2);
void printDayrep_U(const QString &documentsSql, const QString &secondSql, const QString &header1,
                   const QString &header2);
