#include "Engine/Widget/PasteEncoding.h"

namespace ovix::engine {

namespace {

constexpr char kLiteralNext = 0x16; // ^V, the usual VLNEXT

} // namespace

QByteArray preparePaste(const QString &text, BracketedPaste bracketed, const QByteArray &controlBytes)
{
    QByteArray bytes = text.toUtf8();

    // Pasted text must not close the bracket itself: what followed would
    // reach the program as typed input. Removing one can join the bytes
    // around it into another, so repeat until none is left.
    static const QByteArray kBracketEnd("\x1b[201~");
    for (qsizetype at = bytes.indexOf(kBracketEnd); at >= 0; at = bytes.indexOf(kBracketEnd))
        bytes.remove(at, kBracketEnd.size());

    if (bracketed == BracketedPaste::Yes) {
        // The program reads a bracketed paste as text, but the line
        // discipline still acts on its control characters first (a ^C
        // interrupts whatever the brackets say): those are dropped.
        QByteArray out;
        out.reserve(bytes.size());
        for (char byte : std::as_const(bytes)) {
            if (byte == '\t' || byte == '\r' || byte == '\n' || !controlBytes.contains(byte))
                out.append(byte);
        }
        return out;
    }

    bytes.replace("\r\n", "\r");
    bytes.replace('\n', '\r');

    // Unbracketed, the child's line discipline sees the paste as typing: a
    // pasted ^C would interrupt, ^D end the shell, ^Z suspend. Each such byte
    // is quoted with the literal-next character, or dropped when the
    // terminal has none. Tab and carriage return keep their typed meaning.
    const bool canQuote = controlBytes.contains(kLiteralNext);
    QByteArray out;
    out.reserve(bytes.size());
    for (char byte : std::as_const(bytes)) {
        if (byte != '\t' && byte != '\r' && controlBytes.contains(byte)) {
            if (!canQuote)
                continue;
            out.append(kLiteralNext);
        }
        out.append(byte);
    }
    return out;
}

} // namespace ovix::engine
