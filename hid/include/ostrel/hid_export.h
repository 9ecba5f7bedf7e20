// Marks the public API of libostrelhid. The library is built with hidden visibility, so only
// what carries this mark is exported. OSTREL_HID_STATIC is defined for the static build that the
// program links.
#pragma once

#if defined(OSTREL_HID_STATIC)
#define OSTREL_HID_API
#else
#define OSTREL_HID_API __attribute__((visibility("default")))
#endif
