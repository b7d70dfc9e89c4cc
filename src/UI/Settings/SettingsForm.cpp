/*
 * Builds the settings panes: shared styling for notes and errors, a marker for search fields, an
 * error line, titled sections and the form that stacks them. A form adds each section above a
 * closing stretch, and each section records the labels of its fields and pickers. On show, layout,
 * font and style events the form reads those labels across all its direct-child sections and gives
 * them one minimum width, so every field starts in the same column. The link button paints itself
 * and repaints on hover to move its underline.
 */
#include "UI/Settings/SettingsForm.h"

#include "UI/Assistant/AssistantSymbols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

#include <algorithm>

namespace ovix {

QLabel *settingsNote(QLabel *label)
{
    QFont font = label->font();
    font.setPixelSize(kSettingsNotePixels);
    label->setFont(font);
    // The placeholder-text role gives the secondary colour; plain text keeps markup in the note
    // from being interpreted.
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLabel *settingsNote(const QString &text, QWidget *parent)
{
    return settingsNote(new QLabel(text, parent));
}

QLabel *settingsError(QLabel *label)
{
    QFont font = label->font();
    font.setPixelSize(kSettingsNotePixels);
    label->setFont(font);
    // The themed palettes carry the theme's red in this role.
    label->setForegroundRole(QPalette::BrightText);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Selectable by mouse and keyboard, so the user can copy an error's text.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

namespace {
// A dynamic property rather than a subclass, so any line edit can be marked after it is made.
constexpr char kSearchFieldProperty[] = "ovixSettingsSearchField";
}

QLineEdit *markSettingsSearchField(QLineEdit *field)
{
    field->setProperty(kSearchFieldProperty, true);
    return field;
}

bool isSettingsSearchField(const QWidget *widget)
{
    // Both checks must hold: a marked widget that is not a line edit, or a line edit without the
    // property, is not a search field; a null widget fails the cast and gives false.
    return qobject_cast<const QLineEdit *>(widget) && widget->property(kSearchFieldProperty).toBool();
}

SettingsErrorLine::SettingsErrorLine(QWidget *parent)
    : QWidget(parent)
    , m_symbol(new AssistantSymbolView(QStringLiteral("exclamationmark.triangle"), kSettingsNotePixels, this))
    , m_label(settingsError(new QLabel(this)))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_symbol, 0, Qt::AlignTop);
    layout->addWidget(m_label, 1);
    // The symbol takes the current palette's red before the line is first shown; the line stays
    // hidden until `setText` brings text.
    paintSymbol();
    setVisible(false);
}

QString SettingsErrorLine::text() const
{
    return m_label->text();
}

void SettingsErrorLine::setText(const QString &text)
{
    m_label->setText(text);
    setVisible(!text.isEmpty());
}

void SettingsErrorLine::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        paintSymbol();
    QWidget::changeEvent(event);
}

void SettingsErrorLine::paintSymbol()
{
    // The symbol keeps its name and size; only the colour is set again from the palette.
    m_symbol->set(m_symbol->name(), kSettingsNotePixels, palette().color(QPalette::BrightText));
}

SettingsSection::SettingsSection(const QString &header, QWidget *parent)
    : QGroupBox(header, parent)
    , m_rows(new QFormLayout(this))
{
    // One row per line and fields at their own size hint, so labels stay on the left and controls
    // do not stretch across the section.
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
    // Recorded for the form's label alignment; toggles, notes and other rows are not, as they span
    // the width.
    m_labels.append(label);
    return picker;
}

QLabel *SettingsSection::addNote(const QString &text)
{
    QLabel *note = settingsNote(text, this);
    m_rows->addRow(note);
    return note;
}

QLabel *SettingsSection::addField(const QString &title, QWidget *field)
{
    auto *label = new QLabel(title, this);
    label->setTextFormat(Qt::PlainText);
    // The title also becomes the field's accessible name, and the buddy lets the label's mnemonic
    // focus the field.
    field->setAccessibleName(title);
    label->setBuddy(field);
    m_rows->addRow(label, field);
    m_labels.append(label);
    return label;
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
    // The stretch stays last; `addSection` inserts in front of it.
    m_sections->addStretch(1);
}

SettingsSection *SettingsForm::addSection(const QString &header)
{
    auto *section = new SettingsSection(header, this);
    // Above the closing stretch, so the sections stay at the top.
    m_sections->insertWidget(m_sections->count() - 1, section);
    return section;
}

bool SettingsForm::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::LayoutRequest:
    case QEvent::FontChange:
    case QEvent::StyleChange:
        // Each of these can change a label's preferred width or the set of labels, so the common
        // width is computed again.
        alignLabels();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void SettingsForm::alignLabels()
{
    // Two passes: the widest preferred width over every label, hidden rows' labels included, then
    // that width as each label's minimum. Example: labels 90 and 120 wide both get a minimum of
    // 120.
    const QList<SettingsSection *> sections = findChildren<SettingsSection *>(Qt::FindDirectChildrenOnly);
    int width = 0;
    for (const SettingsSection *section : sections) {
        for (const QLabel *label : section->labels())
            width = std::max(width, label->sizeHint().width());
    }
    for (const SettingsSection *section : sections) {
        for (QLabel *label : section->labels()) {
            // Setting an equal value would request geometry again for no change; this runs on
            // every layout request.
            if (label->minimumWidth() != width)
                label->setMinimumWidth(width);
        }
    }
}

SettingsLinkButton::SettingsLinkButton(const QString &title, QWidget *parent)
    : QPushButton(title, parent)
{
    setAutoDefault(false);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // Without this attribute the button receives no hover events, and the underline would not
    // follow the pointer.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SettingsLinkButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Only the title plus a 2 px margin in width and 1 px in height, with no button frame.
    return {metrics.horizontalAdvance(text()) + 4, metrics.height() + 2};
}

void SettingsLinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QFont shown = font();
    // The underline shows only while the pointer is over an enabled button; a disabled one is
    // drawn in the button text colour.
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
    // The underline depends on hover, so each enter and leave repaints the button.
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QPushButton::event(event);
}

} // namespace ovix
