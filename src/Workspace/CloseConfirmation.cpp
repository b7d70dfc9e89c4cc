/*
 * Builds the two close confirmations, each pairing a fixed headline and confirm-button title with
 * the explanation the caller passes in.
 */
#include "Workspace/CloseConfirmation.h"

namespace ovix {

CloseConfirmation CloseConfirmation::closingWindow(const QString &message)
{
    return {QStringLiteral("Fechar janela?"), message, QStringLiteral("Fechar janela")};
}

CloseConfirmation CloseConfirmation::quitting(const QString &message)
{
    return {QStringLiteral("Encerrar as sessões do OVIX?"), message, QStringLiteral("Encerrar")};
}

} // namespace ovix
