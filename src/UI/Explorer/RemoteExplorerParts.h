#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace ovix {

class AssistantSymbolView;
struct RemoteEntry;

// The fonts of the remote explorers, from the application font: a bold
// headline, the callout of the rows, and the two caption sizes.
namespace RemoteExplorerFonts {
QFont headline();
QFont callout();
QFont caption();
QFont caption2();
// The system font at a fixed pixel size, for the explorer that follows a
// typed ssh.
QFont pixels(int size, QFont::Weight weight = QFont::Normal);
} // namespace RemoteExplorerFonts

// The row menu of a remote entry: insert its path into the input bar, copy
// it. Empty for a repaired name, whose path would name another file.
QMenu *remoteEntryMenu(const RemoteEntry &entry, std::function<void(const QString &path)> insertPath,
                       QWidget *parent);

// A symbol button of the header or the folder bar: its tip, a name for
// assistive technology, never the focus (the terminal keeps it).
QToolButton *remoteExplorerButton(const QString &tip, const QString &accessibleName, QWidget *parent);

// A thin horizontal line between the panel's parts.
QWidget *remoteExplorerDivider(QWidget *parent);

// An indeterminate progress indicator with its label, centred in all the
// space it gets.
class RemoteProgressView final : public QWidget
{
    Q_OBJECT

public:
    RemoteProgressView(const QString &label, QWidget *parent = nullptr);
    QString label() const;
    void setLabel(const QString &label);

private:
    QLabel *m_label;
};

// What shows instead of content that could not be had: a symbol, a title,
// the reason verbatim, and an optional action button.
class RemoteUnavailableView final : public QWidget
{
    Q_OBJECT

public:
    RemoteUnavailableView(const QString &title, const QString &symbol, const QString &action,
                          QWidget *parent = nullptr);

    void setTitle(const QString &text);
    QString title() const;
    void setDescription(const QString &text);
    QString description() const;
    void setColors(const QColor &symbol, const QColor &secondary);
    QPushButton *actionButton() const { return m_action; }

private:
    AssistantSymbolView *m_symbol;
    QLabel *m_title;
    QLabel *m_description;
    QPushButton *m_action = nullptr;
};

} // namespace ovix
