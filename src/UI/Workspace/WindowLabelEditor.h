#pragma once

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QLineEdit;
class QPushButton;

namespace ovix {

class LabelColorSwatches;
class Workspace;

// The window label's editor, shown under the window title: the name, the
// colour and the name's size. Every change goes to the workspace at once;
// there is nothing to cancel. "OK", or Return anywhere in the editor, renames
// once more and closes it. Main thread only.
class WindowLabelEditor final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 320;

    explicit WindowLabelEditor(Workspace &workspace, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    LabelColorSwatches *swatches() const { return m_swatches; }
    QAbstractButton *sizeButton(int index) const;
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *okButton() const { return m_ok; }

    // Renames once more and closes the editor.
    void close();

protected:
    // Return is "OK"'s wherever the focus is in the editor: the popup is no
    // dialog, so Qt's default button would answer only while it has the focus.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void nameEdited();
    void sync();

    Workspace &m_workspace;
    QLineEdit *m_name;
    LabelColorSwatches *m_swatches;
    QButtonGroup *m_sizes;
    QPushButton *m_remove;
    QPushButton *m_ok;
};

} // namespace ovix
