#pragma once

#include "Assistant/AssistantContextBuilder.h"
#include "Assistant/AssistantContextMode.h"
#include "Models/AssistantContextKind.h"
#include "Models/AssistantProvider.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace ovix {

// What the context chips and the consent sheet say, apart from their
// widgets, so each wording can be checked alone.
namespace AssistantContextTexts {

// The row's identity: the chips' kinds in order and the session's blocks
// revision ("commands,directory,host#12"). A change resets the previews.
QString rowKey(const std::vector<AssistantContextChip> &chips, std::uint64_t blocksRevision);

// The text of a chip's preview button after the last preview `read`
// (none before any): title, or title · size; "truncado"; the secrets.
struct ChipLabel {
    QString title;
    bool truncated = false;
    QString secrets; // empty when none were masked
    friend bool operator==(const ChipLabel &, const ChipLabel &) = default;
};
ChipLabel chipLabel(const AssistantContextChip &chip, const AssistantContextBuild *read);

QString previewToolTip();
QString previewAccessibleName(const AssistantContextChip &chip);
QString previewAccessibleHint();
QString removeToolTip(const QString &title);
QString removeAccessibleName(const QString &title);

// What the preview of `kind` shows in its text box.
QString previewText(const AssistantContextBuild &read, AssistantContextKind kind);
QString secretsNotHiddenWarning();

// The consent sheet's explanation, naming where the text goes.
QString consentExplanation(AssistantProvider provider);

struct ConsentRow {
    QString symbol;
    QString text;
    bool warning = false; // tinted `warning`, else `textSecondary`
    friend bool operator==(const ConsentRow &, const ConsentRow &) = default;
};
std::vector<ConsentRow> consentRows(AssistantContextMode mode, bool redactsSecrets);

} // namespace AssistantContextTexts

} // namespace ovix
