#pragma once

#include "Theme/ThemeTokens.h"
#include "UI/Workspace/WindowLabelEditor.h"

#include <QAbstractButton>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace ovix {

class Workspace;

// The window's title in the middle of the toolbar while labels are on: the
// label's name in its colour and size (or, for an unnamed window, the host),
// and a chevron under the pointer. A click opens the label editor as a popup
// below the button; the workspace's `editingWindowLabel` opens and closes
// it, and closing the popup any way clears that flag. Main thread only.
class WindowTitleButton final : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kMaximumWidth = 720;

    explicit WindowTitleButton(Workspace &workspace, QWidget *parent = nullptr);
    ~WindowTitleButton() override;

    // The selected tab's host, or "Terminal" without a tab.
    const QString &host() const { return m_host; }
    void setHost(const QString &host);
    // The key of the "name the window" command as shown ("Ctrl+Alt+Shift+I");
    // empty leaves it out of the tool tip.
    void setShortcutText(const QString &text);

    // What the row shows: the name (none for an unnamed window) and whether
    // the host follows it.
    std::optional<QString> shownName() const;
    bool showsHost() const;
    // "Janela Cliente X, cor azul, sessão em servidor".
    QString accessibilityLabel() const;
    WindowLabelEditor *editor() const { return m_editor; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Row;
    Row layoutRow() const;
    void labelChanged();
    void editingChanged();
    void followScope();
    ThemeTokens tokens() const;

    Workspace &m_workspace;
    QString m_host = QStringLiteral("Terminal");
    QString m_shortcut;
    bool m_hovering = false;
    QPointer<WindowLabelEditor> m_editor;
    QMetaObject::Connection m_scopeConnection;
};

} // namespace ovix
