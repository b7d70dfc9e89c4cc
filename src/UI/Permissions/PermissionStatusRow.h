#pragma once

#include "Permissions/PermissionItem.h"
#include "UI/Composer/ThemedView.h"

class QLabel;

namespace ovix {

class AssistantSymbolView;
class PermissionStatusBadge;

// One permission as a row: its icon in a fixed column, the title over the
// reason (which wraps as far as it needs), and the status badge at its full
// width on the trailing edge. Screen readers meet one element. Main thread.
class PermissionStatusRow final : public ThemedView
{
    Q_OBJECT

public:
    PermissionStatusRow(PermissionItem item, PermissionStatus status, qint64 grantCount, bool animated,
                        QWidget *parent = nullptr);

    PermissionItem item() const { return m_item; }
    void set(PermissionStatus status, qint64 grantCount);
    PermissionStatusBadge &badge() const { return *m_badge; }
    QLabel &reasonLabel() const { return *m_reason; }
    AssistantSymbolView &icon() const { return *m_icon; }

protected:
    void restyle() override;

private:
    void describe();

    PermissionItem m_item;
    AssistantSymbolView *m_icon;
    QLabel *m_title;
    QLabel *m_reason;
    PermissionStatusBadge *m_badge;
};

} // namespace ovix
