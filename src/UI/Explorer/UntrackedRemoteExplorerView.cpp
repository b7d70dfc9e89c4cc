/*
 * Shows a fixed notice that the remote explorer cannot follow this session, and repaints it from
 * the theme tokens in restyle.
 */
#include "UI/Explorer/UntrackedRemoteExplorerView.h"

#include "UI/Explorer/RemoteExplorerParts.h"
#include "UI/ThemeScope.h"

#include <QVBoxLayout>

namespace ovix {

UntrackedRemoteExplorerView::UntrackedRemoteExplorerView(QWidget *parent)
    : ThemedView(parent)
    , m_notice(new RemoteUnavailableView(QStringLiteral("Explorador remoto indisponível nesta sessão"),
                                         QStringLiteral("network.slash"), QString(), this))
{
    setObjectName(QStringLiteral("untrackedRemoteExplorer"));
    // Without this the Window colour that restyle sets would not be painted behind the notice.
    setAutoFillBackground(true);
    m_notice->setDescription(
        QStringLiteral("O explorador só acompanha um shell remoto aberto por um comando ssh digitado nesta aba."));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_notice);
}

void UntrackedRemoteExplorerView::restyle()
{
    // Chrome becomes the background and the primary text colour the window text. The notice's
    // symbol and description both use the secondary text colour.
    const ThemeTokens tokens = this->tokens();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, toQColor(tokens.chrome));
    palette.setColor(QPalette::WindowText, toQColor(tokens.textPrimary));
    setPalette(palette);
    m_notice->setColors(toQColor(tokens.textSecondary), toQColor(tokens.textSecondary));
}

} // namespace ovix
