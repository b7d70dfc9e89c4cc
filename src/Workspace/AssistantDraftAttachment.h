#pragma once

#include <QString>

// How a local file attached to an assistant draft sits in the draft's text,
// and how its contents are taken out again before the draft is saved. Pure
// text functions, usable on any thread.
//
// A block is an empty line, the header "Arquivo local: <name>", a fence of
// backticks longer than any run of backticks in the content (at least 3),
// the content, and the same fence again, each line ended by a line feed.
namespace ovix::AssistantDraftAttachment {

inline constexpr QStringView kHeaderPrefix = u"Arquivo local: ";
inline constexpr QStringView kPlaceholder = u"(conteúdo não salvo no rascunho; anexe de novo)";

// The block to append to a draft. Line breaks in `name` become spaces: the
// header must stay one line, or the saved draft would keep the contents.
QString block(const QString &name, const QString &content);

// `draft` with each block's fence, content and closing fence replaced by the
// placeholder line; a block without its closing fence loses everything after
// its header. The header lines stay, so the user sees what to attach again.
QString redactingContents(const QString &draft);

} // namespace ovix::AssistantDraftAttachment
