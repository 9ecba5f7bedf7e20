// Interface paths of hidraw interfaces, spelled as the program's rules read them:
//
//   \\?\hid#vid_1234&pid_5678&mi_01&col02#3&1-2.3&0001#{4d1e55b2-f16f-11cf-88cb-001111000030}
//
// "&mi_NN" (hexadecimal interface number) only when the USB device has several interfaces,
// "&colNN" (01-based, hexadecimal) only when the interface has several top-level collections.
// The instance between the second and the third "#" starts with the port character (code '0' +
// the number of the USB port the device is plugged into, '0' when it is not on USB), then the
// location (the USB port path such as "1-2.3", or a key of a device that is not on USB) and the
// 0-based collection index. The last part is the interface class that listed the path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/hid_bus.h"

namespace platform::hidraw {

// The longest path handed out, in UTF-16 units (the protocol keeps paths of 127 units with the
// terminator).
inline constexpr std::size_t kMaxPathUnits = 126;

struct PathParts {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::optional<uint8_t> interfaceNumber;   // set for a composite USB device
    std::optional<unsigned> collectionCount;  // "&colNN" when above 1
    unsigned collectionIndex = 0;             // 0-based
    unsigned port = 0;
    std::string location;  // must not contain '#'
};

// The path without its class part ("#{...}").
std::u16string PathBase(const PathParts& parts);
// "#{...}" of the class, lower case.
std::u16string ClassSuffix(InterfaceClass cls);

struct SplitPath {
    std::u16string_view base;
    InterfaceClass cls;
};
// Nothing when the path does not end in the class part of one of the three classes.
std::optional<SplitPath> SplitInterfacePath(std::u16string_view path);

// ASCII letters compared without case, as interface paths are.
bool SamePathText(std::u16string_view a, std::u16string_view b);

}  // namespace platform::hidraw
