// The host's id list: only integers reach a query, anything else is refused by name.
#include <gtest/gtest.h>

#include "platform/common/error.h"
#include "reports/cards/idlist.h"

namespace {

using pr::cards::parseDocIdList;

// A sign and leading zeros are accepted, and blanks or tabs around an element are dropped. A list
// that is empty or all blank gives no ids and is no error, unlike an empty element between commas.
// The smallest value is written as a subtraction because 2147483648 doesn't fit an int literal.
TEST(DocIdList, ReadsTrimmedIntegers) {
    const struct {
        const char *list;
        std::vector<int32_t> ids;
    } cases[] = {
        {"12,14,20", {12, 14, 20}},
        {" 12 ,\t14 , 20 ", {12, 14, 20}},
        {"7", {7}},
        {"007,+8,-3", {7, 8, -3}},
        {"2147483647,-2147483648", {2147483647, -2147483647 - 1}},
        {"", {}},
        {"   ", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseDocIdList(QString::fromUtf8(c.list)), c.ids) << c.list;
}

// An empty element is reported by its position counted from 1, since quoting it alone wouldn't say
// where it is. The two numbers just outside the 32-bit range are refused, not wrapped or clamped.
TEST(DocIdList, RefusesAnElementThatIsNotAnIntegerNamingIt) {
    const struct {
        const char *list;
        const char *named;
    } cases[] = {
        {"12,,14", "element 2 (\"\")"},
        {"12,", "element 2 (\"\")"},
        {",12", "element 1 (\"\")"},
        {"12,1 4", "\"1 4\""},
        {"12,x", "\"x\""},
        {"12;14", "\"12;14\""},
        {"0x1F", "\"0x1F\""},
        {"1.5", "\"1.5\""},
        {"-", "\"-\""},
        {"12) or (1=1", "\"12) or (1=1\""},
        {"2147483648", "\"2147483648\""},
        {"-2147483649", "\"-2147483649\""},
        {"99999999999999999999999", "\"99999999999999999999999\""},
        {"١٢", "\"١٢\""}, // digits of another script are not decimal digits here
    };
    for (const auto &c : cases) {
        try {
            parseDocIdList(QString::fromUtf8(c.list));
            // Reached only when nothing was thrown. An exception of another type isn't caught
            // here, and GoogleTest reports it as a failure.
            ADD_FAILURE() << "accepted: " << c.list;
        } catch (const pr::Error &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.named))) << e.what();
        }
    }
}

} // namespace
