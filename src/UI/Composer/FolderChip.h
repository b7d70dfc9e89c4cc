#pragma once

#include "UI/Composer/ThemedView.h"

#include <QPointer>
#include <QString>

namespace ovix {

class ElidedLabel;
class SymbolView;
class TerminalSession;

// The chip of the tab's current folder: a folder symbol (a globe on a
// remote host) and the folder, elided in the middle, on a capsule. It
// follows the session's folder and host. `expands` lets it take any width;
// otherwise it is at most 320 points wide. Main thread.
class FolderChip final : public ThemedView
{
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 120;
    static constexpr int kMaximumWidth = 320;

    FolderChip(TerminalSession &session, bool expands, QWidget *parent = nullptr);

    // The folder "~" stands for; the user's home unless a test says otherwise.
    void setHome(const QString &home);

    QString labelText() const;
    bool isRemote() const;
    ElidedLabel *label() const { return m_label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void restyle() override;

private:
    void refresh();

    QPointer<TerminalSession> m_session;
    bool m_expands;
    QString m_home;
    SymbolView *m_symbol;
    ElidedLabel *m_label;
};

} // namespace ovix
