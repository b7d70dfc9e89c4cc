#pragma once

#include "Engine/Widget/TerminalWidget.h"
#include "Support/DelayedTask.h"
#include "Terminal/CursorPreferences.h"
#include "Terminal/RenderingPreferences.h"
#include "Theme/ThemeApplicable.h"

#include <QAccessible>
#include <QPointer>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace ovix {

// The system's terminal view: the engine's widget plus the theme, caret and
// renderer choices of the preference stores.
class OVIXTerminalView : public engine::TerminalWidget,
                         public ThemeApplicable,
                         public CursorApplicable,
                         public RenderingApplicable
{
    Q_OBJECT
public:
    using MetalSwitch = std::function<std::optional<engine::RendererError>(OVIXTerminalView &, bool on)>;

    explicit OVIXTerminalView(const QFont &font, QWidget *parent = nullptr);

    // ThemeApplicable
    void applyTheme(const Theme &theme, const ThemeTokens &tokens) override;
    // CursorApplicable
    void applyCursor(const CursorPreference &preference) override;
    // RenderingApplicable
    std::optional<RenderingOutcome> renderingOutcome() const override { return m_renderingOutcome; }
    void setOnRenderingOutcomeChanged(std::function<void()> callback) override
    {
        m_onRenderingOutcomeChanged = std::move(callback);
    }
    void applyRendering(TerminalRendering rendering) override;

    TerminalRendering chosenRendering() const { return m_chosenRendering; }
    // Whether the view has joined a top-level window: from its first showing
    // there until it is moved out of it. Hiding it (a minimised window, a tab
    // put behind another) keeps it there.
    bool hasWindow() const { return !m_window.isNull(); }

    // The renderer switch and the question whether the GPU draws now; tests
    // replace them.
    MetalSwitch metalSwitch;
    std::function<bool(const OVIXTerminalView &)> rendersWithMetal;
    std::chrono::milliseconds rendererRetryDelay{250};

    // Callbacks set once by the session and the tab's views; all run on the
    // main thread, the engine's notifications hopped there first.
    // The view entered or left a window, or the window moved to a screen of
    // another pixel density.
    std::function<void()> onWindowChanged;
    // The view entered a window, after the renderer was applied.
    std::function<void()> onMounted;
    // A mouse press, before the terminal handles it.
    std::function<void()> onUserMouseDown;
    // The engine switched buffers; true when the alternate screen is active.
    std::function<void(bool alternate)> onAlternateScreenChanged;
    // An OSC 133 mark was parsed.
    std::function<void(const engine::SemanticPromptEvent &)> onSemanticPrompt;
    // A paste whose clipboard carries only an image, while input goes to the terminal.
    std::function<void()> onImagePaste;
    // The user typed or pasted text while input goes to the terminal.
    std::function<void()> onUserText;

    // The control bytes of the child's terminal settings (none without a
    // child); read by the engine from any thread.
    void setPasteProvider(std::function<std::optional<QByteArray>()> provider);
    // Told on the main thread whenever the selection changed.
    void setSelectionListener(std::function<void()> listener);

    void applyChosenRenderer(int attempt);

    // Scrolls so that `line` is the top row, or to the bottom without one,
    // and tells assistive technology that the shown rows moved: a scroll the
    // user asked for by a command rather than by the scroll bar.
    void scrollAnnouncing(std::optional<std::uint64_t> line);
    // Where the view's accessibility events go; tests replace it (the
    // offscreen platform delivers none).
    std::function<void(QAccessibleEvent &)> postAccessibilityEvent = [](QAccessibleEvent &event) {
        QAccessible::updateAccessibility(&event);
    };

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void pasteFromClipboard() override;
    QByteArray controlBytesForPaste() const override;
    void selectionChanged() override;
    void bufferActivated(bool alternate) override;
    void semanticPromptReceived(const engine::SemanticPromptEvent &event) override;

private:
    void scheduleCPURetry(int attempt);
    void setOutcome(RenderingOutcome outcome);
    void gpuFailed(const engine::RendererError &error);
    void joinWindow();
    void leaveWindow();

    TerminalRendering m_chosenRendering = TerminalRendering::automatic;
    std::optional<RenderingOutcome> m_renderingOutcome;
    std::function<void()> m_onRenderingOutcomeChanged;
    DelayedTask m_cpuRetryTask{this};
    QPointer<QWidget> m_window; // the top-level window joined

    // Guards the two slots the engine reads off the main thread.
    mutable std::mutex m_pasteLock;
    std::function<std::optional<QByteArray>()> m_pasteProvider;
    std::function<void()> m_selectionListener;
};

} // namespace ovix
