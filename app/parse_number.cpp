/*
 * Turns the text of an edit box into a signed 32-bit number by feeding each character to a small
 * state machine. ParseNumberText cuts the text at its first zero unit, calls Step once per
 * character in order, and fails at the first character Step rejects. ParseState carries the
 * running value, whether "0x" switched it to base 16, and the last sign seen. Separators and signs
 * reset the value, but the sign survives those resets.
 */
#include "app/parse_number.h"

namespace {

// The range check comes before every case: digits, A–F, a–f, X, x, space, comma, plus and minus
// pass it, while any other character inside it (a period, 'g' to 'w') reaches the default case and
// fails.
constexpr char16_t kLowestAccepted = u' ';  // below it: control characters
constexpr char16_t kHighestAccepted = u'x';
constexpr char16_t kTerminator = u'\0';
constexpr uint32_t kDecimalBase = 10;
constexpr uint32_t kHexBase = 16;
// Added to a letter's distance from 'a' or 'A', so 'c' gives 2 + 10 = 12.
constexpr uint32_t kHexLetterOffset = 10;

// DropNumber never resets positive, so in "-3 4" the sign still applies to the 4 and the result is
// -4.
struct ParseState {
    uint32_t value = 0;
    bool hex = false;
    bool positive = true;
};

bool IsHexLetter(char16_t c) {
    return (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Called only after IsHexLetter: uppercase letters lie below 'a', so the test picks the right base
// letter; 'F' gives 5 + 10 = 15.
uint32_t HexLetterValue(char16_t c) {
    return (c >= u'a' ? c - u'a' : c - u'A') + kHexLetterOffset;
}

void DropNumber(ParseState& state) {
    state.value = 0;
    state.hex = false;
}

// Applies one character; false when the character makes the parse fail.
bool Step(ParseState& state, std::u16string_view text, std::size_t i) {
    const char16_t c = text[i];
    // For the first character, the previous one counts as a zero unit, which matches none of the
    // '0', space or comma tests below.
    const char16_t before = i > 0 ? text[i - 1] : kTerminator;
    if (c < kLowestAccepted || c > kHighestAccepted)
        return false;
    if (c >= u'0' && c <= u'9') {
        // In hex mode each digit shifts by 16: "0x1F" runs 0, hex on, 1, then 1 * 16 + 15 = 31.
        state.value = state.value * (state.hex ? kHexBase : kDecimalBase) + (c - u'0');
        return true;
    }
    if (IsHexLetter(c)) {
        // A letter from A to F outside hex mode fails the parse: "1A" is rejected, while "0x1A"
        // gives 26.
        if (!state.hex)
            return false;
        state.value = state.value * kHexBase + HexLetterValue(c);
        return true;
    }
    switch (c) {
        case u'x':
        case u'X':
            // Only an x right after a '0', with nothing but zeros read, turns on hex; any other x
            // is passed over, so "5x3" reads as 53.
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
            // A space ends the number before it unless it follows another space or a comma, so the
            // pair in "12, 34" drops 12 once and the result is 34.
            if (i > 0 && before != u' ' && before != u',')
                DropNumber(state);
            return true;
        case u',':
            // A comma drops the number unless a space came right before it, since that space has
            // already dropped it.
            if (i == 0 || before != u' ')
                DropNumber(state);
            return true;
        default:
            return false;
    }
}

}  // namespace

ParsedNumber ParseNumberText(std::u16string_view text) {
    const std::size_t end = text.find(kTerminator);
    if (end != std::u16string_view::npos)
        text = text.substr(0, end);
    ParseState state;
    // An empty text never enters the loop and yields ok with 0.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!Step(state, text, i))
            return {};
    }
    // Negation is done on unsigned 32 bits, where it wraps: "-5" gives 0 - 5 = 0xFFFFFFFB, which
    // the cast reads back as -5.
    const uint32_t result = state.positive ? state.value : 0u - state.value;
    return {true, static_cast<int32_t>(result)};
}
