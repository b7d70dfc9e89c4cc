/*
 * Builds the popup that edits the window label and writes each edit straight into the workspace.
 * The constructor lays out the name field, the colour swatches and one checkable button per title
 * size. The field, the swatches, the size buttons and the remove button each call a workspace
 * setter. sync runs on every windowLabelChanged and brings the swatches and buttons back in line
 * with the stored label. OK or Return calls close, which renames once more and clears the
 * workspace's editing flag.
 */
#include "UI/Workspace/WindowLabelEditor.h"

#include "Platform/TextSize.h"
#include "UI/ThemeScope.h"
#include "UI/Workspace/LabelColorSwatches.h"
#include "Workspace/LabelName.h"
#include "Workspace/Workspace.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace ovix {

namespace {

// A section heading in medium weight, lighter than the bold name heading.
QLabel *editorSectionTitle(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setWeight(QFont::Medium);
    label->setFont(font);
    return label;
}

} // namespace

// The swatches start on the stored colour, and every pick is written to the workspace at once.
WindowLabelEditor::WindowLabelEditor(Workspace &workspace, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_name(new QLineEdit(this)),
      m_swatches(new LabelColorSwatches(
          workspace.windowLabel().color,
          [this](const std::optional<LabelColor> &color) { m_workspace.setWindowColor(color); }, this)),
      m_sizes(new QButtonGroup(this)), m_remove(new QPushButton(QStringLiteral("Remover nome e cor"), this)),
      m_ok(new QPushButton(QStringLiteral("OK"), this))
{
    setFixedWidth(kWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);

    auto *nameBox = new QVBoxLayout;
    nameBox->setSpacing(6);
    auto *heading = new QLabel(QStringLiteral("Nome da janela"), this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    nameBox->addWidget(heading);
    m_name->setPlaceholderText(QStringLiteral("Ex.: Cliente X · produção"));
    m_name->setAccessibleName(QStringLiteral("Nome da janela"));
    // An unnamed window starts with an empty field, so the placeholder shows.
    m_name->setText(workspace.windowLabel().title.value_or(QString()));
    nameBox->addWidget(m_name);
    auto *caption = new QLabel(QStringLiteral("Aparece no topo da janela e na visão geral de janelas."), this);
    caption->setWordWrap(true);
    QFont captionFont = caption->font();
    captionFont = TextSize::scaled(captionFont, 0.85);
    caption->setFont(captionFont);
    // The tokens are read once, from the parent's theme scope, for the caption colour and the
    // swatches.
    const ThemeTokens tokens = ThemeScope::tokensFor(parent);
    QPalette captionPalette = caption->palette();
    captionPalette.setColor(QPalette::WindowText, toQColor(tokens.textSecondary));
    caption->setPalette(captionPalette);
    nameBox->addWidget(caption);
    layout->addLayout(nameBox);

    auto *colourBox = new QVBoxLayout;
    colourBox->setSpacing(6);
    colourBox->addWidget(editorSectionTitle(QStringLiteral("Cor"), this));
    m_swatches->setTokens(tokens);
    colourBox->addWidget(m_swatches);
    layout->addLayout(colourBox);

    auto *sizeBox = new QVBoxLayout;
    sizeBox->setSpacing(6);
    sizeBox->addWidget(editorSectionTitle(QStringLiteral("Tamanho do nome"), this));
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    // Each button's id is the TitleSize value as an int, so sync and sizeButton find a size's
    // button by that number, and a click converts it back.
    for (TitleSize size : allCases<TitleSize>()) {
        auto *button = new QPushButton(title(size), this);
        button->setCheckable(true);
        button->setAccessibleDescription(QStringLiteral("Tamanho do nome"));
        m_sizes->addButton(button, int(size));
        segments->addWidget(button);
    }
    // Exclusive, so checking one size in sync unchecks the others.
    m_sizes->setExclusive(true);
    connect(m_sizes, &QButtonGroup::idClicked, this,
            [this](int id) { m_workspace.setWindowTitleSize(TitleSize(id)); });
    sizeBox->addLayout(segments);
    layout->addLayout(sizeBox);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    m_ok->setDefault(true);

    // Clearing the field first emits textChanged, which runs nameEdited and renames the window to
    // empty text; only then is the whole label cleared.
    connect(m_remove, &QPushButton::clicked, this, [this] {
        m_name->setText(QString());
        m_workspace.clearWindowLabel();
    });
    connect(m_ok, &QPushButton::clicked, this, &WindowLabelEditor::close);
    // Return in the name field comes to the editor too (the field passes it
    // on), where it is "OK"'s.
    connect(m_name, &QLineEdit::textChanged, this, &WindowLabelEditor::nameEdited);
    connect(&m_workspace, &Workspace::windowLabelChanged, this, &WindowLabelEditor::sync);
    // Sets the swatches, the size and the enabled states before the first show.
    sync();
    // Deferred to the event loop, so the field gets the focus after the popup is shown; tied to
    // m_name, so it is dropped if the field is gone.
    QTimer::singleShot(0, m_name, [name = m_name] { name->setFocus(Qt::PopupFocusReason); });
}

QAbstractButton *WindowLabelEditor::sizeButton(int index) const
{
    // Null when no button has that id.
    return m_sizes->button(index);
}

void WindowLabelEditor::nameEdited()
{
    // When the limit shortens the text, the field is set to the cut text and this method runs
    // again through textChanged. On that pass the lengths match and the rename happens, so the
    // long text never reaches the workspace.
    const QString cut = LabelName::limited(m_name->text());
    if (cut.size() != m_name->text().size()) {
        m_name->setText(cut); // comes back here with the cut text
        return;
    }
    m_workspace.renameWindow(m_name->text());
}

void WindowLabelEditor::close()
{
    // Clearing the flag is what the title button reacts to by closing the popup.
    m_workspace.renameWindow(m_name->text());
    m_workspace.setEditingWindowLabel(false);
}

void WindowLabelEditor::keyPressEvent(QKeyEvent *event)
{
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Keypad Enter carries the keypad modifier; masking it lets Enter count as plain Return.
    // Return with Shift, Ctrl or Alt goes to the base handler.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (returnKey && modifiers == Qt::NoModifier && m_ok->isEnabled()) {
        m_ok->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WindowLabelEditor::sync()
{
    const WindowLabel &label = m_workspace.windowLabel();
    m_swatches->setSelection(label.color);
    if (QAbstractButton *current = m_sizes->button(int(label.size)))
        current->setChecked(true);
    // Size buttons are usable only while the window has a title.
    for (QAbstractButton *button : m_sizes->buttons())
        button->setEnabled(label.title.has_value());
    // The name field is not touched here; it is set once in the constructor, so the workspace's
    // echo of each keystroke never rewrites the text being typed.
    m_remove->setEnabled(!label.isEmpty());
}

} // namespace ovix
