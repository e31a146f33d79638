#pragma once
// The host's document id list: decimal ids separated by commas.
#include <QString>
#include <cstdint>
#include <vector>

namespace pr::cards {

// Each element is trimmed and must be a decimal integer within 32 bits (an
// optional sign, digits only). An empty element, one that is not an integer
// or one out of range throws pr::Error naming the element, so that nothing is
// selected from a list the host did not mean. A list that is empty (or blank)
// gives an empty vector.
std::vector<int32_t> parseDocIdList(const QString &list);

} // namespace pr::cards
