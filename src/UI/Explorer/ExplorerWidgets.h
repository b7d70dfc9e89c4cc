#pragma once

#include "Platform/TextSize.h"
#include "UI/Assistant/AssistantSymbols.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QWidget>

// Small pieces the explorer's views share.
namespace ovix::ExplorerWidgets {

// The size of notes and secondary texts.
inline constexpr int kNotePixels = 12;

inline void setPixels(QWidget *widget, int pixels, QFont::Weight weight = QFont::Normal)
{
    widget->setFont(TextSize::sized(widget->font(), pixels, weight));
}

inline QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// A tool button's symbol that looks disabled in every theme: the style's
// own disabled form greys the pixmap, which on a dark theme leaves a light
// symbol as light as before.
inline QIcon buttonIcon(const QString &symbol, const QColor &color, const QColor &secondary, int side)
{
    QIcon icon = assistantSymbolIcon(symbol, color, side);
    QColor disabled = secondary;
    disabled.setAlphaF(0.4f);
    const QIcon dim = assistantSymbolIcon(symbol, disabled, side);
    for (const QSize &size : dim.availableSizes())
        icon.addPixmap(dim.pixmap(size), QIcon::Disabled);
    if (dim.availableSizes().isEmpty())
        icon.addPixmap(dim.pixmap(side, side), QIcon::Disabled);
    return icon;
}

} // namespace ovix::ExplorerWidgets
