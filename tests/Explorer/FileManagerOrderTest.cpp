/*
 * Checks FileManagerOrder under the Brazilian Portuguese locale LocaleFixture sets: digits compare
 * as numbers, and case and accents give way to the letters themselves. Each pair is checked both
 * ways, so a tie would fail. The four-argument form takes a folder flag before each name and puts
 * the folder first whatever the names.
 */
#include "Explorer/FileManagerOrder.h"
#include "ExplorerTestSupport.h"

#include <gtest/gtest.h>

namespace ovix::test {
namespace {

using FileManagerOrderTest = LocaleFixture;

TEST_F(FileManagerOrderTest, OrdersNamesAsAFileManagerDoes)
{
    const FileManagerOrder order;
    // Each pair in order; byte order would reverse every one of them.
    const std::pair<const char16_t *, const char16_t *> pairs[] = {
        {u"file2", u"file10"},  {u"alpha", u"Zeta"}, {u"b", u"C"},
        {u"éclair", u"fanta"}, {u"v9.txt", u"v10.txt"},
    };
    for (const auto &[first, second] : pairs) {
        EXPECT_TRUE(order.lessThan(QStringView(first), QStringView(second))) << qPrintable(QString::fromUtf16(first));
        EXPECT_FALSE(order.lessThan(QStringView(second), QStringView(first))) << qPrintable(QString::fromUtf16(first));
    }
    EXPECT_TRUE(order.lessThan(true, u"z", false, u"a"));
    EXPECT_FALSE(order.lessThan(false, u"a", true, u"z"));
}

} // namespace
} // namespace ovix::test
