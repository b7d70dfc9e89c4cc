#pragma once

#include "Assistant/AssistantContextBuilder.h"
#include "Theme/ThemeTokens.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLabel;

namespace ovix {

class AssistantSymbolView;
class ElidedLabel;

// A flat button that paints one assistant symbol centred in its frame.
// It never takes the keyboard: the input bar keeps it.
class AssistantSymbolButton final : public QAbstractButton
{
    Q_OBJECT

public:
    AssistantSymbolButton(const QString &symbol, qreal side, bool bold, QSize frame, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QSize sizeHint() const override { return m_frame; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    qreal m_side;
    bool m_bold;
    QSize m_frame;
    QColor m_color;
};

// A flat button whose face is the row of widgets laid out in it; they let
// the pointer through, so the whole rectangle clicks.
class AssistantContentButton final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit AssistantContentButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One context chip: a capsule holding the preview button (symbol, title or
// title and size, the truncation mark, the masked secrets, the detail) and
// the remove button. Main thread.
class AssistantContextChipView final : public QWidget
{
    Q_OBJECT

public:
    explicit AssistantContextChipView(const AssistantContextChip &chip, QWidget *parent = nullptr);

    const AssistantContextChip &chip() const { return m_chip; }
    // Shows `chip` with what the last preview `read` says of its kind.
    void display(const AssistantContextChip &chip, const AssistantContextBuild *read, const ThemeTokens &tokens);

    QAbstractButton *previewButton() const { return m_preview; }
    QAbstractButton *removeButton() const { return m_remove; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *truncatedLabel() const { return m_truncated; }
    QLabel *secretsLabel() const { return m_secrets; }
    ElidedLabel *detailLabel() const { return m_detail; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AssistantContextChip m_chip;
    QColor m_fill;
    AssistantContentButton *m_preview;
    AssistantSymbolView *m_symbol;
    QLabel *m_title;
    QLabel *m_truncated;
    QWidget *m_secretsBox;
    AssistantSymbolView *m_secretsSymbol;
    QLabel *m_secrets;
    ElidedLabel *m_detail;
    AssistantSymbolButton *m_remove;
};

} // namespace ovix
