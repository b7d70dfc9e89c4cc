#pragma once

#include <QGroupBox>
#include <QPushButton>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace ovix {

class AssistantSymbolView;

// The type sizes of the settings panes: their content, and their notes.
inline constexpr int kSettingsFontPixels = 14;
inline constexpr int kSettingsNotePixels = 12;

// The look of an explanatory note in a settings pane: 12 px in the secondary
// colour, plain wrapped text. Returns `label`.
QLabel *settingsNote(QLabel *label);
// A new note with `text`.
QLabel *settingsNote(const QString &text, QWidget *parent);

// The look of an error in a settings pane: 12 px in red, plain wrapped text
// the user can select and copy. Returns `label`.
QLabel *settingsError(QLabel *label);

// A search field of a pane: Escape in the settings window empties it while
// it holds text, instead of closing the window. Returns `field`.
QLineEdit *markSettingsSearchField(QLineEdit *field);
bool isSettingsSearchField(const QWidget *widget);

// An error line of the settings screens: the warning symbol, then the text
// in the error style. Hidden while it has no text.
class SettingsErrorLine final : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsErrorLine(QWidget *parent = nullptr);

    QLabel *label() const { return m_label; }
    QString text() const;
    // An empty text hides the line.
    void setText(const QString &text);

protected:
    void changeEvent(QEvent *event) override;

private:
    void paintSymbol();

    AssistantSymbolView *m_symbol;
    QLabel *m_label;
};

// One titled section of a settings form: rows stacked under the header, a
// control's label on the left of it, toggles and notes across the width.
class SettingsSection final : public QGroupBox
{
    Q_OBJECT

public:
    explicit SettingsSection(const QString &header, QWidget *parent = nullptr);

    QCheckBox *addToggle(const QString &title);
    // A menu with its label; the label is the menu's buddy and name.
    QComboBox *addPicker(const QString &title);
    QLabel *addNote(const QString &text);
    // A control with its label on the left; the label is its buddy and
    // names it. Returns the label.
    QLabel *addField(const QString &title, QWidget *field);
    // Any other row, across the width.
    void addRow(QWidget *row);
    // Shows or hides a row added here, taking its spacing with it.
    void setRowVisible(QWidget *row, bool visible);
    bool isRowVisible(QWidget *row) const;
    // The labels of its fields and pickers, shown or not.
    const QList<QLabel *> &labels() const { return m_labels; }

private:
    QFormLayout *m_rows;
    QList<QLabel *> m_labels;
};

// A settings pane as a form of titled sections, top to bottom, at the panes'
// base size. The fields of all its sections start in one column, wide
// enough for every label, hidden rows' too, so nothing moves as rows come
// and go.
class SettingsForm : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsForm(QWidget *parent = nullptr);

    SettingsSection *addSection(const QString &header);

protected:
    bool event(QEvent *event) override;

private:
    void alignLabels();

    QVBoxLayout *m_sections;
};

// A button drawn as a link: its title alone, in the link colour, underlined
// while the pointer is over it. Never the dialog's default.
class SettingsLinkButton final : public QPushButton
{
    Q_OBJECT

public:
    explicit SettingsLinkButton(const QString &title, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
};

} // namespace ovix
