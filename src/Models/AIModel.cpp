/*
 * Builds a model entry whose display name falls back to its identifier when none is given.
 */
#include "Models/AIModel.h"

#include <utility>

namespace ovix {

AIModel::AIModel(QString modelId, std::optional<QString> displayName, bool acceptsImages)
    : id(std::move(modelId))
    , name(displayName ? std::move(*displayName) : id)
    , supportsImages(acceptsImages)
{
}

} // namespace ovix
