#pragma once

#include <QCollator>
#include <QLocale>
#include <QStringView>

namespace ovix {

// The order a file manager shows names in: the locale's collation, case
// ignored, runs of digits compared by value ("file2" before "file10").
// Both explorers sort with it. A collator is not shared between threads:
// each sort makes its own.
class FileManagerOrder
{
public:
    explicit FileManagerOrder(const QLocale &locale = QLocale());

    bool lessThan(QStringView left, QStringView right) const;
    // Folders first, then names in the order above.
    bool lessThan(bool leftIsFolder, QStringView left, bool rightIsFolder, QStringView right) const;
    // A key that orders as lessThan does: a long list sorts faster on keys
    // made once per name than on names collated at every comparison.
    QCollatorSortKey sortKey(const QString &name) const { return m_collator.sortKey(name); }

private:
    QCollator m_collator;
};

} // namespace ovix
