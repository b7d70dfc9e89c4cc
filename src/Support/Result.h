#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace ovix {

// The one result type of the project: a value, or the typed reason it could
// not be made. It follows std::expected (C++23, which our C++20 build lacks)
// closely enough that moving to it later is a rename:
//
//     Expected<Profile, DecodeError> Profile::fromJson(const QJsonValue &);
//
//     auto profile = Profile::fromJson(value);
//     if (!profile)
//         return Unexpected(profile.error());
//     use(*profile);
//
// A failure is made with `Unexpected(error)`; a value converts implicitly.
// `value()`, `*` and `->` on a failure throw std::bad_variant_access, so a
// forgotten check fails loudly instead of reading garbage. `Expected<void, E>`
// serves operations that only succeed or fail.

template <class E>
struct Unexpected {
    E error;
};
template <class E>
Unexpected(E) -> Unexpected<E>;

namespace detail {
template <class T>
struct IsUnexpected : std::false_type {};
template <class E>
struct IsUnexpected<Unexpected<E>> : std::true_type {};
} // namespace detail

template <class T, class E>
class [[nodiscard]] Expected
{
public:
    using ValueType = T;
    using ErrorType = E;

    template <class U = T>
        requires(std::is_constructible_v<T, U &&>
                 && !std::is_same_v<std::remove_cvref_t<U>, Expected>
                 && !detail::IsUnexpected<std::remove_cvref_t<U>>::value)
    Expected(U &&value)
        : m_state(std::in_place_index<0>, std::forward<U>(value))
    {
    }

    template <class G>
        requires std::is_constructible_v<E, const G &>
    Expected(const Unexpected<G> &failure)
        : m_state(std::in_place_index<1>, failure.error)
    {
    }

    template <class G>
        requires std::is_constructible_v<E, G &&>
    Expected(Unexpected<G> &&failure)
        : m_state(std::in_place_index<1>, std::move(failure.error))
    {
    }

    bool hasValue() const noexcept { return m_state.index() == 0; }
    explicit operator bool() const noexcept { return hasValue(); }

    T &value() & { return std::get<0>(m_state); }
    const T &value() const & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }

    const E &error() const & { return std::get<1>(m_state); }
    E &&error() && { return std::get<1>(std::move(m_state)); }

    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T &&operator*() && { return std::move(*this).value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }

    template <class U>
    T valueOr(U &&fallback) const &
    {
        return hasValue() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

    friend bool operator==(const Expected &, const Expected &) = default;

private:
    std::variant<T, E> m_state;
};

template <class E>
class [[nodiscard]] Expected<void, E>
{
public:
    using ValueType = void;
    using ErrorType = E;

    Expected() = default;

    template <class G>
        requires std::is_constructible_v<E, const G &>
    Expected(const Unexpected<G> &failure)
        : m_error(failure.error)
    {
    }

    template <class G>
        requires std::is_constructible_v<E, G &&>
    Expected(Unexpected<G> &&failure)
        : m_error(std::move(failure.error))
    {
    }

    bool hasValue() const noexcept { return !m_error.has_value(); }
    explicit operator bool() const noexcept { return hasValue(); }

    const E &error() const & { return m_error.value(); }
    E &&error() && { return std::move(m_error).value(); }

    friend bool operator==(const Expected &, const Expected &) = default;

private:
    std::optional<E> m_error;
};

} // namespace ovix
