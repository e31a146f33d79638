#pragma once
#include <QString>
#include <cstdint>

// The correspondent sheet (envelope) from the first row of the host's query.
void printcor_repU(const QString &queryText, uint32_t withComment);
