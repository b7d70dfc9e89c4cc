#pragma once

#include "Support/DelayedTask.h"
#include "Terminal/CursorPreferences.h"

#include <QColor>
#include <QWidget>

namespace ovix {

// A live sample of the terminal caret: the prompt "~/projeto $ " in the
// fixed-width font with the caret after it, blinking at the chosen rate on
// the injectable clock. It blinks whatever the motion setting: it shows
// what the terminals do. One element to screen readers, named after the
// shape and the rate. Main thread.
class CursorPreview final : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kCellWidth = 9;
    static constexpr qreal kCellHeight = 18;
    static constexpr int kTextPixels = 15;
    static inline const QString kSample = QStringLiteral("~/projeto $ ");

    explicit CursorPreview(QWidget *parent = nullptr);

    // A new rate starts again with the caret shown; a new shape alone keeps
    // the running phase.
    void setPreference(const CursorPreference &preference);
    const CursorPreference &preference() const { return m_preference; }
    void setColors(const QColor &caret, const QColor &text, const QColor &background);

    // The blink phase: the caret is drawn while true.
    bool caretVisible() const { return m_visible; }
    // Where the caret's cell is drawn, in the preview's coordinates.
    QRectF caretRect() const;

    static QString accessibleLabel(const CursorPreference &preference);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QFont sampleFont() const;
    // The blink task: (re)started when shown or when the rate changes.
    void startBlinking();
    void scheduleFlip();

    CursorPreference m_preference;
    QColor m_caret = Qt::black;
    QColor m_text = Qt::black;
    QColor m_background = Qt::white;
    bool m_visible = true;
    DelayedTask m_blink{this};
};

} // namespace ovix
