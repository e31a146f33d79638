/*
 * Entry points, at global scope, that print cards for a comma-separated list of document ids.
 */
#pragma once
// The card dispatcher and the three registration cards.
#include <QString>
#include <cstdint>

void printregcart(const QString &docIdList, const QString &addresseesCaption, const QString &lastResolutionWord,
                  const QString &version, const QString &organisation, int32_t cardType, uint32_t printFlag);
// A malformed id throws pr::Error before the card table is touched; a blank list still runs the
// project, with no rows.
void printKRegK_U(const QString &docIdList, const QString &addresseesCaption, const QString &lastResolutionWord,
                  const QString &version);
void printPRegCart_U(const QString &docIdList, const QString &version, const QString &organisation);
void printRegCart_U(const QString &docIdList, const QString &version, const QString &organisation);
