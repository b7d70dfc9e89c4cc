/*
 * Holds the Portuguese failure texts of the SFTP client and turns a RemoteFailure into the text to
 * show. Every named constructor here makes a message-kind failure; description returns the carried
 * text for message and launch failures and a fixed text for malformed replies and cancellation.
 */
#include "Explorer/RemoteEntry.h"

namespace ovix {

RemoteFailure RemoteFailure::notConnected()
{
    return message(QStringLiteral("Conecte o perfil SSH primeiro para abrir seus arquivos remotos."));
}

RemoteFailure RemoteFailure::notVersion3()
{
    return message(QStringLiteral("Este servidor não oferece SFTP versão 3."));
}

RemoteFailure RemoteFailure::sessionEnded()
{
    return message(QStringLiteral("A sessão SFTP foi encerrada."));
}

RemoteFailure RemoteFailure::unavailable()
{
    return message(QStringLiteral(
        "SFTP indisponível. Confira se a sessão SSH está conectada e o servidor permite o subsistema SFTP."));
}

RemoteFailure RemoteFailure::timedOut()
{
    return message(QStringLiteral("O servidor SFTP não respondeu em 20 segundos. Tente atualizar."));
}

RemoteFailure RemoteFailure::tooManyEntries()
{
    return message(QStringLiteral("Esta pasta excede o limite de 30 mil itens da prévia."));
}

RemoteFailure RemoteFailure::previewTooLarge()
{
    return message(QStringLiteral("A prévia aceita arquivos de texto de até 1 MB."));
}

RemoteFailure RemoteFailure::previewNotText()
{
    return message(QStringLiteral("A prévia aceita arquivos de texto UTF-8."));
}

RemoteFailure RemoteFailure::status(std::uint32_t code, const QString &text)
{
    // Example: code 2 with the text "No such file" gives "SFTP 2: No such file".
    return message(QStringLiteral("SFTP ") + QString::number(code) + QStringLiteral(": ") + text);
}

QString RemoteFailure::description() const
{
    switch (kind) {
    case Kind::message:
    case Kind::launch:
        return text;
    case Kind::malformed:
        return QStringLiteral("O servidor devolveu uma resposta SFTP inválida.");
    case Kind::cancelled:
        return QStringLiteral("Operação cancelada.");
    }
    // Reached only for a kind outside the enumerators; the carried text is returned.
    return text;
}

} // namespace ovix
