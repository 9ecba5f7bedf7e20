/*
 * Looks up controls in a dialog template by id and turns dialog units into pixels. A lookup
 * returns the first control with the id, and kNoControlId is never found. The conversions scale by
 * the font's base units and round halves away from zero, so a layout grows and shrinks with the
 * font.
 */
#include "platform/ui/dialog_template.h"

namespace platform::ui {
namespace {

constexpr int kHorizontalUnitsPerBase = 4;
constexpr int kVerticalUnitsPerBase = 8;
constexpr int kAlphabetHalfLength = 26;

// units * base / divisor rounded to the nearest integer, halves away from zero.
int ScaleRounded(int units, int base, int divisor) {
    // The product is taken in long long so that large units times base cannot overflow int before
    // the division.
    const long long product = static_cast<long long>(units) * base;
    const long long half = divisor / 2;
    // Half the divisor is added to a positive product and taken from a negative one before the
    // division truncates toward zero. Example: 10 units, base 7, divisor 4 gives 70, and (70+2)/4
    // = 18, so 17.5 rounds to 18. For -10 units, (-70-2)/4 = -18.
    const long long rounded =
        product >= 0 ? (product + half) / divisor : (product - half) / divisor;
    return static_cast<int>(rounded);
}

}  // namespace

std::optional<std::size_t> FindControlIndex(const DialogTemplate& dialogTemplate, int id) {
    if (id == kNoControlId)
        return std::nullopt;
    for (std::size_t i = 0; i < dialogTemplate.controls.size(); ++i) {
        if (dialogTemplate.controls[i].id == id)
            return i;
    }
    return std::nullopt;
}

bool TakesText(ControlKind kind) {
    return kind == ControlKind::EditBox || kind == ControlKind::ComboBox ||
           kind == ControlKind::RichEdit;
}

const ControlSpec* FindControl(const DialogTemplate& dialogTemplate, int id) {
    const auto index = FindControlIndex(dialogTemplate, id);
    return index ? &dialogTemplate.controls[*index] : nullptr;
}

int DialogUnitsToPixelsX(int units, int baseX) {
    return ScaleRounded(units, baseX, kHorizontalUnitsPerBase);
}

int DialogUnitsToPixelsY(int units, int baseY) {
    return ScaleRounded(units, baseY, kVerticalUnitsPerBase);
}

int BaseUnitX(int widthOfAlphabet) {
    // The average over 52 letters, rounded to nearest. Example: a width of 390 gives 390/26 = 15,
    // then (15+1)/2 = 8, which is 7.5 rounded up. A width of 364 gives 14, then 7.
    return (widthOfAlphabet / kAlphabetHalfLength + 1) / 2;
}

}  // namespace platform::ui
