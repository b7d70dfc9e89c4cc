#include "Explorer/ExplorerNames.h"

#include "Shell/ShellQuoting.h"

#include <QChar>

namespace ovix {

namespace {

bool hidden(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

template <class Each>
void forEachScalar(QStringView text, Each each)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        each(c);
    }
}

} // namespace

bool ExplorerNames::hasHiddenCharacters(QStringView text)
{
    bool found = false;
    forEachScalar(text, [&found](char32_t c) { found = found || hidden(c); });
    return found;
}

QString ExplorerNames::shown(QStringView text)
{
    if (!hasHiddenCharacters(text))
        return text.toString();
    QString out = QStringLiteral("$'");
    out.reserve(text.size() + 8);
    forEachScalar(text, [&out](char32_t c) {
        switch (c) {
        case U'\n': out += QStringLiteral("\\n"); return;
        case U'\t': out += QStringLiteral("\\t"); return;
        case U'\r': out += QStringLiteral("\\r"); return;
        case U'\\': out += QStringLiteral("\\\\"); return;
        case U'\'': out += QStringLiteral("\\'"); return;
        default: break;
        }
        if (!hidden(c)) {
            out += QString::fromUcs4(&c, 1);
            return;
        }
        const auto hex = [c](int digits) { return QString::number(uint(c), 16).toUpper().rightJustified(digits, u'0'); };
        if (c < 0x100)
            out += QStringLiteral("\\x") + hex(2);
        else if (c < 0x10000)
            out += QStringLiteral("\\u") + hex(4);
        else
            out += QStringLiteral("\\U") + hex(8);
    });
    out += u'\'';
    return out;
}

QString ExplorerNames::shellQuoted(QStringView path)
{
    if (hasHiddenCharacters(path))
        return ShellQuoting::ansiLiteral(path);
    QString quoted = path.toString();
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

} // namespace ovix
