#include "Workspace/SavedTab.h"

#include "Support/Json.h"
#include "Support/RawValue.h"
#include "Support/Uuid.h"

#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <array>

namespace ovix {

namespace {

constexpr qsizetype kSavedTitleMaximumLength = 60;

constexpr std::array<QStringView, 9> kSavedTabColorNames{
    u"red", u"orange", u"yellow", u"green", u"cyan", u"blue", u"purple", u"pink", u"gray",
};

bool isSavedTitleLineBreak(char16_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The rules of a label title: line breaks become spaces, both ends are
// trimmed, at most 60 user-perceived characters are kept.
std::optional<QString> normalizedSavedTitle(QString text)
{
    for (QChar &c : text) {
        if (isSavedTitleLineBreak(c.unicode()))
            c = u' ';
    }
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    for (qsizetype count = 0; count < kSavedTitleMaximumLength; ++count) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0)
            break;
        kept = next;
    }
    return text.left(kept).trimmed();
}

// Never fails: anything but a string, or a blank string, is no title.
std::optional<QString> savedTitle(const QJsonObject &object)
{
    const QJsonValue value = object.value(u"customTitle");
    if (!value.isString())
        return std::nullopt;
    return normalizedSavedTitle(value.toString());
}

// Never fails: anything but one of the colour names is no colour.
std::optional<QString> savedColor(const QJsonObject &object)
{
    const QJsonValue value = object.value(u"color");
    if (!value.isString())
        return std::nullopt;
    const QString name = value.toString();
    for (const QStringView known : kSavedTabColorNames) {
        if (name == known)
            return name;
    }
    return std::nullopt;
}

} // namespace

QJsonObject SavedTab::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), uuidText(id)},
        {QStringLiteral("profileID"), uuidText(profileID)},
        {QStringLiteral("terminalDraft"), terminalDraft},
        {QStringLiteral("assistantDraft"), assistantDraft},
        {QStringLiteral("mode"), rawValueJson(mode)},
        {QStringLiteral("directory"), directory},
    };
    if (customTitle)
        object.insert(QStringLiteral("customTitle"), *customTitle);
    if (color)
        object.insert(QStringLiteral("color"), *color);
    return object;
}

Expected<SavedTab, DecodeError> SavedTab::fromJson(const QJsonValue &value)
{
    auto object = decodeObject(value);
    if (!object)
        return Unexpected(std::move(object).error());
    auto id = requireUuid(*object, u"id");
    if (!id)
        return Unexpected(std::move(id).error());
    auto profileID = requireUuid(*object, u"profileID");
    if (!profileID)
        return Unexpected(std::move(profileID).error());
    auto mode = decodeField(*object, u"mode", decodeRawValue<ComposerMode>);
    if (!mode)
        return Unexpected(std::move(mode).error());
    auto directory = requireString(*object, u"directory");
    if (!directory)
        return Unexpected(std::move(directory).error());
    auto draft = optionalString(*object, u"draft");
    if (!draft)
        return Unexpected(std::move(draft).error());
    auto terminalDraft = optionalString(*object, u"terminalDraft");
    if (!terminalDraft)
        return Unexpected(std::move(terminalDraft).error());
    auto assistantDraft = optionalString(*object, u"assistantDraft");
    if (!assistantDraft)
        return Unexpected(std::move(assistantDraft).error());

    // Older files kept one draft, the one of the tab's mode.
    const auto draftFor = [&](const std::optional<QString> &own, ComposerMode owner) {
        if (own)
            return *own;
        return *mode == owner ? draft->value_or(QString()) : QString();
    };
    return SavedTab{*id,
                    *profileID,
                    draftFor(*terminalDraft, ComposerMode::terminal),
                    draftFor(*assistantDraft, ComposerMode::assistant),
                    *mode,
                    *directory,
                    savedTitle(*object),
                    savedColor(*object)};
}

Profile SavedTab::startProfile(const Profile &profile) const
{
    Profile copy = profile;
    // isDir follows symbolic links and is false for a file or a missing path.
    if (!copy.isRemote() && !directory.isEmpty() && QFileInfo(directory).isDir())
        copy.directory = directory;
    return copy;
}

} // namespace ovix
