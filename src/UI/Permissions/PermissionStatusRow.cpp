/*
 * Lays out one permission as an icon, its title over its wrapped reason, and a status badge, and
 * presents them to screen readers as a single element. set() forwards status and grant count to
 * the badge and then copies the badge's accessible name, so the row's name always follows the
 * badge. restyle() recolours the icon and texts from the theme tokens.
 */
#include "UI/Permissions/PermissionStatusRow.h"

#include "Platform/TextSize.h"
#include "UI/Assistant/AssistantSymbols.h"
#include "UI/Permissions/PermissionStatusBadge.h"
#include "UI/ThemeScope.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ovix {

namespace {

constexpr qreal kRowIconSide = 18;
constexpr int kRowIconColumn = 26;

} // namespace

PermissionStatusRow::PermissionStatusRow(PermissionItem item, PermissionStatus status, qint64 grantCount,
                                         bool animated, QWidget *parent)
    : ThemedView(parent)
    , m_item(item)
    , m_icon(new AssistantSymbolView(symbolName(item), kRowIconSide, this))
    , m_title(new QLabel(title(item), this))
    , m_reason(new QLabel(reason(item), this))
    , m_badge(new PermissionStatusBadge(item, status, grantCount, animated, this))
{
    m_icon->setFrameWidth(kRowIconColumn);
    m_title->setFont(TextSize::sized(font(), 14, QFont::Medium));
    m_reason->setFont(TextSize::sized(font(), 12, QFont::Normal));
    m_reason->setWordWrap(true);
    // The texts are read through the row, once.
    for (QWidget *part : {static_cast<QWidget *>(m_title), static_cast<QWidget *>(m_reason)})
        part->setAccessibleName(QString());

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(m_title);
    texts->addWidget(m_reason);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    // The texts take stretch 1 and all spare width, leaving the badge at its fixed size hint.
    row->addLayout(texts, 1);
    row->addWidget(m_badge, 0, Qt::AlignTop);
    describe();
}

void PermissionStatusRow::set(PermissionStatus status, qint64 grantCount)
{
    // The badge is updated first so that describe() reads its new name.
    m_badge->set(status, grantCount);
    describe();
}

void PermissionStatusRow::describe()
{
    // The row reads as the badge's "title: label", with the reason as its description.
    setAccessibleName(m_badge->accessibleName());
    setAccessibleDescription(reason(m_item));
}

void PermissionStatusRow::restyle()
{
    const ThemeTokens tokens = ThemedView::tokens();
    m_icon->set(symbolName(m_item), kRowIconSide, toQColor(tokens.accent));
    setTextColor(m_title, toQColor(tokens.textPrimary));
    setTextColor(m_reason, toQColor(tokens.textSecondary));
}

} // namespace ovix
