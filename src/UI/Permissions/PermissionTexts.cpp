/*
 * Turns a permission item, its status, whether a local-network request runs and whether the system
 * can open anything for it into the hint, failure texts and button states both permission views
 * show. Each function depends only on its arguments.
 */
#include "UI/Permissions/PermissionTexts.h"

namespace ovix {

QString permissionHint(PermissionItem item, PermissionStatus status)
{
    if (status == PermissionStatus::granted)
        return {};
    // Every non-granted status of full disk access gets this one hint; the branches below serve
    // every other item.
    if (item == PermissionItem::fullDiskAccess)
        return QStringLiteral("Libere a leitura dessas pastas para o seu usuário em Propriedades › Permissões, no "
                              "gerenciador de arquivos.");
    if (status == PermissionStatus::unknown)
        return QStringLiteral("O OVIX testa uma vez se alcança a rede local.");
    if (status == PermissionStatus::unverified)
        return QStringLiteral("O OVIX não conseguiu alcançar a rede local: o computador parece estar sem conexão de "
                              "rede. Confira a conexão e tente de novo.");
    // Denied, the one status not handled above, ends here.
    return QStringLiteral("O firewall do sistema bloqueou a rede local. Confira as Configurações do sistema.");
}

QString waitingForAnswerText()
{
    return QStringLiteral("Aguardando sua resposta…");
}

QString openFailureText(PermissionItem item, bool nothingTook)
{
    if (item == PermissionItem::fullDiskAccess)
        return nothingTook ? QStringLiteral("Não foi possível abrir a pasta: nenhum gerenciador de arquivos desta "
                                            "sessão respondeu.")
                           : QStringLiteral("Não foi possível abrir a pasta: o gerenciador de arquivos informou uma "
                                            "falha.");
    return nothingTook ? QStringLiteral("Não foi possível abrir as configurações de rede do sistema.")
                       : QStringLiteral("Não foi possível abrir as configurações de rede do sistema: o programa "
                                        "informou uma falha.");
}

PermissionButton onboardingPrimaryButton(PermissionItem item, PermissionStatus status, bool requesting,
                                         bool canOpenSystemSettings)
{
    // The action comes from primary() and may be overridden below.
    PermissionButton button;
    button.action = primary(item, status);
    // Only the local-network request has anything to wait for.
    if (requesting && item == PermissionItem::localNetwork) {
        button.title = waitingForAnswerText();
        button.enabled = false;
        button.busy = true;
        return button;
    }
    // For example, a denied item whose primary action is the opener, when nothing can open,
    // becomes continue_; the title is computed afterwards so it matches.
    if (button.action == PermissionAction::openSystemSettings && !canOpenSystemSettings)
        button.action = PermissionAction::continue_;
    button.title = title(button.action, item);
    return button;
}

PermissionButton settingsActionButton(PermissionItem item, PermissionStatus status, bool requesting,
                                      bool canOpenSystemSettings)
{
    PermissionButton button;
    // Unknown or unverified local network gets the request, disabled while one runs; granted or
    // denied, and every other item, gets the opener, which stays enabled but is hidden when
    // nothing can open.
    if (item == PermissionItem::localNetwork
        && (status == PermissionStatus::unknown || status == PermissionStatus::unverified)) {
        button.action = PermissionAction::requestLocalNetwork;
        button.title = requesting ? waitingForAnswerText() : title(button.action, item);
        button.enabled = !requesting;
        return button;
    }
    button.action = PermissionAction::openSystemSettings;
    button.title = title(button.action, item);
    button.visible = canOpenSystemSettings;
    return button;
}

} // namespace ovix
