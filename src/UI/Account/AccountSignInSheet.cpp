/*
 * Builds the sign-in sheet dialog. A bold title label, a wrapped reason label and an
 * AccountSignInForm sit in a fixed-size vertical layout. The first construction installs, once per
 * process, an accessibility factory that gives the Heading role to any QLabel carrying the
 * sheet-heading property, and the title sets that property. The form's cancel callback rejects the
 * dialog, and its sign-in callback accepts the dialog before it runs the caller's callback. The
 * short constructor passes the shared theme store and a memory over the standard user defaults to
 * the full one.
 */
#include "UI/Account/AccountSignInSheet.h"

#include "Platform/UserDefaults.h"
#include "Theme/ThemeStore.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QVBoxLayout>

namespace ovix {

namespace {

// Dynamic property name that marks a QLabel as the sheet's heading. The factory below checks the
// same key that the constructor sets, so both must use this constant.
constexpr const char *kSheetHeadingProperty = "ovixSheetHeading";

// The sheet's title is its heading for assistive technologies.
class SheetHeadingAccessible final : public QAccessibleWidget
{
public:
    // Reports the label with the Heading role rather than the role a plain label would get.
    explicit SheetHeadingAccessible(QLabel *label) : QAccessibleWidget(label, QAccessible::Heading) {}

    QString text(QAccessible::Text kind) const override
    {
        // The accessible name is the label's text, read at query time, so later setText calls show
        // through. Every other text kind falls back to the base class.
        if (kind == QAccessible::Name)
            return static_cast<QLabel *>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

// Qt consults installed factories by class name, and returning nullptr lets the default interface
// be built. Only a QLabel whose heading property is true gets the Heading interface.
QAccessibleInterface *sheetHeadingAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("QLabel") && object && object->property(kSheetHeadingProperty).toBool())
        return new SheetHeadingAccessible(static_cast<QLabel *>(object));
    return nullptr;
}

} // namespace

AccountSignInSheet::AccountSignInSheet(AccountStore &account, const QString &reason,
                                       AccountSignInForm::SignedIn onSignedIn, QWidget *parent)
    : AccountSignInSheet(account, reason, std::move(onSignedIn), ThemeStore::shared(),
                         AccountSignInMemory(UserDefaults::standard()), parent)
{
}

AccountSignInSheet::AccountSignInSheet(AccountStore &account, const QString &reason,
                                       AccountSignInForm::SignedIn onSignedIn, ThemeStore &themes,
                                       AccountSignInMemory memory, QWidget *parent)
    : QDialog(parent)
{
    // A function-local static runs the lambda once per process, so opening many sheets installs
    // the factory only once.
    static const bool installed = [] {
        QAccessible::installFactory(sheetHeadingAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setWindowTitle(kTitle);
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kWidth);
    // The dialog's font gets a pixel size of 14. The child labels created below take their font
    // from it, and the title copies it before turning bold.
    QFont base = font();
    base.setPixelSize(14);
    setFont(base);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    // SetFixedSize makes the dialog take its layout's size hint, so the height follows the
    // reason's wrapping while the width stays kWidth.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_title = new QLabel(this);
    // The property is set before any accessible interface exists for the label, so the factory
    // sees it when one is first requested.
    m_title->setProperty(kSheetHeadingProperty, true);
    m_title->setText(kTitle);
    m_title->setTextFormat(Qt::PlainText);
    QFont headline = m_title->font();
    headline.setBold(true);
    m_title->setFont(headline);
    layout->addWidget(m_title);

    m_reason = new QLabel(reason, this);
    // Plain text, so the caller's reason is never read as rich text.
    m_reason->setTextFormat(Qt::PlainText);
    m_reason->setWordWrap(true);
    // The placeholder palette role gives the reason a muted colour under the title.
    m_reason->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_reason);

    const auto signedIn = [this, onSignedIn = std::move(onSignedIn)](const AccountUser &user) {
        // The sheet is gone before the caller's next step runs.
        const AccountSignInForm::SignedIn action = onSignedIn;
        accept();
        if (action)
            action(user);
    };
    // The form's cancel action rejects the sheet, and a sign-in goes through signedIn above.
    m_form = new AccountSignInForm(account, AccountSignInForm::Placement::sheet, [this] { reject(); }, signedIn,
                                   themes, memory, this);
    layout->addSpacing(4);
    layout->addWidget(m_form);
    // Form width is kWidth minus the layout's 20-pixel left and right margins: 400 - 40 = 360.
    m_form->setFixedWidth(kWidth - 40);
}

} // namespace ovix
