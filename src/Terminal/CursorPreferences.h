#pragma once

#include "Engine/Emulator.h"
#include "Support/RawValue.h"
#include "Support/WeakList.h"

#include <QObject>
#include <QString>

#include <span>
#include <optional>

namespace ovix {

class UserDefaults;

enum class CursorShape { block, bar, underline };

enum class CursorBlink { fast, normal, slow, steady };

// Raw values ("block", "fast", ...) are what the preferences store; titles
// are what pickers show.
QString rawValue(CursorShape shape);
QString title(CursorShape shape);
QString rawValue(CursorBlink blink);
QString title(CursorBlink blink);
template <>
std::span<const CursorShape> allCases<CursorShape>();
template <>
std::span<const CursorBlink> allCases<CursorBlink>();

// Seconds between two toggles of the caret; none for a steady caret.
std::optional<double> interval(CursorBlink blink);
// What the terminal view is given: a steady caret still gets 0.6 s, which
// its steady style ignores.
double engineInterval(CursorBlink blink);

struct CursorPreference {
    CursorShape shape = CursorShape::block;
    CursorBlink blink = CursorBlink::normal;

    engine::CaretStyle cursorStyle() const;
    friend bool operator==(const CursorPreference &, const CursorPreference &) = default;
};

// Implemented by the terminal views (QObjects) that show the caret.
class CursorApplicable
{
public:
    virtual ~CursorApplicable() = default;
    virtual void applyCursor(const CursorPreference &preference) = 0;
};

// The caret's shape and blinking for every terminal, kept in the user's
// preferences and pushed to every registered view. Main thread only.
class CursorPreferences final : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kShapeKey = "ovix.cursor.shape";
    static constexpr const char *kBlinkKey = "ovix.cursor.blink";

    explicit CursorPreferences(UserDefaults &defaults);
    static CursorPreferences &shared();

    CursorPreference preference() const { return m_preference; }
    CursorShape shape() const { return m_preference.shape; }
    CursorBlink blink() const { return m_preference.blink; }
    void setShape(CursorShape shape);
    void setBlink(CursorBlink blink);
    void reset();

    // Adds a view (a QObject implementing CursorApplicable) and brings it up
    // to date at once; a view already registered is left alone.
    void registerApplier(CursorApplicable *applier);

signals:
    void preferenceChanged();

private:
    void update(CursorPreference next);

    CursorPreference m_preference;
    UserDefaults &m_defaults;
    WeakList<CursorApplicable> m_appliers;
};

} // namespace ovix
