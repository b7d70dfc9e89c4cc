#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace ovix {

class AssistantSymbolView;

// The fonts of the remote explorers, from the application font: a bold
// headline, the callout of the rows, and the two caption sizes.
namespace RemoteExplorerFonts {
QFont headline();
QFont callout();
QFont caption();
QFont caption2();
} // namespace RemoteExplorerFonts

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
