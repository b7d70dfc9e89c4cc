/*
 * Builds the sign-in form: fields, a show/hide eye button laid over the password, the remember
 * toggle, a note, the failure line and the buttons, arranged by placement. It follows the account
 * store through stateChanged: while the store is busy the fields are disabled and focus is saved,
 * and a failure goes to the error line and is announced once. submit records a Submission with a
 * fresh id, cancels any earlier run and starts AccountSignInFormTask::run with a guarded pointer
 * back to the form. The run calls succeeded only if the form still exists and still holds that
 * submission's id. runCancel, leave and a newer submit cancel the running task or detach from it.
 */
#include "UI/Account/AccountSignInForm.h"

#include "Account/AccountFormRules.h"
#include "Account/AccountStore.h"
#include "Platform/Announcer.h"
#include "Support/Coroutine.h"
#include "Theme/ThemeStore.h"
#include "UI/Account/AccountErrorLine.h"
#include "UI/Account/AccountSubmitButton.h"
#include "UI/ThemeScope.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ovix {

namespace {

// The same width sizes the button and the password's right text margin, so typed text never runs
// under the eye.
constexpr int kEyeWidth = 24;
constexpr int kFormNoteSize = 12;

const QString kShowPassword = QStringLiteral("Mostrar senha");
const QString kHidePassword = QStringLiteral("Ocultar senha");

// The show/hide symbol: an open eye, struck through while the password is
// shown (pressing it hides it again).
QIcon eyeIcon(bool struck, const QColor &color, int side, qreal devicePixelRatio)
{
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is at least 1.2 px; at side 16 it is 16/12 ≈ 1.33 px.
    const qreal line = std::max<qreal>(1.2, side / 12.0);
    painter.setPen(QPen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The box keeps a stroke's width clear at each side and covers the middle half vertically: at
    // side 16 it is x 1.33 to 14.67, y 4 to 12.
    const QRectF box(line, side * 0.25, side - 2 * line, side * 0.5);
    QPainterPath outline;
    outline.moveTo(box.left(), box.center().y());
    // Each quadratic curve's control point lies half a box height beyond the top or bottom edge,
    // so the two arcs meet at the box's left and right centres as an eye outline.
    outline.quadTo(box.center().x(), box.top() - box.height() * 0.5, box.right(), box.center().y());
    outline.quadTo(box.center().x(), box.bottom() + box.height() * 0.5, box.left(), box.center().y());
    painter.drawPath(outline);
    // The pupil's radius is 13% of the side, about 2.1 px at 16.
    painter.drawEllipse(box.center(), side * 0.13, side * 0.13);
    if (struck)
        painter.drawLine(QPointF(side * 0.18, side * 0.85), QPointF(side * 0.82, side * 0.15));
    return QIcon(pixmap);
}

void setFormPixelSize(QWidget *widget, int pixels)
{
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}

std::optional<QString> failureOf(const AccountStore::State &state)
{
    // Only the Failed state yields a message; every other state clears the error line.
    if (state.kind == AccountStore::State::Kind::Failed)
        return state.message;
    return std::nullopt;
}

} // namespace

// One submission's sign-in. It runs free of the form, which may go while it
// waits: the form is reached only through a guarded pointer, and only while
// the submission it started is still the form's.
struct AccountSignInFormTask {
    // Every argument is taken by value, so the coroutine frame keeps its own copies while it is
    // suspended after the caller has returned.
    static QCoro::Task<> run(QPointer<AccountSignInForm> form, AccountStore *account, AccountSignInMemory memory,
                             AccountSignInForm::Submission submission, CancellationToken cancel)
    {
        co_await account->signIn(submission.email, submission.password, submission.remember, cancel);
        // A cancelled run neither remembers the e-mail nor calls back, even if the store ended up
        // signed in.
        if (cancel.isCancelled())
            co_return;
        const std::optional<AccountUser> user = account->state().signedInUser();
        if (!user)
            co_return;
        // The e-mail is remembered before the form check, so a success counts even when the form
        // is gone or has moved on.
        memory.signedIn(submission.email, submission.remember);
        // A newer submit replaces m_submission, so an older run that finishes finds a different id
        // and stays silent.
        if (form && form->m_submission && form->m_submission->id == submission.id)
            form->succeeded(submission, *user);
    }
};

AccountSignInForm::AccountSignInForm(AccountStore &account, Placement placement, Cancel cancel, SignedIn onSignedIn,
                                     ThemeStore &themes, AccountSignInMemory memory, QWidget *parent)
    : QWidget(parent)
    , m_account(account)
    , m_placement(placement)
    , m_cancel(std::move(cancel))
    , m_onSignedIn(std::move(onSignedIn))
    , m_themes(themes)
    , m_memory(memory)
{
    m_email = new QLineEdit(this);
    m_email->setAccessibleName(QStringLiteral("E-mail"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);

    // The password and its show/hide button share one cell: the button
    // stands over the field's trailing edge, whose text keeps clear of it.
    m_passwordRow = new QWidget(this);
    auto *passwordLayout = new QGridLayout(m_passwordRow);
    passwordLayout->setContentsMargins(0, 0, 0, 0);
    m_password = new QLineEdit(m_passwordRow);
    m_password->setObjectName(QStringLiteral("senha"));
    m_password->setAccessibleName(QStringLiteral("Senha"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                                    | Qt::ImhNoAutoUppercase);
    m_password->setTextMargins(0, 0, kEyeWidth, 0);
    m_eye = new QToolButton(m_passwordRow);
    m_eye->setAutoRaise(true);
    // A click focuses the button itself rather than whatever focusable
    // container stands above it; the focus it took is handed back below.
    m_eye->setFocusPolicy(Qt::StrongFocus);
    m_eye->installEventFilter(this);
    // m_eyeClicked, set by the filter on the button's FocusIn, is consumed here: only a
    // mouse-caused focus records the previous widget, and keyboard focus records null.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (now == m_eye)
            m_focusBeforeEyeClick = std::exchange(m_eyeClicked, false) ? old : nullptr;
    });
    m_eye->setFixedWidth(kEyeWidth);
    m_eye->setCursor(Qt::ArrowCursor);
    passwordLayout->addWidget(m_password, 0, 0);
    // Both widgets share cell 0,0; right alignment lays the button over the field's trailing edge.
    passwordLayout->addWidget(m_eye, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    connect(m_eye, &QToolButton::clicked, this, &AccountSignInForm::toggleShowsPassword);

    m_remember = new QCheckBox(QStringLiteral("Lembrar neste computador"), this);
    m_remember->setToolTip(QStringLiteral("Ligado, a sessão fica no chaveiro do sistema e é renovada sozinha. "
                                          "Desligado, vale só até fechar o OVIX."));
    // This is only the initial state; appear replaces it from memory on each show.
    m_remember->setChecked(true);

    m_note = new QLabel(QStringLiteral("Criar conta pelo site em breve."), this);
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    m_note->setForegroundRole(QPalette::PlaceholderText);
    setFormPixelSize(m_note, kFormNoteSize);

    // The sheet reserves two error lines; in settings the line shares a row with the buttons and
    // gets one.
    m_error = new AccountErrorLine(placement == Placement::sheet ? 2 : 1, this);
    setFormPixelSize(m_error, kFormNoteSize);

    if (m_cancel) {
        m_cancelButton = new QPushButton(QStringLiteral("Cancelar"), this);
        // Return belongs to "Entrar" alone.
        m_cancelButton->setAutoDefault(false);
        connect(m_cancelButton, &QPushButton::clicked, this, &AccountSignInForm::runCancel);
    }
    m_submit = new AccountSubmitButton(this);
    m_submit->setDefault(true);
    connect(m_submit, &QPushButton::clicked, this, &AccountSignInForm::submit);

    if (placement == Placement::settings)
        buildSettingsRows();
    else
        buildSheetRows();
    // Only a sheet hides its fields when the backend is missing; the settings form stays complete.
    m_noService = placement == Placement::sheet && !m_account.isConfigured();
    if (m_noService) {
        // The failure line and "Cancelar" stay, so the sheet still says why and can be left.
        for (QWidget *row : {static_cast<QWidget *>(m_email), m_passwordRow, static_cast<QWidget *>(m_remember),
                             static_cast<QWidget *>(m_note), static_cast<QWidget *>(m_submit)})
            row->hide();
    }
    setTabOrder(m_email, m_password);
    setTabOrder(m_password, m_eye);
    setTabOrder(m_eye, m_remember);

    connect(m_email, &QLineEdit::textChanged, this, &AccountSignInForm::updateSubmit);
    connect(m_password, &QLineEdit::textChanged, this, &AccountSignInForm::updateSubmit);
    connect(&m_account, &AccountStore::stateChanged, this, &AccountSignInForm::stateChanged);
    connect(&m_themes, &ThemeStore::tokensChanged, this, &AccountSignInForm::restyle);
    // A failure already standing when the form is built is no news.
    m_announced = failureOf(m_account.state());
    updateEye();
    restyle();
    // The first stateChanged call sets the enabled states, the error line and the submit state,
    // just as a real store change would.
    stateChanged();
}

AccountSignInForm::~AccountSignInForm()
{
    // The fields going with the form move the focus; by then this is no
    // longer a form to tell.
    disconnect(m_focusWatch);
    m_eye->removeEventFilter(this);
    // leave cancels a sign-in still in flight or detaches from one the backend already answered.
    leave();
}

void AccountSignInForm::buildSettingsRows()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *fields = new QFormLayout;
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    fields->addRow(QStringLiteral("E-mail"), m_email);
    fields->addRow(QStringLiteral("Senha"), m_passwordRow);
    layout->addLayout(fields);
    layout->addWidget(m_remember);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // The error line takes the stretch, pushing the buttons to the right edge.
    buttons->addWidget(m_error, 1, Qt::AlignVCenter);
    buttons->addSpacing(8);
    if (m_cancelButton)
        buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_submit);
    layout->addLayout(buttons);
    layout->addWidget(m_note);
}

void AccountSignInForm::buildSheetRows()
{
    m_email->setPlaceholderText(QStringLiteral("E-mail"));
    m_password->setPlaceholderText(QStringLiteral("Senha"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_email);
    layout->addWidget(m_passwordRow);
    layout->addWidget(m_remember);
    layout->addWidget(m_note);
    layout->addWidget(m_error);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    if (m_cancelButton)
        buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_submit);
    layout->addLayout(buttons);
}

bool AccountSignInForm::showsPassword() const
{
    return m_password->echoMode() == QLineEdit::Normal;
}

void AccountSignInForm::appear()
{
    // Each show re-reads the remember choice from memory, but a typed e-mail is never overwritten.
    m_remember->setChecked(m_memory.remember());
    if (m_email->text().isEmpty())
        m_email->setText(m_memory.lastEmail().value_or(QString()));
}

void AccountSignInForm::submit()
{
    if (m_noService)
        return;
    if (!AccountFormRules::canSubmit(m_email->text(), m_password->text()))
        return;
    // This guard matters for Return, which reaches submit through keyPressEvent even while the
    // button is disabled.
    if (m_account.state().kind == AccountStore::State::Kind::SigningIn)
        return;
    // A new UUID lets a finished run tell whether it is still the current submission.
    m_submission = Submission{QUuid::createUuid(), m_email->text(), m_password->text(), m_remember->isChecked()};
    // stopTask cancels the previous run's token; the new source is created right after.
    stopTask();
    m_task.emplace();
    AccountSignInFormTask::run(QPointer<AccountSignInForm>(this), &m_account, m_memory, *m_submission, m_task->token());
}

void AccountSignInForm::succeeded(const Submission &, const AccountUser &user)
{
    // The run is done, so the source is dropped without cancelling; m_submission stays as the
    // record of what was sent.
    m_task.reset();
    m_password->clear();
    // The action may close the sheet that holds this form: nothing of the
    // form is touched after it.
    const SignedIn action = m_onSignedIn;
    if (action)
        action(user);
}

void AccountSignInForm::runCancel()
{
    // The submission is cleared first, so a run that still completes can no longer match an id.
    m_submission.reset();
    stopTask();
    const Cancel action = m_cancel;
    if (action)
        action();
}

void AccountSignInForm::stopTask()
{
    if (m_task) {
        // The source is copied out and the optional emptied before cancel(), so the form no longer
        // holds it when cancellation takes effect.
        const CancellationSource task = *m_task;
        m_task.reset();
        task.cancel();
    }
}

void AccountSignInForm::leave()
{
    if (!m_task)
        return;
    // A request still out is cancelled; an answered one only loses its link to the form.
    if (m_account.state().kind == AccountStore::State::Kind::SigningIn) {
        stopTask();
        return;
    }
    // The backend has answered: a success stands and is remembered even
    // though the form goes (the pane swaps it out the moment the store is
    // signed in); only the form's own part, its completion, is dropped.
    m_task.reset();
    m_submission.reset();
}

void AccountSignInForm::toggleShowsPassword()
{
    // A click counts from where the focus was before it; a key on the
    // button counts from the button.
    QPointer<QWidget> before = m_eye->hasFocus() && m_focusBeforeEyeClick ? m_focusBeforeEyeClick
                                                                          : QPointer<QWidget>(QApplication::focusWidget());
    m_focusBeforeEyeClick = nullptr;
    m_password->setEchoMode(showsPassword() ? QLineEdit::Password : QLineEdit::Normal);
    updateEye();
    // On the next turn the password takes the focus exactly when it had it;
    // anything else a click took the focus from gets it back.
    QTimer::singleShot(0, this, [this, before] {
        if (before && before != m_eye && before->isEnabled() && before->isVisible())
            before->setFocus(Qt::OtherFocusReason);
    });
}

bool AccountSignInForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_eye && event->type() == QEvent::FocusIn)
        m_eyeClicked = static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason;
    return QWidget::eventFilter(watched, event);
}

void AccountSignInForm::updateEye()
{
    const QString help = showsPassword() ? kHidePassword : kShowPassword;
    m_eye->setToolTip(help);
    m_eye->setAccessibleName(help);
    const int side = 16;
    m_eye->setIconSize(QSize(side, side));
    // The icon takes the placeholder colour and the screen's pixel ratio; changeEvent redraws it
    // when the palette changes.
    m_eye->setIcon(eyeIcon(showsPassword(), palette().color(QPalette::PlaceholderText), side, devicePixelRatioF()));
}

void AccountSignInForm::stateChanged()
{
    const AccountStore::State &state = m_account.state();
    const bool busy = state.kind == AccountStore::State::Kind::SigningIn;
    // Focus is saved only on entering busy, while the e-mail field is still enabled; later busy
    // notifications keep the first record.
    if (busy && m_email->isEnabled()) {
        // Disabling the focused field moves the focus on; it comes back
        // when the fields do.
        QWidget *focused = QApplication::focusWidget();
        m_focusBeforeBusy = (focused == m_email || focused == m_password || focused == m_remember) ? focused : nullptr;
    }
    m_email->setEnabled(!busy);
    m_password->setEnabled(!busy);
    m_remember->setEnabled(!busy);
    m_submit->setBusy(busy);
    if (!busy && m_focusBeforeBusy) {
        QWidget *focused = QApplication::focusWidget();
        // Focus returns only if nothing has it or it is still inside the form, so focus the user
        // moved elsewhere is not taken back.
        if (!focused || isAncestorOf(focused))
            m_focusBeforeBusy->setFocus(Qt::OtherFocusReason);
        m_focusBeforeBusy = nullptr;
    }

    // Without a backend, the sheet shows the not-configured failure in every state.
    const std::optional<QString> failure =
        m_noService ? std::optional(AccountError::notConfigured().description()) : failureOf(state);
    m_error->setMessage(failure);
    // While signing in, m_announced becomes none, so the same failure after a retry is announced
    // again.
    if (failure && failure != m_announced)
        Announcer::announce(m_error, *failure);
    m_announced = failure;
    updateSubmit();
}

void AccountSignInForm::updateSubmit()
{
    const bool busy = m_account.state().kind == AccountStore::State::Kind::SigningIn;
    m_submit->setEnabled(!busy && AccountFormRules::canSubmit(m_email->text(), m_password->text()));
}

void AccountSignInForm::restyle()
{
    QPalette palette = m_error->palette();
    // The danger colour is set for all three groups, so the line keeps it while the window is
    // inactive or the line is disabled.
    const QColor danger = toQColor(m_themes.tokens().danger);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::WindowText, danger);
    m_error->setPalette(palette);
}

void AccountSignInForm::keyPressEvent(QKeyEvent *event)
{
    // Keys the fields, the toggle and the buttons pass on: Return is
    // "Entrar" from anywhere in the form, Escape is "Cancelar" when there is
    // one.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        submit();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && m_cancel) {
        runCancel();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AccountSignInForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateEye();
}

void AccountSignInForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows and hides come from the window system, such as minimising; only the
    // owner's show or hide refreshes the fields or lets go of a sign-in.
    if (!event->spontaneous())
        appear();
}

void AccountSignInForm::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        leave();
}

} // namespace ovix
