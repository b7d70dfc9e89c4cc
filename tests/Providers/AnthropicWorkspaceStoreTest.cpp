/*
 * Tests AnthropicWorkspaceStore: normalize trims a workspace identifier and checks its form, while
 * save and id persist the identifier through UserDefaults in a temporary preferences file. The
 * tests cover refusals, reopening, bad stored values and removal on blank input.
 */
#include "Platform/UserDefaults.h"
#include "Providers/AnthropicWorkspaceStore.h"

#include "Printers.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace ovix;

namespace {

const AssistantFailure kFormat =
    AssistantFailure::message(QStringLiteral("O ID do workspace começa com wrkspc_ e tem só letras e números."));

// Blank text normalizes to none. Otherwise the trimmed text must start with the lowercase prefix
// wrkspc_ and be followed by one or more ASCII letters or digits; accented letters, hyphens and
// spaces are refused.
TEST(AnthropicWorkspaceStore, NormalizeTrimsAndChecksTheForm)
{
    using Normalized = Expected<std::optional<QString>, AssistantFailure>;
    struct Case {
        QString text;
        Normalized expected;
    };
    const Case cases[] = {
        {QString(), std::optional<QString>()},
        {QStringLiteral(" \t\n "), std::optional<QString>()},
        {QStringLiteral("  wrkspc_01AbZ \n"), std::optional(QStringLiteral("wrkspc_01AbZ"))},
        {QStringLiteral("wrkspc_"), Unexpected(kFormat)},
        {QStringLiteral("wrkspc_caf\u00e9"), Unexpected(kFormat)},
        {QStringLiteral("wrkspc_a-b"), Unexpected(kFormat)},
        {QStringLiteral("wrkspc_a b"), Unexpected(kFormat)},
        {QStringLiteral("WRKSPC_abc"), Unexpected(kFormat)},
        {QStringLiteral("abc"), Unexpected(kFormat)},
        {QStringLiteral("wrkspc_abc123XYZ"), std::optional(QStringLiteral("wrkspc_abc123XYZ"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(AnthropicWorkspaceStore::normalize(c.text), c.expected);
    }
}

TEST(AnthropicWorkspaceStore, SavesTheTrimmedIdentifierAndRemovesItForBlank)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    const QString key = QString::fromLatin1(AnthropicWorkspaceStore::kKey);
    {
        UserDefaults defaults(path);
        AnthropicWorkspaceStore store(defaults);
        EXPECT_EQ(store.id(), std::nullopt);
        ASSERT_TRUE(store.save(QStringLiteral("  wrkspc_abc1 ")));
        // The refused save returns the format failure and leaves the earlier saved value in place,
        // as the check after reopening confirms.
        EXPECT_EQ(store.save(QStringLiteral("wrkspc_a-b")).error(), kFormat);
        defaults.sync();
    }
    UserDefaults reopened(path);
    AnthropicWorkspaceStore store(reopened);
    EXPECT_EQ(reopened.string(key), QStringLiteral("wrkspc_abc1")) << "a refused text writes nothing";
    EXPECT_EQ(store.id(), QStringLiteral("wrkspc_abc1"));

    // A bad stored value reads as none and stays as it is.
    reopened.setValue(key, QStringLiteral("wrkspc_é"));
    // id checks the stored value's form on every read without rewriting it.
    EXPECT_EQ(store.id(), std::nullopt);
    EXPECT_EQ(reopened.string(key), QStringLiteral("wrkspc_é"));

    // Saving blank text succeeds and removes the key rather than storing an empty string.
    ASSERT_TRUE(store.save(QStringLiteral("   ")));
    EXPECT_FALSE(reopened.contains(key));
}

} // namespace
