// The short string: a length byte followed by up to N characters (code page
// 437 bytes), the form of every text in the board's files and in our own.
// A trivially copyable value of exactly N + 1 bytes; joining stops at N.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

template <std::size_t N> struct ShortString {
    static_assert(N >= 1 && N <= 255, "a length byte holds at most 255");
    uint8_t length;
    uint8_t chars[N];
};

// Working texts: the largest a length byte can describe.
using Text = ShortString<255>;

static_assert(sizeof(ShortString<1>) == 2 && sizeof(Text) == 256);
static_assert(std::is_trivially_copyable_v<Text> && alignof(Text) == 1);

// The characters in use; a length byte beyond the capacity (a hostile
// record) is read as the capacity, never past the field.
template <std::size_t N> constexpr std::size_t Size(const ShortString<N>& s) {
    return s.length <= N ? s.length : N;
}

template <std::size_t N> constexpr std::string_view View(const ShortString<N>& s) {
    return std::string_view(reinterpret_cast<const char*>(s.chars), Size(s));
}

// Appends as much of text as fits.
template <std::size_t N> constexpr void Append(ShortString<N>& s, std::string_view text) {
    std::size_t at = Size(s);
    for (std::size_t i = 0; i < text.size() && at < N; ++i)
        s.chars[at++] = uint8_t(text[i]);
    s.length = uint8_t(at);
}

template <std::size_t N> constexpr void AppendChar(ShortString<N>& s, uint8_t ch) {
    std::size_t at = Size(s);
    if (at < N) s.chars[at++] = ch;
    s.length = uint8_t(at);
}

template <std::size_t N, std::size_t M>
constexpr void Append(ShortString<N>& s, const ShortString<M>& other) {
    Append(s, View(other));
}

// Replaces the characters; bytes behind the new length keep what they held.
template <std::size_t N> constexpr void Assign(ShortString<N>& s, std::string_view text) {
    s.length = 0;
    Append(s, text);
}

template <std::size_t N> constexpr ShortString<N> MakeShort(std::string_view text) {
    ShortString<N> s{};
    Append(s, text);
    return s;
}

inline void AppendPart(Text& t, std::string_view part) {
    Append(t, part);
}
inline void AppendPart(Text& t, char ch) {
    AppendChar(t, uint8_t(ch));
}
inline void AppendPart(Text& t, uint8_t ch) {
    AppendChar(t, ch);
}
template <std::size_t M> void AppendPart(Text& t, const ShortString<M>& part) {
    Append(t, part);
}

// Joins the pieces of a display text, as the system's texts are built:
// Join("|", colour, "Date: ") ...; stops at 255 characters.
template <typename... Parts> Text Join(const Parts&... parts) {
    Text t{};
    (AppendPart(t, parts), ...);
    return t;
}
