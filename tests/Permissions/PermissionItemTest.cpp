/*
 * Checks the pure mapping functions over PermissionItem and PermissionStatus: the label, the
 * primary action and that action's button title for each item and status pair, then raw-value
 * round trips, symbol names, item titles and reason text. Each table row goes through label(),
 * primary() and title(action, item) in that order, so a row fails at the first function that
 * disagrees.
 */
#include "Permissions/PermissionItem.h"

#include <gtest/gtest.h>

using namespace ovix;

namespace {

// Short aliases keep each table row on one line.
constexpr auto kFull = PermissionItem::fullDiskAccess;
constexpr auto kNetwork = PermissionItem::localNetwork;
constexpr auto kGranted = PermissionStatus::granted;
constexpr auto kDenied = PermissionStatus::denied;
constexpr auto kUnknown = PermissionStatus::unknown;
constexpr auto kUnverified = PermissionStatus::unverified;

TEST(PermissionItem, LabelsActionsAndTitlesFollowItemAndStatus)
{
    struct Case {
        PermissionItem item;
        PermissionStatus status;
        const char *label;
        PermissionAction action;
        const char *title;
    };
    // The same label can lead to different actions per item: for full disk access, denied and
    // unknown both open settings, while for the local network, unknown and unverified both lead to
    // a fresh request.
    const Case cases[] = {
        {kFull, kGranted, "Permitido", PermissionAction::continue_, "Continuar"},
        {kFull, kDenied, "Não permitido", PermissionAction::openSystemSettings, "Abrir no gerenciador de arquivos"},
        {kFull, kUnknown, "Não foi possível verificar", PermissionAction::openSystemSettings,
         "Abrir no gerenciador de arquivos"},
        {kNetwork, kGranted, "Permitido", PermissionAction::continue_, "Continuar"},
        {kNetwork, kDenied, "Não permitido", PermissionAction::openSystemSettings, "Abrir Configurações do sistema"},
        {kNetwork, kUnknown, "Ainda não pedido", PermissionAction::requestLocalNetwork, "Permitir rede local"},
        {kNetwork, kUnverified, "Não foi possível verificar", PermissionAction::requestLocalNetwork,
         "Permitir rede local"},
    };
    for (const Case &c : cases) {
        // Names the failing row by its raw values, e.g. "localNetwork denied".
        SCOPED_TRACE(rawValue(c.item).toStdString() + " " + rawValue(c.status).toStdString());
        EXPECT_EQ(label(c.status, c.item), QString::fromUtf8(c.label));
        // The title comes from the action primary() returned, not from the row, so a wrong action
        // also shows up as a wrong title.
        const PermissionAction action = primary(c.item, c.status);
        EXPECT_EQ(action, c.action);
        EXPECT_EQ(title(action, c.item), QString::fromUtf8(c.title));
    }
}

TEST(PermissionItem, RawValuesAndSymbolsAreTheStoredAndDrawnNames)
{
    // allCases lists exactly two items, with full disk access first.
    EXPECT_EQ(allCases<PermissionItem>().size(), 2u);
    EXPECT_EQ(allCases<PermissionItem>().front(), kFull);
    EXPECT_EQ(id(kNetwork), QStringLiteral("localNetwork"));
    // fromRawValue matches case-sensitively, so the capitalised spellings give nullopt rather than
    // a fallback.
    EXPECT_EQ(fromRawValue<PermissionItem>(u"fullDiskAccess"), kFull);
    EXPECT_EQ(fromRawValue<PermissionItem>(u"FullDiskAccess"), std::nullopt);
    EXPECT_EQ(fromRawValue<PermissionStatus>(u"denied"), kDenied);
    EXPECT_EQ(fromRawValue<PermissionStatus>(u"Denied"), std::nullopt);
    EXPECT_EQ(fromRawValue<PermissionStatus>(u"unverified"), kUnverified);

    EXPECT_EQ(symbolName(kGranted), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(symbolName(kDenied), QStringLiteral("exclamationmark.circle.fill"));
    EXPECT_EQ(symbolName(kUnknown), QStringLiteral("circle.dashed"));
    EXPECT_EQ(symbolName(kUnverified), QStringLiteral("network.slash"));
    EXPECT_EQ(symbolName(kFull), QStringLiteral("lock.shield"));
    EXPECT_EQ(symbolName(kNetwork), QStringLiteral("network"));
    EXPECT_EQ(title(kFull), QStringLiteral("Acesso total ao disco"));
    EXPECT_EQ(title(kNetwork), QStringLiteral("Rede local"));
    // Only the end of the reason text is checked, so the rest may change without failing this
    // test.
    EXPECT_TRUE(reason(kFull).endsWith(QStringLiteral("sem o sistema perguntar pasta por pasta.")));
}

} // namespace
