#pragma once

#include "Support/Cancellation.h"

#include <QObject>

#include <optional>

class QWidget;

namespace ovix {

class PermissionsModel;

// Runs the model's monitor() while `view` is on screen: started when it is
// shown, cancelled when it is hidden or goes. Main thread.
class PermissionsMonitor final : public QObject
{
    Q_OBJECT

public:
    PermissionsMonitor(PermissionsModel &model, QWidget *view);
    ~PermissionsMonitor() override;

    bool isRunning() const { return m_run.has_value(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void start();
    void stop();

    PermissionsModel &m_model;
    std::optional<CancellationSource> m_run;
};

} // namespace ovix
