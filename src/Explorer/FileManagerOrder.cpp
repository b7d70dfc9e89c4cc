/*
 * Orders names through one QCollator set to compare digit runs by value and to ignore case; both
 * lessThan overloads and sortKey use it.
 */
#include "Explorer/FileManagerOrder.h"

namespace ovix {

FileManagerOrder::FileManagerOrder(const QLocale &locale)
    : m_collator(locale)
{
    m_collator.setNumericMode(true);
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

bool FileManagerOrder::lessThan(QStringView left, QStringView right) const
{
    return m_collator.compare(left, right) < 0;
}

bool FileManagerOrder::lessThan(bool leftIsFolder, QStringView left, bool rightIsFolder, QStringView right) const
{
    if (leftIsFolder != rightIsFolder)
        return leftIsFolder;
    return lessThan(left, right);
}

} // namespace ovix
