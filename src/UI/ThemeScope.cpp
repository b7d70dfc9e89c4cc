/*
 * Keeps one token set per root widget as a named direct child; lookups walk up the parents to the
 * nearest one, and setTokens signals only on a real change.
 */
#include "UI/ThemeScope.h"

#include <QWidget>

namespace ovix {

namespace {
const char *const kScopeName = "ovix-theme-scope";
}

ThemeScope::ThemeScope(QWidget *root) : QObject(root), m_tokens(ThemeTokens::fallback())
{
    setObjectName(QString::fromLatin1(kScopeName));
}

ThemeScope *ThemeScope::install(QWidget *root)
{
    // An existing named child is reused, so repeated calls return the same scope.
    if (auto *existing = root->findChild<ThemeScope *>(QString::fromLatin1(kScopeName), Qt::FindDirectChildrenOnly))
        return existing;
    return new ThemeScope(root);
}

ThemeScope *ThemeScope::find(const QWidget *widget)
{
    // The search starts at the widget itself, then checks each ancestor's direct children.
    for (const QWidget *at = widget; at; at = at->parentWidget()) {
        if (auto *scope = at->findChild<ThemeScope *>(QString::fromLatin1(kScopeName), Qt::FindDirectChildrenOnly))
            return scope;
    }
    return nullptr;
}

ThemeTokens ThemeScope::tokensFor(const QWidget *widget)
{
    const ThemeScope *scope = find(widget);
    return scope ? scope->tokens() : ThemeTokens::fallback();
}

void ThemeScope::setTokens(const ThemeTokens &tokens)
{
    // Equal tokens emit nothing, so listeners repaint only on an actual change.
    if (tokens == m_tokens)
        return;
    m_tokens = tokens;
    emit tokensChanged();
}

} // namespace ovix
