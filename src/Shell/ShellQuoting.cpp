#include "Shell/ShellQuoting.h"

#include "Support/RawText.h"


namespace ovix {

QString ShellQuoting::ansiLiteral(QStringView text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    // The real bytes: a name that is not UTF-8 must reach the shell as it is.
    const QByteArray bytes = rawtext::encode(text);
    QByteArray out;
    out.reserve(bytes.size() + 3);
    out.append("$'");
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '\t': out.append("\\t"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        // As \x27, not \': a POSIX sh without $'...' then still reads a
        // balanced quote and prints the fallback sentence of the activation line.
        case '\'': out.append("\\x27"); break;
        case '\\': out.append("\\\\"); break;
        default:
            if (byte < 0x20 || byte > 0x7E) {
                out.append("\\x");
                out.append(kHex[byte >> 4]);
                out.append(kHex[byte & 0x0F]);
            } else {
                out.append(c);
            }
        }
    }
    out.append('\'');
    return QString::fromLatin1(out);
}

} // namespace ovix
