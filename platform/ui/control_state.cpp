/*
 * Helpers that both window backends call so that controls behave alike: clamping a progress
 * position, the timer period floor, cutting text on a surrogate boundary and normalising line
 * ends.
 */
#include "platform/ui/control_state.h"

#include <algorithm>

namespace platform::ui {
namespace {

constexpr char16_t kCarriageReturn = u'\r';
constexpr char16_t kLineFeed = u'\n';

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

}  // namespace

void ProgressState::SetRange(int newLower, int newUpper) {
    lower = newLower;
    upper = newUpper;
    // Clamps the current position again, so it stays inside the new range.
    SetPosition(position);
}

void ProgressState::SetPosition(int newPosition) {
    // Taking min and max lets a reversed range such as 100..0 work, because std::clamp needs its
    // low bound first.
    position = std::clamp(newPosition, std::min(lower, upper), std::max(lower, upper));
}

Millis EffectiveTimerPeriod(Millis requested) {
    return std::max(requested, kMinimumTimerPeriod);
}

std::u16string_view CutText(std::u16string_view text, std::size_t maxUnits) {
    if (text.size() <= maxUnits)
        return text;
    std::size_t length = maxUnits;
    // Dropping a trailing high surrogate keeps a pair whole: "a" followed by U+1F600, cut at 2
    // units, gives "a".
    if (length > 0 && IsHighSurrogate(text[length - 1]))
        --length;
    return text.substr(0, length);
}

std::u16string WithCrLfLineEnds(std::u16string_view text) {
    std::u16string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A CR LF pair, a lone CR and a lone LF each become one CR LF, so "a\r\r\nb" gives
        // "a\r\n\r\nb".
        if (unit == kCarriageReturn) {
            if (i + 1 < text.size() && text[i + 1] == kLineFeed)
                ++i;
            result += u"\r\n";
        } else if (unit == kLineFeed) {
            result += u"\r\n";
        } else {
            result += unit;
        }
    }
    return result;
}

}  // namespace platform::ui
