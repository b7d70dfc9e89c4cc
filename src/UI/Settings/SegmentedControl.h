#pragma once

#include <QAbstractButton>
#include <QVariant>
#include <QWidget>

#include <vector>

class QHBoxLayout;

namespace ovix {

// One choice among a few, shown side by side in one rounded group with the
// chosen segment raised. The segments are checkable, mutually exclusive
// buttons: Tab reaches the chosen one, the arrow keys move the choice, and
// screen readers meet a group of radio buttons named after the control.
// Main thread.
class SegmentedControl final : public QWidget
{
    Q_OBJECT

public:
    explicit SegmentedControl(const QString &accessibleName, QWidget *parent = nullptr);

    // Adds a segment at the end; `data` identifies it (a case's raw value).
    QAbstractButton *addSegment(const QString &title, const QVariant &data);
    int count() const { return int(m_segments.size()); }
    QAbstractButton *segment(int index) const { return m_segments.at(std::size_t(index)); }
    QVariant segmentData(int index) const;
    int indexOfData(const QVariant &data) const;

    // -1 while none is chosen.
    int currentIndex() const;
    QVariant currentData() const;
    // Shows a choice without reporting it: what the program sets is not a
    // choice of the user.
    void setCurrentIndex(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // The user chose the segment at `index` (by pointer or keyboard).
    void activated(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QHBoxLayout *m_row;
    std::vector<QAbstractButton *> m_segments;
};

} // namespace ovix
