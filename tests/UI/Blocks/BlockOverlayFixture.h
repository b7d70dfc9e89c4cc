#pragma once

// A block overlay over a real shell's session, in a window laid out as the
// terminal's tab lays it out.
#include "UI/Blocks/BlockOverlayView.h"

#include "Terminal/SessionFixture.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace ovix::test {

// A container as the terminal's tab builds it: the terminal view inset by 12
// points left and right, 8 at the top and 4 at the bottom, and the overlay
// over all of it.
class OverlayOverSession : public SessionEnvironment
{
protected:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 360;
    static constexpr QPoint kTextOrigin{12, 8};

    void TearDown() override
    {
        m_session.reset();
        m_host.reset();
        SessionEnvironment::TearDown();
    }

    void open(const char *shell)
    {
        m_session = makeSession(QStringLiteral("/usr/bin/") + QString::fromLatin1(shell));
        m_host = std::make_unique<QWidget>();
        m_host->resize(kWidth, kHeight);
        view()->setParent(m_host.get());
        view()->setGeometry(kTextOrigin.x(), kTextOrigin.y(), kWidth - 24, kHeight - 12);
        m_overlay = new BlockOverlayView(m_session.get(), nullptr, m_host.get());
        m_overlay->setGeometry(m_host->rect());
        m_overlay->raise();
        m_host->show();
        m_session->start();
        ASSERT_TRUE(waitForPrompt(*m_session)) << m_session->integrationStatus().toStdString();
    }

    OVIXTerminalView *view() const { return m_session->terminalView(); }
    QSize cell() const { return view()->cellSize(); }

    // Runs a command and waits until the overlay draws its finished block.
    std::uint64_t runBlock(const QString &command)
    {
        if (!run(*m_session, command))
            return 0;
        std::optional<std::uint64_t> id;
        for (const Block &block : m_session->blocks()) {
            if (block.command == command && block.isFinished())
                id = block.id;
        }
        if (!id) {
            ADD_FAILURE() << "no block for " << command.toStdString();
            return 0;
        }
        // The next prompt printed and drawn: the block's rows are final.
        EXPECT_TRUE(settle()) << command.toStdString();
        EXPECT_TRUE(waitUntil([&] { return item(*id) != nullptr; })) << command.toStdString();
        return *id;
    }

    const BlockSceneItem *item(std::uint64_t id) const
    {
        const auto &items = m_overlay->scene().items;
        const auto found =
            std::find_if(items.begin(), items.end(), [id](const BlockSceneItem &i) { return i.id == id; });
        return found == items.end() ? nullptr : &*found;
    }

    std::optional<BlockSpan> span(std::uint64_t id) const
    {
        for (const BlockSpan &s : m_session->blockSnapshot().spans) {
            if (s.id == id)
                return s;
        }
        return std::nullopt;
    }

    BufferRow topRow() const { return m_session->blockSnapshot().marks.topVisibleRow(); }

    // The host's y of the top of an absolute row.
    int rowY(BufferRow row) const { return kTextOrigin.y() + int(row - topRow()) * cell().height(); }

    // Delivers a mouse event the way Qt routes it: to the widget under the point.
    QWidget *deliver(QEvent::Type type, QPoint point, Qt::MouseButton button = Qt::NoButton,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = m_host->childAt(point);
        if (!target)
            target = m_host.get();
        const QPointF local = target->mapFrom(m_host.get(), QPointF(point));
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, local, m_host->mapToGlobal(QPointF(point)), button, buttons, modifiers);
        QApplication::sendEvent(target, &event);
        return target;
    }
    QWidget *click(QPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = deliver(QEvent::MouseButtonPress, point, Qt::LeftButton, modifiers);
        deliver(QEvent::MouseButtonRelease, point, Qt::LeftButton, modifiers);
        return target;
    }
    bool isTerminal(const QWidget *widget) const { return widget == view() || view()->isAncestorOf(widget); }

    // The host as shown, and as shown without the overlay.
    std::pair<QImage, QImage> grabWithAndWithout()
    {
        const QImage with = m_host->grab().toImage();
        m_overlay->setVisible(false);
        const QImage without = m_host->grab().toImage();
        m_overlay->setVisible(true);
        return {with, without};
    }

    // Waits until the shell has printed its prompt and the overlay has drawn
    // all of it, so that a further pass finds nothing new.
    bool settle()
    {
        return waitUntil([&] {
            const bool prompted = view()->emulator().read([](const engine::ScreenReader &reader) {
                return reader.cursor().column > 0;
            });
            QCoreApplication::processEvents();
            m_overlay->runPass();
            const std::uint64_t passes = m_overlay->drawnPasses();
            m_overlay->runPass();
            return prompted && m_overlay->drawnPasses() == passes;
        }, kShellTimeoutMs);
    }

    std::unique_ptr<TerminalSession> m_session;
    std::unique_ptr<QWidget> m_host;
    BlockOverlayView *m_overlay = nullptr;
};

} // namespace ovix::test
