#pragma once

#include "Support/WeakList.h"

#include <QObject>

namespace ovix {

class UserDefaults;

// Something that shows blocks or not, following the block preference.
class BlocksApplicable
{
public:
    virtual ~BlocksApplicable() = default;
    virtual void applyBlocks(bool enabled) = 0;
};

// The one switch for command blocks in every session, stored as a Bool.
// Main thread only.
class BlockPreferences final : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kKey = "ovix.terminal.blocks";

    explicit BlockPreferences(UserDefaults &defaults);
    static BlockPreferences &shared();

    bool isEnabled() const { return m_enabled; }
    // Stores and applies a new value; the same value does nothing.
    void setEnabled(bool enabled);

    // Adds an applier (a QObject implementing BlocksApplicable) and applies
    // the current value at once; one already listed is left alone.
    void registerApplier(BlocksApplicable *applier);

signals:
    void enabledChanged();

private:
    bool m_enabled = true;
    UserDefaults &m_defaults;
    WeakList<BlocksApplicable> m_appliers;
};

} // namespace ovix
