// What each permission offers, by item, status, a running request and
// whether the system has anything to open: the same on the sheet and on the
// page.
#include "UI/Permissions/OnboardingFlow.h"
#include "UI/Permissions/OnboardingParts.h"
#include "UI/Permissions/OnboardingView.h"
#include "UI/Permissions/PermissionsSettingsView.h"

#include "PermissionsViewFixture.h"

#include <QPushButton>

using namespace ovix;
using namespace ovix::test;

namespace {

constexpr auto kGranted = PermissionStatus::granted;
constexpr auto kDenied = PermissionStatus::denied;
constexpr auto kUnknown = PermissionStatus::unknown;
constexpr auto kUnverified = PermissionStatus::unverified;

const QString kDiskHint = QStringLiteral(
    "Libere a leitura dessas pastas para o seu usuário em Propriedades › Permissões, no gerenciador de arquivos.");
const QString kNetworkAsk = QStringLiteral("O OVIX testa uma vez se alcança a rede local.");
const QString kNetworkDenied =
    QStringLiteral("O firewall do sistema bloqueou a rede local. Confira as Configurações do sistema.");
const QString kNetworkUnreachable = QStringLiteral(
    "O OVIX não conseguiu alcançar a rede local: o computador parece estar sem conexão de rede. Confira a conexão e "
    "tente de novo.");
const QString kContinue = QStringLiteral("Continuar");
const QString kOpenFolder = QStringLiteral("Abrir no gerenciador de arquivos");
const QString kOpenNetwork = QStringLiteral("Abrir Configurações do sistema");
const QString kRequest = QStringLiteral("Permitir rede local");
const QString kWaiting = QStringLiteral("Aguardando sua resposta…");

class PermissionButtons : public PermissionsViewFixture
{
};

TEST_F(PermissionButtons, TheSheetAndThePageOfferWhatTheStatusAllows)
{
    struct Case {
        PermissionItem item;
        PermissionStatus status;
        bool requesting;
        bool canOpen;
        // The sheet's primary button and hint.
        QString sheetTitle;
        bool sheetEnabled;
        QString hint;
        // The page's action button; an empty title means hidden.
        QString pageTitle;
        bool pageEnabled;
    };
    const Case cases[] = {
        {kDisk, kGranted, false, true, kContinue, true, {}, kOpenFolder, true},
        {kDisk, kDenied, false, true, kOpenFolder, true, kDiskHint, kOpenFolder, true},
        {kDisk, kUnknown, false, true, kOpenFolder, true, kDiskHint, kOpenFolder, true},
        {kDisk, kUnknown, true, true, kOpenFolder, true, kDiskHint, kOpenFolder, true},
        {kDisk, kDenied, false, false, kContinue, true, kDiskHint, {}, false},
        {kNetwork, kUnknown, false, true, kRequest, true, kNetworkAsk, kRequest, true},
        {kNetwork, kUnknown, true, true, kWaiting, false, kNetworkAsk, kWaiting, false},
        {kNetwork, kUnknown, false, false, kRequest, true, kNetworkAsk, kRequest, true},
        // Asked without an answer: asking again is what both offer.
        {kNetwork, kUnverified, false, true, kRequest, true, kNetworkUnreachable, kRequest, true},
        {kNetwork, kUnverified, true, true, kWaiting, false, kNetworkUnreachable, kWaiting, false},
        {kNetwork, kDenied, false, true, kOpenNetwork, true, kNetworkDenied, kOpenNetwork, true},
        {kNetwork, kDenied, false, false, kContinue, true, kNetworkDenied, {}, false},
        {kNetwork, kDenied, true, true, kWaiting, false, kNetworkDenied, kOpenNetwork, true},
        {kNetwork, kGranted, false, true, kContinue, true, {}, kOpenNetwork, true},
        {kNetwork, kGranted, true, true, kWaiting, false, {}, kOpenNetwork, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << rawValue(c.item).toStdString() << " " << rawValue(c.status).toStdString()
                                        << " requesting " << c.requesting << " canOpen " << c.canOpen);
        defaults().remove(PermissionsModel::localNetworkResultKey);
        PermissionsModel &permissions =
            c.item == kDisk ? makeModel(c.status, kUnknown) : makeModel(kGranted, c.status);
        if (!c.canOpen)
            backend().cannotOpen << c.item;
        if (c.requesting)
            permissions.requestLocalNetwork();
        ASSERT_EQ(permissions.isRequestingLocalNetwork(), c.requesting);
        {
            OnboardingView sheet(permissions, std::nullopt, {});
            if (c.item == kNetwork)
                sheet.flow().advance();
            auto *step = qobject_cast<OnboardingPermissionStep *>(sheet.currentStep());
            ASSERT_NE(step, nullptr);
            EXPECT_EQ(step->item(), c.item);
            EXPECT_EQ(sheet.primaryButton().text(), c.sheetTitle);
            EXPECT_EQ(sheet.primaryButton().isEnabled(), c.sheetEnabled);
            EXPECT_EQ(sheet.primaryButton().isBusy(), c.sheetTitle == kWaiting);
            EXPECT_EQ(step->hint(), c.hint);

            PermissionsSettingsView page(permissions);
            page.show();
            QPushButton &button = page.actionButton(c.item);
            EXPECT_EQ(button.isVisible(), !c.pageTitle.isEmpty());
            if (!c.pageTitle.isEmpty()) {
                EXPECT_EQ(button.text(), c.pageTitle);
                EXPECT_EQ(button.isEnabled(), c.pageEnabled);
            }
            EXPECT_EQ(page.note(c.item), c.hint);
        }
        // The request ends before its model goes.
        backend().answerAll(kUnknown);
        EXPECT_FALSE(permissions.isRequestingLocalNetwork());
    }
}

} // namespace
