/*
 * Lets a request builder put placeholder strings into a body and swap in stored JSON fragments
 * after the body is serialised. placeholder() numbers the fragments in the order they are added,
 * so a placeholder only means something to the RawJSON that issued it. apply() must run on the
 * serialised body after every placeholder has been registered. It scans the body once, left to
 * right, and replaces only quoted placeholders whose index names a registered fragment.
 */
#include "Models/RawJSON.h"

#include "Support/Uuid.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace ovix {

namespace {

bool isOneJsonObject(const QString &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    return error.error == QJsonParseError::NoError && document.isObject();
}

} // namespace

RawJSON::RawJSON()
    : m_prefix(QStringLiteral("@@ovix-raw-") + uuidText(QUuid::createUuid()) + u'-')
{
}

RawJSON::RawJSON(QString placeholderPrefix)
    : m_prefix(std::move(placeholderPrefix))
{
}

QString RawJSON::placeholder(const QString &json)
{
    const QString index = QString::number(m_fragments.size());
    // The index is read before the append, so the first fragment is 0; the third call returns the
    // prefix followed by "2@@".
    m_fragments.append(isOneJsonObject(json) ? json : QStringLiteral("{}"));
    return m_prefix + index + QStringLiteral("@@");
}

QByteArray RawJSON::apply(const QByteArray &body) const
{
    if (m_fragments.isEmpty())
        return body;
    const QString text = QString::fromUtf8(body);
    const QString opening = u'"' + m_prefix;
    static const QString kClosing = QStringLiteral("@@\"");

    // One pass from left to right, so a fragment's own text is never searched
    // for the placeholders that follow it.
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    while (true) {
        const qsizetype start = text.indexOf(opening, from);
        if (start < 0)
            break;
        qsizetype digitsEnd = start + opening.size();
        // Only ASCII 0-9 count, because isDigit alone also accepts digits from other scripts.
        while (digitsEnd < text.size() && text.at(digitsEnd).isDigit() && text.at(digitsEnd).unicode() < 0x80)
            ++digitsEnd;
        const QStringView digits = QStringView(text).sliced(start + opening.size(), digitsEnd - start - opening.size());
        bool known = false;
        qsizetype index = -1;
        // Indexes are written without leading zeros, so "01" names nothing.
        if (!digits.isEmpty() && (digits.size() == 1 || digits.front() != u'0')
            && QStringView(text).sliced(digitsEnd).startsWith(kClosing)) {
            index = digits.toLongLong(&known);
            known = known && index < m_fragments.size();
        }
        if (!known) {
            // An opening that names no fragment is copied up to and including its quote, and the
            // search resumes one character later, so a placeholder further on is still found.
            out += QStringView(text).sliced(from, start + 1 - from);
            from = start + 1;
            continue;
        }
        out += QStringView(text).sliced(from, start - from);
        out += m_fragments.at(index);
        from = digitsEnd + kClosing.size();
    }
    out += QStringView(text).sliced(from);
    return out.toUtf8();
}

} // namespace ovix
