// Dialog templates: a window described as a table of controls addressed by id, with positions in
// dialog units (a quarter of the average character width horizontally, an eighth of the font
// height vertically), so that the layout follows the dialog's font.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace platform::ui {

// Command ids that the framework itself knows: the OK and Cancel commands end a modal run.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
// Controls without an id (labels and frames nobody addresses). Operations on this id do nothing.
inline constexpr int kNoControlId = -1;

enum class ControlKind {
    PushButton,
    StaticText,  // left or right aligned (kStyleRightAlign)
    EditBox,     // single line
    ComboBox,    // drop-down: an edit field with a list below it
    GroupBox,
    ProgressBar,
    RichEdit,  // multi-line text box
};

// Style flags of a control.
enum ControlStyle : uint32_t {
    kStyleNone = 0,
    kStyleRightAlign = 1u << 0,     // static text
    kStyleBorder = 1u << 1,         // edit box, progress bar
    kStyleAutoHScroll = 1u << 2,    // edit box scrolls horizontally
    kStyleVScroll = 1u << 3,        // combo box list, rich edit
    kStyleMultiLine = 1u << 4,      // rich edit
    kStyleDefaultButton = 1u << 5,  // push button pressed by Enter
    kStyleReadOnly = 1u << 6,       // edit box
};

struct ControlSpec {
    int id = kNoControlId;
    ControlKind kind = ControlKind::StaticText;
    std::u16string_view text;
    int x = 0;  // dialog units
    int y = 0;
    int width = 0;
    int height = 0;
    uint32_t style = kStyleNone;
    bool visible = true;
};

struct DialogTemplate {
    int id = 0;  // resource number, also how test scripts name the window
    std::u16string_view caption;
    int width = 0;  // client area, dialog units
    int height = 0;
    std::u16string_view fontName;
    int fontPoints = 8;
    bool minimizeBox = false;  // the title bar offers to minimise the window
    std::vector<ControlSpec> controls;
    // false: Esc pressed in an edit box or list that takes text does not close the window (a
    // window whose boxes are typed into all day, where Esc often means "undo my typing").
    bool escapeInTextBoxesCloses = true;
};

// A control that the user types text into: an edit box, a combo box or a rich edit.
bool TakesText(ControlKind kind);

// The first control with this id; nothing for kNoControlId or an id the template lacks.
const ControlSpec* FindControl(const DialogTemplate& dialogTemplate, int id);
// Index of that control in the table.
std::optional<std::size_t> FindControlIndex(const DialogTemplate& dialogTemplate, int id);

// Dialog units to pixels for a font whose base units are baseX (average character width) and
// baseY (character height), rounded as the original platform rounds.
int DialogUnitsToPixelsX(int units, int baseX);
int DialogUnitsToPixelsY(int units, int baseY);
// The average character width from the pixel width of the 52 letters A-Z and a-z.
int BaseUnitX(int widthOfAlphabet);

}  // namespace platform::ui
