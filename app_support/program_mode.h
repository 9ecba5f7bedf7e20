// Which face of the program runs: the plain updater (the default), or the engineering mode that
// shows every function of the window to the maker's engineers. One small piece of state, read by
// the selection step and the command routing; the handlers themselves are the same in both.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/message_box.h"

struct ProgramMode {
    // Started with --engineering.
    bool engineering = false;
    // The engineering window's log pane (the bus's transfers and every box). On unless a
    // benchmark measures the window without it.
    bool logPane = true;
};

// Whether the engineering functions may be used on a controller of this chip id: by the chip
// family in the plain updater, always in the engineering mode.
bool EngineeringPermission(const ProgramMode& mode, uint16_t chipId);

// The edit box of the memory editor's byte: the firmware-version box, where template 102 has
// it, or in the engineering window a box of its own, labelled beside the editor.
int MemoryEditorDataBox(const ProgramMode& mode);

// Whether the update starts by itself as soon as a controller answers (the plain updater).
inline bool UpdateStartsItself(const ProgramMode& mode) {
    return !mode.engineering;
}

// Asks before a command that erases the controller's code flash or EEPROM. The plain updater
// asks nothing (its update starts by itself); the engineering mode asks with a Yes/No box that
// names what will be overwritten. True: go on.
bool ConfirmOverwrite(const ProgramMode& mode, platform::MessageBoxes& boxes,
                      std::u16string_view what);

// The same for a command that asks once it knows what it will write (the file chosen, the range
// resolved, the controller): `what` names them, in the window's language, and the question
// follows it.
bool ConfirmWrite(const ProgramMode& mode, platform::MessageBoxes& boxes, std::u16string_view what);

// A Yes/No warning box with the window's caption: `what`, then `tail`; with `defaultNo`, Enter and
// Esc answer No. True: Yes.
bool AskYesNo(platform::MessageBoxes& boxes, std::u16string_view what, std::u16string_view tail,
              bool defaultNo);

// Asks, in both modes, before the window closes while a run writes the controller: `what` tells
// what is being written and what a stop leaves behind. Yes/No, No the default. True: close.
bool ConfirmStop(platform::MessageBoxes& boxes, std::u16string_view what);
