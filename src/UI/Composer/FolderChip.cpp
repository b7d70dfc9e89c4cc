/*
 * Shows the session's working folder as a monospaced label elided in the middle, beside a folder
 * or network symbol, on a filled capsule. refresh rebuilds the label text and tooltip through
 * StatusLineText whenever the session reports a new folder, host or history context, or the home
 * changes, then recomputes geometry and restyles. The size hints hold the chip between
 * kMinimumWidth and kMaximumWidth, with no upper bound when it expands. m_session is a QPointer,
 * so refresh does nothing once the session is gone.
 */
#include "UI/Composer/FolderChip.h"

#include "Platform/TextSize.h"
#include "Terminal/TerminalSession.h"
#include "UI/Composer/ComposerSymbols.h"
#include "UI/Composer/ElidedLabel.h"
#include "UI/Composer/StatusLineText.h"
#include "UI/ThemeScope.h"

#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ovix {

namespace {
constexpr int kChipHorizontalPadding = 10;
constexpr int kChipVerticalPadding = 4;
constexpr qreal kChipFontSize = 13;
} // namespace

FolderChip::FolderChip(TerminalSession &session, bool expands, QWidget *parent)
    : ThemedView(parent), m_session(&session), m_expands(expands), m_home(QDir::homePath()),
      m_symbol(new SymbolView(ComposerSymbol::folder, 12, this)), m_label(new ElidedLabel(Qt::ElideMiddle, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kChipHorizontalPadding, kChipVerticalPadding, kChipHorizontalPadding,
                            kChipVerticalPadding);
    row->setSpacing(6);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    // Stretch 1 hands the spare width to the label, so the text is what elides while the symbol
    // keeps its size.
    row->addWidget(m_label, 1, Qt::AlignVCenter);
    QFont mono = TextSize::monospaced(kChipFontSize);
    m_label->setFont(mono);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setSizePolicy(expands ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Only a chip that does not expand is capped; an expanding one grows with its row.
    if (!expands)
        setMaximumWidth(kMaximumWidth);
    setMinimumWidth(kMinimumWidth);

    connect(&session, &TerminalSession::workingDirectoryChanged, this, &FolderChip::refresh);
    connect(&session, &TerminalSession::hostChanged, this, &FolderChip::refresh);
    connect(&session, &TerminalSession::historyContextChanged, this, &FolderChip::refresh);
    // Fills the label before any session signal has fired.
    refresh();
}

void FolderChip::setHome(const QString &home)
{
    m_home = home;
    refresh();
}

bool FolderChip::isRemote() const
{
    return m_session && !m_session->isLocalContext();
}

QString FolderChip::labelText() const
{
    return m_label->fullText();
}

void FolderChip::refresh()
{
    if (!m_session)
        return;
    const QString directory = m_session->workingDirectory();
    const QString host = m_session->host();
    // The local flag and m_home are passed along with the folder and host.
    m_label->setFullText(StatusLineText::directoryLabel(directory, host, m_session->isLocalContext(), m_home));
    setToolTip(StatusLineText::directoryHelp(directory, host));
    // A new full text changes the label's size hint and with it the chip's natural width.
    updateGeometry();
    // A host change can flip isRemote, which restyle turns into the network or folder symbol.
    restyle();
}

QSize FolderChip::sizeHint() const
{
    const QSize natural = ThemedView::sizeHint();
    // For example a natural width of 80 becomes 120; 500 becomes 320 for a chip that does not
    // expand and stays 500 for one that does.
    return {std::clamp(natural.width(), kMinimumWidth, m_expands ? natural.width() : kMaximumWidth),
            natural.height()};
}

QSize FolderChip::minimumSizeHint() const
{
    // The width floor does not depend on the text; below the natural width the label elides.
    return {kMinimumWidth, ThemedView::minimumSizeHint().height()};
}

void FolderChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    // The half-pixel inset keeps the antialiased edge inside the widget, and a radius of half the
    // height makes both ends semicircles.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, toQColor(tokens().surfaceSelected));
}

void FolderChip::restyle()
{
    const ThemeTokens themeTokens = tokens();
    m_symbol->set(isRemote() ? ComposerSymbol::network : ComposerSymbol::folder, 12,
                  toQColor(themeTokens.textSecondary));
    setTextColor(m_label, toQColor(themeTokens.textPrimary));
    update();
}

} // namespace ovix
