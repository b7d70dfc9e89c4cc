/*
 * Gives each LastTabClosePolicy its stored spelling, its settings title and its explanation, and
 * reads the current choice from user defaults through storedChoice.
 */
#include "Workspace/LastTabClosePolicy.h"

#include "Workspace/StoredChoice.h"

namespace ovix {

QString rawValue(LastTabClosePolicy policy)
{
    switch (policy) {
    case LastTabClosePolicy::closeWindow: return QStringLiteral("closeWindow");
    case LastTabClosePolicy::newTab: return QStringLiteral("newTab");
    }
    // Every case of the two-case switch returns, so the end of the function is marked as
    // unreachable.
    Q_UNREACHABLE();
}

QString title(LastTabClosePolicy policy)
{
    switch (policy) {
    case LastTabClosePolicy::closeWindow: return QStringLiteral("Fechar a janela");
    case LastTabClosePolicy::newTab: return QStringLiteral("Abrir uma aba nova");
    }
    Q_UNREACHABLE();
}

QString explanation(LastTabClosePolicy policy)
{
    switch (policy) {
    // Without a window no menu is left to open another one: a new launch
    // reaches the running application instead.
    case LastTabClosePolicy::closeWindow:
        return QStringLiteral("Fechar a última aba fecha a janela. Se for a última janela, o OVIX continua aberto "
                              "e abri-lo de novo pelo lançador de aplicativos abre outra.");
    case LastTabClosePolicy::newTab:
        return QStringLiteral("Fechar a última aba abre uma aba nova na mesma janela, com o mesmo perfil.");
    }
    Q_UNREACHABLE();
}

LastTabClosePolicy currentLastTabClosePolicy(const UserDefaults &defaults)
{
    // The key and kDefaultLastTabClosePolicy both go to storedChoice, which produces the policy
    // returned here.
    return storedChoice(defaults, kLastTabClosePolicyKey, kDefaultLastTabClosePolicy);
}

} // namespace ovix
