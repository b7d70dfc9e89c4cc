/*
 * Maps the cursor shape and blink enums to stored raw strings, picker titles, blink intervals and
 * engine caret styles. It also keeps the preference store, which loads both keys from UserDefaults
 * when built. Every change passes through update, which drops a change to the same value, emits
 * preferenceChanged, writes both keys and then pushes the value to each live registered view in
 * registration order. A view added later is brought up to date when it registers.
 */
#include "Terminal/CursorPreferences.h"

#include "Platform/UserDefaults.h"

namespace ovix {

// These strings are persisted. Renaming one makes existing stored values unreadable, and the
// constructor then falls back to the default.
QString rawValue(CursorShape shape)
{
    switch (shape) {
    case CursorShape::block: return QStringLiteral("block");
    case CursorShape::bar: return QStringLiteral("bar");
    case CursorShape::underline: return QStringLiteral("underline");
    }
    Q_UNREACHABLE();
}

QString title(CursorShape shape)
{
    switch (shape) {
    case CursorShape::block: return QStringLiteral("Bloco");
    case CursorShape::bar: return QStringLiteral("Linha vertical");
    case CursorShape::underline: return QStringLiteral("Sublinhado");
    }
    Q_UNREACHABLE();
}

QString rawValue(CursorBlink blink)
{
    switch (blink) {
    case CursorBlink::fast: return QStringLiteral("fast");
    case CursorBlink::normal: return QStringLiteral("normal");
    case CursorBlink::slow: return QStringLiteral("slow");
    case CursorBlink::steady: return QStringLiteral("steady");
    }
    Q_UNREACHABLE();
}

QString title(CursorBlink blink)
{
    switch (blink) {
    case CursorBlink::fast: return QStringLiteral("Piscar rápido");
    case CursorBlink::normal: return QStringLiteral("Piscar normal");
    case CursorBlink::slow: return QStringLiteral("Piscar devagar");
    case CursorBlink::steady: return QStringLiteral("Fixo");
    }
    Q_UNREACHABLE();
}

// The array is static, so the returned span stays valid after the call. Its order is the order in
// which the cases are listed to callers.
template <>
std::span<const CursorShape> allCases<CursorShape>()
{
    static constexpr CursorShape cases[] = {CursorShape::block, CursorShape::bar, CursorShape::underline};
    return cases;
}

template <>
std::span<const CursorBlink> allCases<CursorBlink>()
{
    static constexpr CursorBlink cases[] = {CursorBlink::fast, CursorBlink::normal, CursorBlink::slow,
                                            CursorBlink::steady};
    return cases;
}

// Seconds per toggle. For example, slow gives 1.0 and steady gives none.
std::optional<double> interval(CursorBlink blink)
{
    switch (blink) {
    case CursorBlink::fast: return 0.3;
    case CursorBlink::normal: return 0.6;
    case CursorBlink::slow: return 1.0;
    case CursorBlink::steady: return std::nullopt;
    }
    Q_UNREACHABLE();
}

// For example, fast gives 0.3 and steady gives the fallback 0.6.
double engineInterval(CursorBlink blink)
{
    return interval(blink).value_or(0.6);
}

// Blink speed does not enter the style, only whether the caret blinks. For example, bar with
// steady gives SteadyBar, and bar with slow or fast gives BlinkingBar. The final return covers a
// shape value outside the enum.
engine::CaretStyle CursorPreference::cursorStyle() const
{
    using engine::CaretStyle;
    const bool steady = blink == CursorBlink::steady;
    switch (shape) {
    case CursorShape::block: return steady ? CaretStyle::SteadyBlock : CaretStyle::BlinkingBlock;
    case CursorShape::bar: return steady ? CaretStyle::SteadyBar : CaretStyle::BlinkingBar;
    case CursorShape::underline: return steady ? CaretStyle::SteadyUnderline : CaretStyle::BlinkingUnderline;
    }
    return CaretStyle::BlinkingBlock;
}

// Each key is read on its own. A missing key keeps the default from CursorPreference, and
// unrecognised text also falls back to that default.
CursorPreferences::CursorPreferences(UserDefaults &defaults) : m_defaults(defaults)
{
    // An unknown stored text stays in the preferences until the next change.
    if (auto text = defaults.string(QString::fromLatin1(kShapeKey)))
        m_preference.shape = fromRawValue<CursorShape>(*text).value_or(CursorPreference().shape);
    if (auto text = defaults.string(QString::fromLatin1(kBlinkKey)))
        m_preference.blink = fromRawValue<CursorBlink>(*text).value_or(CursorPreference().blink);
}

// Built on the first call from the standard defaults and kept until the process exits.
CursorPreferences &CursorPreferences::shared()
{
    static CursorPreferences store(UserDefaults::standard());
    return store;
}

// Keeps the current blink, so only the shape can change.
void CursorPreferences::setShape(CursorShape shape)
{
    update({shape, m_preference.blink});
}

void CursorPreferences::setBlink(CursorBlink blink)
{
    update({m_preference.shape, blink});
}

void CursorPreferences::reset()
{
    update(CursorPreference());
}

// The signal fires after the assignment, so a slot that reads preference() sees the new value.
// Both keys are written even when only one changed. live() drops views that have been destroyed
// before the loop runs.
void CursorPreferences::update(CursorPreference next)
{
    if (next == m_preference)
        return;
    m_preference = next;
    emit preferenceChanged();
    m_defaults.setValue(QString::fromLatin1(kShapeKey), rawValue(next.shape));
    m_defaults.setValue(QString::fromLatin1(kBlinkKey), rawValue(next.blink));
    for (CursorApplicable *applier : m_appliers.live())
        applier->applyCursor(m_preference);
}

// insert refuses an object that is not a QObject or is already listed; in that case nothing is
// applied.
void CursorPreferences::registerApplier(CursorApplicable *applier)
{
    if (m_appliers.insert(applier))
        applier->applyCursor(m_preference);
}

} // namespace ovix
