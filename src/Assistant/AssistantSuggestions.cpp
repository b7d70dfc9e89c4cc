#include "Assistant/AssistantSuggestions.h"

namespace ovix {

QStringList AssistantSuggestions::suggestions(const std::optional<Block> &lastBlock)
{
    if (!lastBlock || !lastBlock->isFinished() || !lastBlock->command)
        return {};
    const bool failed = lastBlock->exitStatus().value_or(0) != 0;
    return {failed ? QStringLiteral("Explique o último erro") : QStringLiteral("Explique a saída do último comando"),
            QStringLiteral("O que este comando fez?"), QStringLiteral("Como repetir isso com menos saída?")};
}

} // namespace ovix
