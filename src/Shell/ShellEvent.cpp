#include "Shell/ShellEvent.h"

#include "Shell/ShellText.h"
#include "Support/RawText.h"
#include "Support/Uuid.h"

#include <QList>

#include <limits>

namespace ovix {

// Fields after the kind letter:
//   P  b64 folder; b64 host; "zsh" or "bash"; optional prompt number (7 or 8 fields)
//   B  b64 command; b64 folder; b64 host                              (7)
//   D  exit status in decimal                                         (5)
//   F  b64 message for the user                                       (5)
//   S  nothing                                                        (4)

namespace {

// A Base64 field as text: bounded, no NUL. Bytes that are not UTF-8 (a
// folder named in another encoding) are kept as rawtext keeps them: the
// report is sound, and the folder must name the same folder again.
std::optional<QString> textField(QStringView field)
{
    // Cheap bound before decoding: 4 characters carry at most 3 bytes.
    if (field.size() > (ShellEvent::kMaximumFieldBytes / 3 + 1) * 4)
        return std::nullopt;
    for (QChar c : field) {
        if (c.unicode() > 0x7F)
            return std::nullopt;
    }
    const auto bytes = shelltext::decodeBase64Strict(field.toLatin1());
    if (!bytes || bytes->size() > ShellEvent::kMaximumFieldBytes)
        return std::nullopt;
    if (bytes->contains('\0'))
        return std::nullopt;
    return rawtext::decode(*bytes);
}

std::optional<QString> folderField(QStringView field)
{
    auto folder = textField(field);
    if (!folder || !folder->startsWith(u'/'))
        return std::nullopt;
    return folder;
}

std::optional<std::uint64_t> promptNumber(QStringView text)
{
    if (!shelltext::isAsciiDigits(text))
        return std::nullopt;
    std::uint64_t value = 0;
    for (QChar c : text) {
        const std::uint64_t digit = c.unicode() - u'0';
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (value == 0)
        return std::nullopt;
    return value;
}

// A signed 32-bit decimal with an optional leading sign, as the scripts'
// `$?` always is; blanks are not accepted.
std::optional<std::int32_t> int32Field(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    if (!shelltext::isAsciiDigits(text))
        return std::nullopt;
    std::int64_t value = 0;
    for (QChar c : text) {
        value = value * 10 + (c.unicode() - u'0');
        if (value > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return std::int32_t(value);
}

} // namespace

std::optional<ShellEvent> ShellEvent::decode(QStringView payload)
{
    const QList<QStringView> fields = payload.split(u';', Qt::KeepEmptyParts);
    if (fields.size() < 4 || fields[0] != u"777" || fields[1] != u"OVIX")
        return std::nullopt;
    if (!parseUuid(fields[2]))
        return std::nullopt;

    ShellEvent event;
    event.nonce = fields[2].toString();
    const QStringView letter = fields[3];
    const qsizetype count = fields.size();

    if (letter == u"P") {
        if (count != 7 && count != 8)
            return std::nullopt;
        auto directory = folderField(fields[4]);
        auto host = textField(fields[5]);
        if (!directory || !host)
            return std::nullopt;
        if (fields[6] != u"zsh" && fields[6] != u"bash")
            return std::nullopt;
        if (count == 8) {
            event.promptID = promptNumber(fields[7]);
            if (!event.promptID)
                return std::nullopt;
        }
        event.kind = Prompt{*directory, *host, fields[6].toString()};
    } else if (letter == u"B") {
        if (count != 7)
            return std::nullopt;
        auto command = textField(fields[4]);
        auto directory = folderField(fields[5]);
        auto host = textField(fields[6]);
        if (!command || command->isEmpty() || !directory || !host)
            return std::nullopt;
        event.kind = Began{*command, *directory, *host};
    } else if (letter == u"D") {
        if (count != 5)
            return std::nullopt;
        const auto status = int32Field(fields[4]);
        if (!status || *status < 0 || *status > 255)
            return std::nullopt;
        event.kind = Completed{*status};
    } else if (letter == u"F") {
        if (count != 5)
            return std::nullopt;
        auto message = textField(fields[4]);
        if (!message)
            return std::nullopt;
        event.kind = Unsupported{*message};
    } else if (letter == u"S") {
        if (count != 4)
            return std::nullopt;
        event.kind = SecondaryPrompt{};
    } else {
        return std::nullopt;
    }
    return event;
}

} // namespace ovix
