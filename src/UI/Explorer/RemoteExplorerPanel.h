#pragma once

#include "Explorer/RemoteEntry.h"
#include "Explorer/SFTPConnection.h"
#include "Support/Result.h"
#include "UI/Composer/ThemedView.h"

#include <cstdint>
#include <functional>
#include <optional>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QListView;
class QMenu;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace ovix {

class AssistantSymbolView;
class RemoteEntryDelegate;
class RemoteEntryListModel;
class RemotePreviewSheet;
class RemoteProgressView;
class RemoteUnavailableView;

// What the two remote explorers (the SSH profile tab's and the one that
// follows a typed ssh) have in common: the header with the refresh button,
// the folder bar, the list with its row menu, the hidden-files toggle, the
// footer, the preview sheet, and the state those show. Each explorer adds
// its own content views and lays out its toggle and footer, runs its own
// operations, and renders the rest of its state.
//
// Threads: main thread only. An explorer starts each operation in one of
// two slots (`request` for listings and link resolutions, the preview read
// for the sheet) with a ticket and a way to stop it; starting one stops the
// slot's older one, and a result whose ticket is no longer its slot's
// changes nothing.
class RemoteExplorerPanel : public ThemedView
{
    Q_OBJECT

public:
    using PathAction = std::function<void(const QString &path)>;

    ~RemoteExplorerPanel() override;

    const QString &directory() const { return m_directory; }
    const QList<RemoteEntry> &entries() const { return m_entries; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    bool requestRunning() const { return m_request.has_value(); }
    const std::optional<RemoteEntry> &selected() const { return m_selected; }
    const std::optional<QString> &preview() const { return m_preview; }
    const std::optional<QString> &previewError() const { return m_previewError; }
    bool showHidden() const { return m_showHidden; }

    virtual void load(const QString &path) = 0;
    virtual void open(const RemoteEntry &entry) = 0;
    void setShowHidden(bool show);
    // The row menu of the visible entry at `row`: empty for a repaired name.
    QMenu *rowMenu(int row, QWidget *parent);

    // Parts, for tests and the window's layout probe.
    QLabel *titleLabel() const { return m_title; }
    QToolButton *refreshButton() const { return m_refresh; }
    QToolButton *parentButton() const { return m_parent; }
    QLabel *pathLabel() const { return m_path; }
    QListView *listView() const { return m_list; }
    RemoteEntryListModel *listModel() const { return m_listModel; }
    QCheckBox *hiddenToggle() const { return m_hidden; }
    QWidget *shownContent() const;
    RemotePreviewSheet *previewSheet() const { return m_sheet; }

signals:
    // After every change of what the view shows.
    void stateChanged();

protected:
    // Lays out the header, the folder bar and the content between two
    // dividers, the title and the path in the given fonts; the hidden-files
    // toggle takes `caption` as well. The content holds the list, the
    // progress and the failure, in that order.
    RemoteExplorerPanel(const QFont &title, const QFont &caption, const QString &footer, QWidget *parent);

    // The colours both explorers share; an explorer with more parts adds
    // its own after this.
    void restyle() override;
    // Brings every part up to date with the state, then emits stateChanged.
    virtual void render() = 0;
    // Shows the progress while listing, else the failure with its reason,
    // else the list.
    void showListing();
    // The tail of every render: the rows, the toggle, the sheet's content,
    // and the signal.
    void renderCommon();

    using Stop = std::function<void()>;
    // Starts the next operation of a slot, stopping the one it replaces,
    // and returns its ticket.
    std::uint64_t startRequest(Stop stop);
    std::uint64_t startPreviewRead(Stop stop);
    void cancelRequest();
    void cancelPreviewRead();
    // True when `ticket` is the slot's running operation, which then ends.
    bool endRequest(std::uint64_t ticket);
    bool endPreviewRead(std::uint64_t ticket);

    template <class Error>
    void finishListing(std::uint64_t ticket, Expected<RemoteListing, Error> result);
    template <class Error>
    void finishPreview(std::uint64_t ticket, const QString &entryID, Expected<QString, Error> result);

    // Selects `entry` and shows the sheet for it, its text not read yet.
    void showPreviewSheet(const RemoteEntry &entry);
    void closePreview();

    PathAction m_insertPath;

    QString m_directory;
    QList<RemoteEntry> m_entries;
    bool m_loading = false;
    std::optional<QString> m_error;
    std::optional<RemoteEntry> m_selected;
    std::optional<QString> m_preview;
    std::optional<QString> m_previewError;
    bool m_showHidden = false;

    AssistantSymbolView *m_symbol;
    QLabel *m_title;
    QToolButton *m_refresh;
    QToolButton *m_parent;
    QLabel *m_path;
    QStackedWidget *m_content;
    RemoteProgressView *m_progress;
    RemoteUnavailableView *m_failure;
    QListView *m_list;
    RemoteEntryListModel *m_listModel;
    RemoteEntryDelegate *m_delegate;
    QCheckBox *m_hidden;
    QLabel *m_footer;
    RemotePreviewSheet *m_sheet;
    QVBoxLayout *m_column;
    QHBoxLayout *m_folderBar;

private:
    struct Slot {
        std::uint64_t ticket = 0;
        Stop stop;
    };
    std::uint64_t startSlot(std::optional<Slot> &slot, Stop stop);
    static void stopSlot(std::optional<Slot> &slot);
    static bool endSlot(std::optional<Slot> &slot, std::uint64_t ticket);

    void insertFromSheet();
    void showRowMenu(const QPoint &position);

    std::optional<Slot> m_request;
    std::optional<Slot> m_previewRead;
    std::uint64_t m_nextTicket = 0;
};

template <class Error>
void RemoteExplorerPanel::finishListing(std::uint64_t ticket, Expected<RemoteListing, Error> result)
{
    // A listing that a newer request replaced, or the view forgot, is stale.
    if (!endRequest(ticket))
        return;
    if (result) {
        m_directory = result->path;
        m_entries = std::move(result->entries);
    } else {
        m_error = result.error().description();
    }
    m_loading = false;
    render();
}

template <class Error>
void RemoteExplorerPanel::finishPreview(std::uint64_t ticket, const QString &entryID, Expected<QString, Error> result)
{
    if (!endPreviewRead(ticket))
        return;
    if (result) {
        if (m_selected && m_selected->id == entryID)
            m_preview = std::move(*result);
    } else {
        m_previewError = result.error().description();
    }
    render();
}

} // namespace ovix
