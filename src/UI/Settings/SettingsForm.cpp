#include "UI/Settings/SettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

namespace ovix {

QLabel *settingsNote(QLabel *label)
{
    QFont font = label->font();
    font.setPixelSize(kSettingsNotePixels);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLabel *settingsNote(const QString &text, QWidget *parent)
{
    return settingsNote(new QLabel(text, parent));
}

SettingsSection::SettingsSection(const QString &header, QWidget *parent)
    : QGroupBox(header, parent)
    , m_rows(new QFormLayout(this))
{
    m_rows->setRowWrapPolicy(QFormLayout::DontWrapRows);
    m_rows->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    m_rows->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QCheckBox *SettingsSection::addToggle(const QString &title)
{
    auto *toggle = new QCheckBox(title, this);
    m_rows->addRow(toggle);
    return toggle;
}

QComboBox *SettingsSection::addPicker(const QString &title)
{
    auto *label = new QLabel(title, this);
    label->setTextFormat(Qt::PlainText);
    auto *picker = new QComboBox(this);
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    picker->setAccessibleName(title);
    label->setBuddy(picker);
    m_rows->addRow(label, picker);
    return picker;
}

QLabel *SettingsSection::addNote(const QString &text)
{
    QLabel *note = settingsNote(text, this);
    m_rows->addRow(note);
    return note;
}

void SettingsSection::addRow(QWidget *row)
{
    m_rows->addRow(row);
}

void SettingsSection::setRowVisible(QWidget *row, bool visible)
{
    m_rows->setRowVisible(row, visible);
}

bool SettingsSection::isRowVisible(QWidget *row) const
{
    return m_rows->isRowVisible(row);
}

SettingsForm::SettingsForm(QWidget *parent)
    : QWidget(parent)
    , m_sections(new QVBoxLayout(this))
{
    QFont base = font();
    base.setPixelSize(kSettingsFontPixels);
    setFont(base);
    m_sections->setSpacing(12);
    m_sections->addStretch(1);
}

SettingsSection *SettingsForm::addSection(const QString &header)
{
    auto *section = new SettingsSection(header, this);
    // Above the closing stretch, so the sections stay at the top.
    m_sections->insertWidget(m_sections->count() - 1, section);
    return section;
}

SettingsLinkButton::SettingsLinkButton(const QString &title, QWidget *parent)
    : QPushButton(title, parent)
{
    setAutoDefault(false);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SettingsLinkButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 4, metrics.height() + 2};
}

void SettingsLinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QFont shown = font();
    shown.setUnderline(underMouse() && isEnabled());
    painter.setFont(shown);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    painter.setPen(palette().color(group, isEnabled() ? QPalette::Link : QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

bool SettingsLinkButton::event(QEvent *event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QPushButton::event(event);
}

} // namespace ovix
