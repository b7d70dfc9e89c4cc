#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <array>
#include <vector>

namespace ovix {

// The code of a card: lines that never wrap, each measured once when it
// arrives and painted only where it shows, so a block of many thousands of
// lines costs what is on screen. Text added at the end costs its own
// length. Controls and bidirectional marks show as visible stand-ins and
// never act. Mouse and keyboard select whole characters; Ctrl+C copies the
// selection as shown. Main thread.
class AssistantCodeText final : public QWidget
{
    Q_OBJECT

public:
    explicit AssistantCodeText(QWidget *parent = nullptr);

    // The text as it arrived.
    const QString &text() const { return m_text; }
    // Shows `text`: the lines before the first one that differs from the
    // text shown stay as they are, so a block that grew or lost a few
    // characters at its end costs only what changed.
    void setText(const QString &text);
    // Adds `more` at the end of the text.
    void append(QStringView more);
    // The lines as shown, for tests.
    qsizetype lineCount() const { return qsizetype(m_lines.size()); }
    const QString &shownLine(qsizetype index) const { return m_lines[std::size_t(index)]; }
    void setTextColor(const QColor &color);

    QString selectedText() const;
    void selectAll();
    bool hasSelection() const { return m_anchor != m_cursor; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Place {
        qsizetype line = 0;
        qsizetype column = 0;
        friend auto operator<=>(const Place &, const Place &) = default;
    };

    // Splits `more` into the last line and new ones; measures only those.
    void addShown(QStringView more);
    void measureAll();
    qreal measure(const QString &line) const;
    qreal advanceOf(QStringView text) const;
    void grow();
    void takeFont();
    qreal advanceTo(qsizetype line, qsizetype column) const;
    Place placeAt(const QPoint &point) const;
    void copySelection() const;

    QString m_text;
    std::vector<QString> m_lines{QString()};
    std::vector<qreal> m_widths{0};
    std::vector<qsizetype> m_starts{0}; // where each line begins in the text
    mutable std::array<qreal, 0x300> m_advances{}; // of the characters before the combining marks, 0 until measured
    qreal m_widest = 0;
    bool m_pendingReturn = false; // a carriage return that may pair with the next line feed
    QColor m_color;
    qreal m_step = 1;       // line height
    qreal m_charWidth = 1;  // of a fixed-pitch font
    bool m_fixedPitch = false;
    Place m_anchor;
    Place m_cursor;
};

} // namespace ovix
