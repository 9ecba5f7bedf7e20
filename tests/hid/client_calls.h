// Calls of CHidClient as a program that uses libostrelhid writes them, compiled with nothing but
// the public header (see client_calls.cpp). The table tests run them against a simulated bus.
#pragma once

#include <ostrel/hid_client.h>

#include <cstdint>
#include <string>
#include <vector>

namespace client_calls {

// The ids of the simulated controller that the calls look for.
inline constexpr uint16_t kVendor = 0x1A2B;
inline constexpr uint16_t kProduct = 0x00C3;
inline constexpr uint16_t kChip = 0x3300;

struct Call {
    const char* name;
    int (*run)(CHidClient& table);
};

// Every CreateDeviceTable call of the list, each in the spelling a client writes.
const Call* TableCalls(std::size_t& count);

// Opens entry `index`, reads its product and manufacturer strings through the handle and closes
// it again; "product|manufacturer", or "no handle".
std::u16string StringsOfEntry(CHidClient& table, int index);

// The port numbers of entry 0, of a path given as a literal and of no path, added up.
int PortCalls(CHidClient& table);

// Writes feature report 5 to entry `index`, reads it back (by Write, Read, GetFeatureReport and
// SetFeatureReport), then reads what input waits through a handle: the answer's four bytes and
// the input byte count, or nothing when a step failed.
std::vector<uint8_t> FeatureRoundTrip(CHidClient& table, int index);

}  // namespace client_calls
