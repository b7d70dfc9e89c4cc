#include "Explorer/ExplorerEntry.h"

namespace ovix {

QString description(ExplorerError error)
{
    switch (error) {
    case ExplorerError::unsupported:
        return QStringLiteral("A prévia aceita arquivos de texto UTF-8. Use Abrir no app padrão para outros formatos.");
    case ExplorerError::tooLarge:
        return QStringLiteral("A prévia é limitada a arquivos de até 1 MB. Abra este arquivo no app padrão.");
    }
    return {};
}

QString PreviewFailure::description() const
{
    if (const auto *refusal = std::get_if<ExplorerError>(&reason))
        return ovix::description(*refusal);
    return std::get<ChainedError>(reason).description();
}

} // namespace ovix
