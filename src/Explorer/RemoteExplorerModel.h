#pragma once

#include <QObject>

#include <cstdint>

namespace ovix {

// The SFTP explorer that follows an ssh typed in a local tab. Each tab owns
// one; it stays idle until the explorer can open links of its own.
class RemoteExplorerModel final : public QObject
{
    Q_OBJECT

public:
    enum class Status : std::uint8_t { idle, connecting, connected, failed };

    explicit RemoteExplorerModel(QObject *parent = nullptr);

    Status status() const { return m_status; }
    // Drops the explorer's link and goes idle; closing the old link runs in
    // the background.
    void shutdown();

signals:
    void statusChanged();

private:
    Status m_status = Status::idle;
};

} // namespace ovix
