// Behaviour of the controls that both window backends share, so that a handler sees the same
// results whichever backend runs it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace platform::ui {

// A progress bar: range 0..100 and position 0 until set; the position always stays inside the
// range (a position outside it is moved to the nearer end).
struct ProgressState {
    int lower = 0;
    int upper = 100;
    int position = 0;

    void SetRange(int newLower, int newUpper);
    void SetPosition(int newPosition);
};

// Window timers fire at most every 10 ms; shorter periods are raised to it.
inline constexpr Millis kMinimumTimerPeriod{10};
Millis EffectiveTimerPeriod(Millis requested);

// The first maxUnits UTF-16 units of the text, one less when the cut would split a surrogate
// pair.
std::u16string_view CutText(std::u16string_view text, std::size_t maxUnits);

// Multi-line boxes give their lines back separated by CR LF, whatever line ends were put in.
std::u16string WithCrLfLineEnds(std::u16string_view text);

}  // namespace platform::ui
