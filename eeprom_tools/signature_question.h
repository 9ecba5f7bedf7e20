// The EEPROM signature before a run writes: the runs that write ("燒錄", "清除", "簡易清除" and
// "寫入USB") write a controller whose EEPROM signature did not match only when the user says so,
// so that a blank or damaged EEPROM can be restored and a chip without a signature can be
// written at all, while a wrong controller is not written by mistake.
#pragma once

#include <cstdint>
#include <string>

#include "app_support/program_state.h"

namespace eeprom {

// Before the run's first write on the device in use. True: write, because the signature check of
// that device matched, or the user answered the question with Yes. The question names what the
// check read and what the chip model expects, or says that the chip model has no signature to
// check; No (the default) writes nothing and says nothing more. Without a device path there is no
// device to ask about: true, and the run's first write fails as it does for any missing device.
// The runs that do not select the device first ("簡易清除", "寫入USB") have its signature checked
// here when no check of it counts.
bool SignatureAllowsWrite(MainWindowContext& context);

// The question for the chip model and the bytes read at its signature addresses
// (kSignatureByteNotRead: not read).
std::u16string SignatureQuestion(uint16_t chipId, int32_t firstRead, int32_t secondRead);

}  // namespace eeprom
