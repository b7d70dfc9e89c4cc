/*
 * Builds the Portuguese texts shown when a preview gives no text. The texts for refusals point to
 * the default app only when its button is shown. Failures to read the file use the text of the
 * system error.
 */
#include "Explorer/ExplorerEntry.h"

namespace ovix {

QString description(ExplorerError error, DefaultAppButton button)
{
    const bool offered = button == DefaultAppButton::shown;
    switch (error) {
    case ExplorerError::unsupported:
        return offered ? QStringLiteral("A prévia aceita arquivos de texto UTF-8. Use Abrir no app padrão para outros formatos.")
                       : QStringLiteral("A prévia aceita arquivos de texto UTF-8.");
    case ExplorerError::tooLarge:
        return offered ? QStringLiteral("A prévia é limitada a arquivos de até 1 MB. Abra este arquivo no app padrão.")
                       : QStringLiteral("A prévia é limitada a arquivos de até 1 MB.");
    }
    // Reached only for a value outside the listed cases; it gives an empty text.
    return {};
}

QString PreviewFailure::description(DefaultAppButton button) const
{
    // A refusal gets the texts above; otherwise the variant holds a `ChainedError`.
    if (const auto *refusal = std::get_if<ExplorerError>(&reason))
        return ovix::description(*refusal, button);
    return std::get<ChainedError>(reason).description();
}

} // namespace ovix
