#pragma once
// The document processing report of one document or its follow-up chain.
#include <QString>
#include <cstdint>

void printrd_unit(const QString &version, const QString &title, int32_t firstDocId, int32_t docId,
                  uint32_t withFollowUps);
