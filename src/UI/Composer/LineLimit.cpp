/*
 * Splits text at line feeds, wraps each paragraph to the given width with QTextLayout and returns
 * at most limit display lines, each without trailing space. When text remains after the last
 * allowed line, that line holds all the rest elided, ending in an ellipsis. With a limit of zero
 * or less the list is empty.
 */
#include "UI/Composer/LineLimit.h"

#include <QFontMetrics>
#include <QTextLayout>

#include <algorithm>

namespace ovix {

namespace {

QString withoutTrailingSpace(QString line)
{
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    line.truncate(end);
    return line;
}

} // namespace

QStringList limitedLines(const QString &text, const QFont &font, int width, int limit)
{
    // A width of zero or less is raised to 1 before wrapping.
    width = std::max(1, width);
    const QFontMetrics metrics(font);
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    QStringList lines;
    for (qsizetype index = 0; index < paragraphs.size() && lines.size() < limit; ++index) {
        const QString &paragraph = paragraphs.at(index);
        const bool moreFollow = index + 1 < paragraphs.size();
        if (paragraph.isEmpty()) {
            // An empty paragraph that lands on the last allowed line with more paragraphs after it
            // becomes a lone ellipsis: "a\n\nb" with limit 2 gives "a" and "…".
            lines << (lines.size() == limit - 1 && moreFollow ? QString(QChar(0x2026)) : QString());
            if (lines.size() == limit)
                return lines;
            continue;
        }
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            const bool lastRoom = lines.size() == limit - 1;
            const QString rest = paragraph.mid(line.textStart());
            // True when this line reaches the end of the paragraph.
            const bool restFits = line.textStart() + line.textLength() >= paragraph.size();
            if (lastRoom && (!restFits || moreFollow)) {
                // The last line takes what is left, cut at its end; an
                // ellipsis even when the cut falls at a line feed.
                QString shown = metrics.elidedText(rest, Qt::ElideRight, width);
                // When the rest fits, elidedText returns it unchanged, as on a paragraph's last
                // line with more paragraphs after it; an ellipsis is then appended and the result
                // elided again so it stays within the width.
                if (!shown.endsWith(QChar(0x2026)))
                    shown = metrics.elidedText(withoutTrailingSpace(rest) + QChar(0x2026), Qt::ElideRight, width);
                lines << shown;
                layout.endLayout();
                return lines;
            }
            lines << withoutTrailingSpace(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
    }
    return lines;
}

} // namespace ovix
