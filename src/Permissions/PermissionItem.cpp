/*
 * Maps the three permission enums to the text and values the views and preferences use: raw
 * values, titles, reasons, symbol names, status labels and the action of each primary button.
 * Every function is a switch over all enumerators of its enum, so each case returns directly. The
 * trailing return after each switch is reached only for a value outside the enumerators, such as
 * one made by casting an out-of-range byte. Labels and button titles take the item as well,
 * because the same status or action reads differently per permission.
 */
#include "Permissions/PermissionItem.h"

namespace ovix {

// The model stores rawValue(PermissionStatus) in the preferences and reads it back by name, and
// id() returns this same text, so these strings must stay the same across runs.
QString rawValue(PermissionItem item)
{
    switch (item) {
    case PermissionItem::fullDiskAccess:
        return QStringLiteral("fullDiskAccess");
    case PermissionItem::localNetwork:
        return QStringLiteral("localNetwork");
    }
    // Only for a value that is none of the enumerators; callers then get an empty string.
    return {};
}

QString title(PermissionItem item)
{
    switch (item) {
    case PermissionItem::fullDiskAccess:
        return QStringLiteral("Acesso total ao disco");
    case PermissionItem::localNetwork:
        return QStringLiteral("Rede local");
    }
    return {};
}

QString reason(PermissionItem item)
{
    switch (item) {
    case PermissionItem::fullDiskAccess:
        return QStringLiteral("Para listar e abrir seus projetos em qualquer pasta, inclusive Mesa, Documentos e "
                              "Downloads, sem o sistema perguntar pasta por pasta.");
    case PermissionItem::localNetwork:
        return QStringLiteral("Para conectar por SSH a servidores e outros computadores da sua rede.");
    }
    return {};
}

QString symbolName(PermissionItem item)
{
    switch (item) {
    case PermissionItem::fullDiskAccess:
        return QStringLiteral("lock.shield");
    case PermissionItem::localNetwork:
        return QStringLiteral("network");
    }
    return {};
}

QString rawValue(PermissionStatus status)
{
    switch (status) {
    case PermissionStatus::granted:
        return QStringLiteral("granted");
    case PermissionStatus::denied:
        return QStringLiteral("denied");
    case PermissionStatus::unknown:
        return QStringLiteral("unknown");
    case PermissionStatus::unverified:
        return QStringLiteral("unverified");
    }
    return {};
}

QString label(PermissionStatus status, PermissionItem item)
{
    switch (status) {
    case PermissionStatus::granted:
        return QStringLiteral("Permitido");
    case PermissionStatus::denied:
        return QStringLiteral("Não permitido");
    case PermissionStatus::unknown:
        // For the local network, `unknown` means never requested, because a request records
        // `unverified` when it learns nothing. For Full Disk Access it means the folder listings
        // neither succeeded nor were refused, which reads the same as `unverified`.
        return item == PermissionItem::localNetwork ? QStringLiteral("Ainda não pedido")
                                                    : QStringLiteral("Não foi possível verificar");
    case PermissionStatus::unverified:
        return QStringLiteral("Não foi possível verificar");
    }
    return {};
}

QString symbolName(PermissionStatus status)
{
    switch (status) {
    case PermissionStatus::granted:
        return QStringLiteral("checkmark.circle.fill");
    case PermissionStatus::denied:
        return QStringLiteral("exclamationmark.circle.fill");
    case PermissionStatus::unknown:
        return QStringLiteral("circle.dashed");
    case PermissionStatus::unverified:
        return QStringLiteral("network.slash");
    }
    return {};
}

// Example: (localNetwork, unverified) gives requestLocalNetwork, since a new probe can still
// answer. (fullDiskAccess, unknown) gives openSystemSettings, since that permission has no request
// of its own. Denied sends either item to the settings.
PermissionAction primary(PermissionItem item, PermissionStatus status)
{
    switch (status) {
    case PermissionStatus::granted:
        return PermissionAction::continue_;
    case PermissionStatus::denied:
        return PermissionAction::openSystemSettings;
    case PermissionStatus::unknown:
    case PermissionStatus::unverified:
        // Asking again is the way to learn more about the local network.
        return item == PermissionItem::localNetwork ? PermissionAction::requestLocalNetwork
                                                    : PermissionAction::openSystemSettings;
    }
    // Fallback for a status outside the enumerators; the button then does nothing.
    return PermissionAction::continue_;
}

QString title(PermissionAction action, PermissionItem item)
{
    switch (action) {
    case PermissionAction::openSystemSettings:
        // The backend opens a folder in the file manager for Full Disk Access and a network
        // settings program for the local network, so the title names the place that really opens.
        return item == PermissionItem::fullDiskAccess ? QStringLiteral("Abrir no gerenciador de arquivos")
                                                      : QStringLiteral("Abrir Configurações do sistema");
    case PermissionAction::requestLocalNetwork:
        return QStringLiteral("Permitir rede local");
    case PermissionAction::continue_:
        return QStringLiteral("Continuar");
    }
    return {};
}

} // namespace ovix
