#pragma once

#include "Permissions/PermissionItem.h"

#include <QList>
#include <QObject>

#include <optional>

namespace ovix {

// Where the first-run sheet stands: one step per permission asked for, then
// the summary. It only moves forward, one step at a time, and stays on the
// summary. Main thread; indexChanged fires only on a change.
class OnboardingFlow final : public QObject
{
    Q_OBJECT

public:
    // A permission's step, or the summary (no item).
    struct Step {
        std::optional<PermissionItem> permission;

        static Step of(PermissionItem item) { return Step{item}; }
        static Step summary() { return Step{}; }
        bool isSummary() const { return !permission; }
        friend bool operator==(const Step &, const Step &) = default;
    };

    // Duplicates stay separate steps.
    explicit OnboardingFlow(const QList<PermissionItem> &items, QObject *parent = nullptr);

    const QList<Step> &steps() const { return m_steps; }
    int index() const { return m_index; }
    // Kept within the steps.
    void setIndex(int index);
    const Step &current() const { return m_steps.at(m_index); }
    bool isLast() const { return m_index + 1 == m_steps.size(); }

    // Both move to the next step and do nothing on the summary; postpone()
    // is the user leaving the permission for later.
    void advance();
    void postpone() { advance(); }

signals:
    void indexChanged(int index);

private:
    QList<Step> m_steps;
    int m_index = 0;
};

} // namespace ovix
