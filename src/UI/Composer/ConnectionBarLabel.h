#pragma once

#include "Shell/ConnectionPhase.h"
#include "UI/Composer/ThemedView.h"

#include <QString>

class QHBoxLayout;

namespace ovix {

class ConnectionElapsed;
class ElidedLabel;
class SymbolView;

// What the bottom bar shows instead of the input bar while a connection is
// made or waits for the user's answer in the terminal: the longest variant
// that fits the width, down to a spinner or a lock alone. Any other phase
// shows nothing. Its screen-reader label and tooltip are the phase's
// sentence. Main thread.
class ConnectionBarLabel final : public ThemedView
{
    Q_OBJECT

public:
    explicit ConnectionBarLabel(const ConnectionPhase &phase = ConnectionPhase::idle(), QWidget *parent = nullptr);

    const ConnectionPhase &phase() const { return m_phase; }
    void setPhase(const ConnectionPhase &phase);

    // Which variant shows: 0 the longest; -1 none (a phase without a label).
    int shownVariant() const { return m_shown; }
    int variantCount() const { return int(m_variants.size()); }
    // The text of the shown variant; empty for the symbol or spinner alone.
    QString shownText() const;
    // The elapsed time of the first connecting variant, while it exists.
    ConnectionElapsed *elapsed() const { return m_elapsed; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void restyle() override;

private:
    void rebuild();
    void choose();
    QWidget *variant(const QString &text, bool spinner, bool elapsedSince, Instant since);

    ConnectionPhase m_phase;
    QList<QWidget *> m_variants;
    QList<QString> m_texts;
    ConnectionElapsed *m_elapsed = nullptr;
    int m_shown = -1;
};

} // namespace ovix
