/*
 * Builds the small widgets and fonts that the remote explorers share: fonts derived from the
 * application font, a context menu for each entry, a tool button that takes no focus, a one-pixel
 * divider, a centred busy indicator and a view for content that could not be had. Each free
 * function returns a new widget owned by the given parent. The two view classes keep pointers to
 * their child labels, so callers can change texts and colours after construction.
 * RemoteUnavailableView creates its action button only for a non-empty action text, so
 * actionButton() may return null.
 */
#include "UI/Explorer/RemoteExplorerParts.h"

#include "Explorer/RemoteEntry.h"
#include "Platform/TextSize.h"
#include "UI/Assistant/AssistantSymbols.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ovix {

namespace {

// Scales the application font by `factor` through TextSize::scaled, then forces the weight, so
// each explorer font is sized relative to whatever the application font is.
QFont sized(qreal factor, QFont::Weight weight = QFont::Normal)
{
    QFont font = TextSize::scaled(QApplication::font(), factor);
    font.setWeight(weight);
    return font;
}

} // namespace

namespace RemoteExplorerFonts {
// The factors fix the relative sizes. The headline is the base size in demi-bold, and callout,
// caption and caption2 are 0.95, 0.85 and 0.78 of it.
QFont headline() { return sized(1.0, QFont::DemiBold); }
QFont callout() { return sized(0.95); }
QFont caption() { return sized(0.85); }
QFont caption2() { return sized(0.78); }
// Unlike the others, this passes an absolute size and weight to TextSize::sized instead of scaling
// by a factor.
QFont pixels(int size, QFont::Weight weight)
{
    return TextSize::sized(QApplication::font(), size, weight);
}
} // namespace RemoteExplorerFonts

QMenu *remoteEntryMenu(const RemoteEntry &entry, std::function<void(const QString &path)> insertPath,
                       QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // The caller still owns the returned menu and must cope with one that has no actions.
    if (entry.hasLossyName)
        return menu;
    // The path is captured by value, so the action stays usable after the entry is gone. An empty
    // `insertPath` makes the action do nothing instead of throwing std::bad_function_call.
    menu->addAction(QStringLiteral("Inserir caminho no editor"), menu, [insertPath, path = entry.path] {
        if (insertPath)
            insertPath(path);
    });
    menu->addAction(QStringLiteral("Copiar caminho"), menu, [path = entry.path] {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(path);
    });
    return menu;
}

QToolButton *remoteExplorerButton(const QString &tip, const QString &accessibleName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setToolTip(tip);
    button->setAccessibleName(accessibleName);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QWidget *remoteExplorerDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A fixed height of one pixel keeps the layout from stretching the line into a band.
    line->setFixedHeight(1);
    return line;
}

RemoteProgressView::RemoteProgressView(const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(label, this))
{
    auto *layout = new QVBoxLayout(this);
    // The stretches above and below centre the bar and the label vertically in whatever height the
    // view gets.
    layout->addStretch(1);
    auto *bar = new QProgressBar(this);
    // A range of 0 to 0 puts QProgressBar in its busy, indeterminate mode, since no amount of
    // progress is known.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(120);
    bar->setMaximumHeight(6);
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    // The label text is never interpreted as rich text.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(RemoteExplorerFonts::caption());
    layout->addWidget(m_label, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QString RemoteProgressView::label() const
{
    return m_label->text();
}

void RemoteProgressView::setLabel(const QString &label)
{
    m_label->setText(label);
}

RemoteUnavailableView::RemoteUnavailableView(const QString &title, const QString &symbol, const QString &action,
                                             QWidget *parent)
    : QWidget(parent)
    , m_symbol(new AssistantSymbolView(symbol, 32, this))
    , m_title(new QLabel(title, this))
    , m_description(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addStretch(1);
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(RemoteExplorerFonts::headline());
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    // Server and client texts are shown as they stand, never as markup.
    m_description->setTextFormat(Qt::PlainText);
    m_description->setFont(RemoteExplorerFonts::caption());
    m_description->setAlignment(Qt::AlignHCenter);
    m_description->setWordWrap(true);
    // Lets the user select and copy the reason with the mouse.
    m_description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_description);
    // Without an action text m_action stays null, so callers that connect to actionButton() must
    // have passed one.
    if (!action.isEmpty()) {
        m_action = new QPushButton(action, this);
        m_action->setFocusPolicy(Qt::NoFocus);
        m_action->setAutoDefault(false);
        layout->addWidget(m_action, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
}

void RemoteUnavailableView::setTitle(const QString &text)
{
    m_title->setText(text);
}

QString RemoteUnavailableView::title() const
{
    return m_title->text();
}

void RemoteUnavailableView::setDescription(const QString &text)
{
    m_description->setText(text);
}

QString RemoteUnavailableView::description() const
{
    return m_description->text();
}

void RemoteUnavailableView::setColors(const QColor &symbol, const QColor &secondary)
{
    // Re-sets the symbol with its current name and the same size of 32 used in the constructor, so
    // that only its colour changes.
    m_symbol->set(m_symbol->name(), 32, symbol);
    // Only the description takes the secondary colour; the title keeps the palette it inherits.
    QPalette palette = m_description->palette();
    palette.setColor(QPalette::WindowText, secondary);
    m_description->setPalette(palette);
}

} // namespace ovix
