#pragma once

#include "Platform/TextSize.h"

#include <QFont>
#include <QFrame>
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

} // namespace ovix::ExplorerWidgets
