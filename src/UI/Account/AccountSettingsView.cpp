/*
 * Shows a settings pane that holds one content widget at a time inside a group box: the sign-in
 * form, or rows with the signed-in e-mail and a sign-out button. The store's stateChanged picks
 * the content, and m_shownUser records which user is on screen, so the pane fades only when that
 * user changes. replaceContent deletes the old content and nulls every pointer to its children
 * before adding the new one. animateSwap then fades the new content in through an opacity effect.
 */
#include "UI/Account/AccountSettingsView.h"

#include "Account/AccountStore.h"
#include "Platform/UserDefaults.h"
#include "UI/Account/AccountSignInForm.h"
#include "UI/Settings/SettingsForm.h"

#include <QFormLayout>
#include <QGraphicsOpacityEffect>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>


namespace ovix {

AccountSettingsView::AccountSettingsView(AccountStore &account, ThemeStore &themes, QWidget *parent)
    : AccountSettingsView(account, themes, AccountSignInMemory(UserDefaults::standard()), parent)
{
}

// reduceMotion starts as Motion::reduceMotion but is a public function, so it can be swapped out.
AccountSettingsView::AccountSettingsView(AccountStore &account, ThemeStore &themes, AccountSignInMemory memory,
                                         QWidget *parent)
    : QWidget(parent)
    , reduceMotion(&Motion::reduceMotion)
    , m_account(account)
    , m_themes(themes)
    , m_memory(memory)
{
    setAccessibleName(kTitle);
    QFont base = font();
    base.setPixelSize(14);
    setFont(base);
    auto *layout = new QVBoxLayout(this);
    m_section = new QGroupBox(kTitle, this);
    m_sectionLayout = new QVBoxLayout(m_section);
    layout->addWidget(m_section);
    layout->addStretch(1);

    connect(&m_account, &AccountStore::stateChanged, this, &AccountSettingsView::stateChanged);
    // The first content is built without a fade, because only stateChanged calls animateSwap.
    m_shownUser = m_account.state().signedInUser();
    if (m_shownUser)
        showSignedIn(*m_shownUser);
    else
        showForm();
}

Motion::Curve AccountSettingsView::swapCurve(bool reduceMotion)
{
    return Motion::springOrEaseOut(reduceMotion, 0.2, 1.0);
}

void AccountSettingsView::stateChanged()
{
    const std::optional<AccountUser> user = m_account.state().signedInUser();
    // showSignedIn runs before m_shownUser is updated, so it can still compare the incoming user
    // with the one on screen.
    if (user)
        showSignedIn(*user);
    else if (!m_form)
        showForm();
    // Only a change of who is signed in moves; signing in, failing and
    // signing out of a form that stays put do not.
    if (user != m_shownUser) {
        m_shownUser = user;
        animateSwap();
    }
}

void AccountSettingsView::showForm()
{
    // The empty cancel action means the form builds no "Cancelar" button and ignores Escape.
    auto *form = new AccountSignInForm(m_account, AccountSignInForm::Placement::settings, {}, {}, m_themes, m_memory,
                                       m_section);
    replaceContent(form);
    m_form = form;
}

void AccountSettingsView::showSignedIn(const AccountUser &user)
{
    // A non-null m_signOut means the signed-in rows are on screen; the same user needs no rebuild.
    if (m_signOut && m_shownUser == user)
        return;
    auto *rows = new QWidget(m_section);
    auto *layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *fields = new QFormLayout;
    fields->setContentsMargins(0, 0, 0, 0);
    auto *email = new QLabel(user.email, rows);
    // The address comes from the backend: plain text, never markup.
    email->setTextFormat(Qt::PlainText);
    email->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    fields->addRow(QStringLiteral("E-mail"), email);
    layout->addLayout(fields);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *signOut = new QPushButton(QStringLiteral("Sair"), rows);
    // Without auto-default, Return never signs out.
    signOut->setAutoDefault(false);
    buttons->addWidget(signOut);
    layout->addLayout(buttons);

    QLabel *note = settingsNote(QStringLiteral("Sair encerra a sessão só neste computador."), rows);
    layout->addWidget(note);

    // The lambda captures the store, not the pane; the store outlives the pane.
    AccountStore *account = &m_account;
    // The pane does not wait: it follows the store, which is signed out
    // before the sign-out's own waits begin.
    connect(signOut, &QPushButton::clicked, this, [account] { account->signOut(); });

    replaceContent(rows);
    m_email = email;
    m_signOut = signOut;
    m_note = note;
}

void AccountSettingsView::replaceContent(QWidget *content)
{
    // The running fade targets an effect owned by the content about to be deleted, so it is
    // stopped and deleted first.
    if (m_animation) {
        m_animation->stop();
        delete m_animation;
        m_animation = nullptr;
    }
    delete m_content;
    // Every child pointer is cleared, so the accessors never return a widget of the deleted
    // content.
    m_form = nullptr;
    m_email = nullptr;
    m_signOut = nullptr;
    m_note = nullptr;
    m_content = content;
    m_sectionLayout->addWidget(content);
    // Shown now rather than on the layout's next turn, so a fresh form
    // fills in what it remembers before anyone looks.
    content->show();
}

void AccountSettingsView::animateSwap()
{
    if (!m_content)
        return;
    // An empty reduceMotion function counts as full motion.
    const bool less = reduceMotion && reduceMotion();
    auto *effect = new QGraphicsOpacityEffect(m_content);
    effect->setOpacity(0);
    m_content->setGraphicsEffect(effect);
    // The animation belongs to the pane, not to the content it fades.
    m_animation = new QPropertyAnimation(effect, "opacity", this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    const Motion::Curve curve = swapCurve(less);
    m_animation->setDuration(curve.durationMs);
    m_animation->setEasingCurve(curve.easing);
    QPropertyAnimation *animation = m_animation;
    QWidget *content = m_content;
    connect(animation, &QPropertyAnimation::finished, this, [this, animation, content] {
        // Drawn plainly again once it stands: no effect left in the way.
        content->setGraphicsEffect(nullptr);
        // A later swap may already have replaced m_animation, so only the animation this lambda
        // belongs to is cleared.
        if (m_animation == animation)
            m_animation = nullptr;
        animation->deleteLater();
    });
    m_animation->start();
}

} // namespace ovix
