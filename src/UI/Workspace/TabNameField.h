#pragma once

#include "Theme/ThemeTokens.h"

#include <QLineEdit>
#include <QString>

#include <optional>

namespace ovix {

// The in-place editor of a tab's title. It ends exactly once, by Return,
// Esc, losing the keyboard focus or leaving the screen, whichever comes
// first, and reports how through `ended`. Typed or pasted text is cut to the
// title limit as it arrives. Main thread only.
class TabNameField final : public QLineEdit
{
    Q_OBJECT

public:
    struct Ending {
        std::optional<QString> newName; // none: keep the current title
        bool returnsKeyboard = false;   // give the keyboard back to the tab
        friend bool operator==(const Ending &, const Ending &) = default;
    };

    static constexpr int kHorizontalPadding = 4;

    // `width`: the text's width; the padding comes on top.
    TabNameField(const QString &original, qreal fontSize, int width, const ThemeTokens &tokens,
                 QWidget *parent = nullptr);

    const QString &original() const { return m_original; }
    bool hasEnded() const { return m_ended; }

    // The one way out: nothing after the first call.
    void finish(bool returnsKeyboard);
    // Esc: the edit is dropped and the keyboard goes back to the tab.
    void cancel();

signals:
    void ended(const ovix::TabNameField::Ending &ending);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void limit();
    void end(const Ending &ending);

    QString m_original;
    ThemeTokens m_tokens;
    bool m_ended = false;
};

} // namespace ovix
