/*
 * Maps each new-tab placement to the raw text stored under kNewTabPlacementKey, to its Portuguese
 * picker title and to the note under the picker, and reads the stored choice back through
 * storedChoice. The raw texts are what TabSettings writes. A stored text the reader does not
 * recognise yields the default. The explanation puts the two key-binding texts it is given between
 * fixed sentences, so the note names whatever bindings the caller passes in.
 */
#include "Workspace/NewTabPlacement.h"

#include "Workspace/StoredChoice.h"

namespace ovix {

QString rawValue(NewTabPlacement placement)
{
    // Each case returns, so control reaches Q_UNREACHABLE only for a value outside the enum, such
    // as one cast from a bad integer.
    switch (placement) {
    case NewTabPlacement::profileFolder: return QStringLiteral("profileFolder");
    case NewTabPlacement::sameFolder: return QStringLiteral("sameFolder");
    case NewTabPlacement::sameFolderAndServer: return QStringLiteral("sameFolderAndServer");
    }
    Q_UNREACHABLE();
}

QString title(NewTabPlacement placement)
{
    switch (placement) {
    case NewTabPlacement::profileFolder: return QStringLiteral("Na pasta inicial do perfil");
    case NewTabPlacement::sameFolder: return QStringLiteral("Na mesma pasta");
    case NewTabPlacement::sameFolderAndServer: return QStringLiteral("Na mesma pasta e no mesmo servidor");
    }
    Q_UNREACHABLE();
}

// The two shared sentences are built once. The profileFolder note uses only the connection
// sentence, and the other two cases also append the toolbar sentence.
QString explanation(NewTabPlacement placement, const QString &newTabKeys, const QString &duplicateTabKeys)
{
    const QString ownConnection = QStringLiteral("Cada aba SSH tem a própria conexão: fechar uma não derruba a outra.");
    const QString toolbarProfiles =
        QStringLiteral("Os perfis do botão Nova aba, na barra de ferramentas, abrem na pasta inicial.");
    switch (placement) {
    case NewTabPlacement::profileFolder:
        return newTabKeys + QStringLiteral(" abre o perfil da aba selecionada na pasta inicial dele. Duplicar aba (")
            + duplicateTabKeys + QStringLiteral(") abre na mesma pasta e no mesmo servidor. ") + ownConnection;
    case NewTabPlacement::sameFolder:
        // With the default keys, this note begins "Ctrl+Shift+T abre na pasta da aba selecionada".
        return newTabKeys
            + QStringLiteral(" abre na pasta da aba selecionada: numa aba de perfil SSH, na mesma pasta do servidor "
                             "(com o shell de lá integrado); depois de um ssh digitado, na pasta do computador de "
                             "onde ele saiu. Duplicar aba (")
            + duplicateTabKeys + QStringLiteral(") também refaz o ssh. ") + ownConnection + u' ' + toolbarProfiles;
    case NewTabPlacement::sameFolderAndServer:
        return newTabKeys + QStringLiteral(" abre como Duplicar aba (") + duplicateTabKeys
            + QStringLiteral("), mas no fim da barra e sem a cor: na mesma pasta e, se a aba estiver num ssh, no "
                             "mesmo servidor e na mesma pasta remota (com o shell de lá integrado). ")
            + ownConnection + u' ' + toolbarProfiles;
    }
    Q_UNREACHABLE();
}

NewTabPlacement currentNewTabPlacement(const UserDefaults &defaults)
{
    // An absent, non-text or unrecognised stored value yields profileFolder, and the stored value
    // is not rewritten.
    return storedChoice(defaults, kNewTabPlacementKey, kDefaultNewTabPlacement);
}

} // namespace ovix
