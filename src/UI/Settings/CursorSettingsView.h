#pragma once

#include "UI/Settings/SettingsForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace ovix {

class BlockPreferences;
class CursorPreferences;
class CursorPreview;
class RenderingPreferences;
class RenderingStatus;
class SegmentedControl;
class ThemeStore;

// The "Terminal" pane of the settings window: the caret's shape and blink
// with a live sample, the command blocks switch, and the renderer with the
// status of what really draws. Every control goes through its store, which
// keeps the value and applies it to every open terminal at once; the pane
// shows each store's value anew whenever it changes, wherever from.
//
// Main thread only; the stores outlive the pane.
class CursorSettingsView final : public SettingsForm
{
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("Terminal");

    CursorSettingsView(CursorPreferences &cursor, RenderingPreferences &rendering, BlockPreferences &blocks,
                       ThemeStore &themes, QWidget *parent = nullptr);

    SegmentedControl *shapePicker() const { return m_shape; }
    QComboBox *blinkPicker() const { return m_blink; }
    CursorPreview *preview() const { return m_preview; }
    QPushButton *restoreButton() const { return m_restore; }
    QCheckBox *blocksToggle() const { return m_blocksToggle; }
    SegmentedControl *renderingPicker() const { return m_rendering; }
    RenderingStatus *renderingStatus() const { return m_status; }

private:
    void syncCursor();
    void syncRendering();
    void syncColors();

    CursorPreferences &m_cursor;
    RenderingPreferences &m_renderingStore;
    BlockPreferences &m_blocks;
    ThemeStore &m_themes;

    SegmentedControl *m_shape = nullptr;
    QComboBox *m_blink = nullptr;
    CursorPreview *m_preview = nullptr;
    QPushButton *m_restore = nullptr;
    QCheckBox *m_blocksToggle = nullptr;
    SegmentedControl *m_rendering = nullptr;
    RenderingStatus *m_status = nullptr;
};

} // namespace ovix
