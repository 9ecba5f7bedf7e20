#include "app_support/parse_number.h"

#include <algorithm>

namespace {

constexpr char16_t kLowestAccepted = u' ';  // below it: control characters
constexpr char16_t kHighestAccepted = u'x';
constexpr char16_t kTerminator = u'\0';
constexpr uint32_t kDecimalBase = 10;
constexpr uint32_t kHexBase = 16;
constexpr uint32_t kHexLetterOffset = 10;

// Past this the whole value stops growing: far beyond every range a box takes, and small enough
// that one more digit cannot overflow 64 bits.
constexpr uint64_t kWholeValueCeiling = uint64_t{1} << 40;

struct ParseState {
    uint32_t value = 0;       // wraps on 32 bits
    uint64_t wholeValue = 0;  // the same number unwrapped, held at kWholeValueCeiling
    bool hex = false;
    bool positive = true;
    bool digitRead = false;  // the number read so far has a digit
    bool dropped = false;    // a number with a digit was dropped
};

bool IsHexLetter(char16_t c) {
    return (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

uint32_t HexLetterValue(char16_t c) {
    return (c >= u'a' ? c - u'a' : c - u'A') + kHexLetterOffset;
}

void AddDigit(ParseState& state, uint32_t digit) {
    const uint32_t base = state.hex ? kHexBase : kDecimalBase;
    state.value = state.value * base + digit;
    state.wholeValue = std::min(state.wholeValue * base + digit, kWholeValueCeiling);
    state.digitRead = true;
}

void DropNumber(ParseState& state) {
    state.dropped = state.dropped || state.digitRead;
    state.value = 0;
    state.wholeValue = 0;
    state.hex = false;
    state.digitRead = false;
}

// Applies one character; false when the character makes the parse fail.
bool Step(ParseState& state, std::u16string_view text, std::size_t i) {
    const char16_t c = text[i];
    const char16_t before = i > 0 ? text[i - 1] : kTerminator;
    if (c < kLowestAccepted || c > kHighestAccepted)
        return false;
    if (c >= u'0' && c <= u'9') {
        AddDigit(state, static_cast<uint32_t>(c - u'0'));
        return true;
    }
    if (IsHexLetter(c)) {
        if (!state.hex)
            return false;
        AddDigit(state, HexLetterValue(c));
        return true;
    }
    switch (c) {
        case u'x':
        case u'X':
            if (state.value == 0 && i > 0 && before == u'0')
                state.hex = true;
            return true;
        case u'+':
            DropNumber(state);
            state.positive = true;
            return true;
        case u'-':
            DropNumber(state);
            state.positive = false;
            return true;
        case u' ':
            if (i > 0 && before != u' ' && before != u',')
                DropNumber(state);
            return true;
        case u',':
            if (i == 0 || before != u' ')
                DropNumber(state);
            return true;
        default:
            return false;
    }
}

// The text up to its first zero unit.
std::u16string_view UpToTerminator(std::u16string_view text) {
    const std::size_t end = text.find(kTerminator);
    return end == std::u16string_view::npos ? text : text.substr(0, end);
}

// Runs the grammar over the whole text; false when a character makes the parse fail.
bool Parse(std::u16string_view text, ParseState& state) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!Step(state, text, i))
            return false;
    }
    return true;
}

}  // namespace

ParsedNumber ParseNumberText(std::u16string_view text) {
    ParseState state;
    if (!Parse(UpToTerminator(text), state))
        return {};
    const uint32_t result = state.positive ? state.value : 0u - state.value;
    return {true, static_cast<int32_t>(result)};
}

CheckedNumber ParseBoxNumber(std::u16string_view text, std::size_t boxUnits, NumberRange range) {
    text = UpToTerminator(text);
    if (text.size() > boxUnits)
        return {NumberFault::TooLong, 0};
    ParseState state;
    if (!Parse(text, state))
        return {NumberFault::NoNumber, 0};
    if (state.dropped)
        return {NumberFault::DroppedNumber, 0};
    const auto whole = static_cast<int64_t>(state.wholeValue);
    const int64_t value = state.positive ? whole : -whole;
    if (value < range.lowest || value > range.highest)
        return {NumberFault::OutOfRange, 0};
    return {NumberFault::None, value};
}
