// A client written in C++23: including the library's header keeps the client's standard.
#include <ostrel/hid_client.h>

// 202002L is C++20; compilers give C++23 a larger value (202100L and up while it was a draft).
static_assert(__cplusplus > 202002L, "the client's C++23 was lowered by the library's flags");

int ClientEntryCount(CHidClient& table) {
    return table.GetRecognizedDevices();
}
