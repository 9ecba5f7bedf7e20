// The EEPROM tests' way into what the EEPROM byte access knows: the cache table, after a look at
// the channel's device generation (as every operation makes one first), to set an entry up or to
// look at it. Nothing but tests includes this.
#pragma once

#include "eeprom/eeprom_bytes.h"

namespace eeprom {

struct EepromBytesTestAccess {
    static EepromCacheTable& Cache(EepromBytes& bytes) {
        bytes.EepromCacheCurrent();
        return bytes.cache_;
    }
};

}  // namespace eeprom

using EepromFields = eeprom::EepromBytesTestAccess;
