// hid-list: lists every HID interface attached to this computer, one table entry per interface,
// through CHidClient of libostrelhid.
#include <ostrel/hid_client.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// UTF-16 to UTF-8 for the terminal; unpaired surrogates become U+FFFD.
std::string Utf8(const char16_t* text) {
    std::string out;
    if (text == nullptr)
        return out;
    for (std::size_t i = 0; text[i] != 0; ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace

int main() {
    // The table is large (fixed arrays): keep it off the stack.
    auto table = std::make_unique<CHidClient>();
    if (table->LibrariesReady == 0) {
        std::fprintf(stderr, "hid-list: the HID services are not available\n");
        return 1;
    }
    table->CreateDeviceTable(0, 0, false);
    int count = table->GetRecognizedDevices();
    std::printf("HID interfaces: %d\n", count);
    for (int i = 0; i < count; ++i) {
        std::printf("[%d] %s version %04x\n    %s\n    product: %s\n    manufacturer: %s\n", i,
                    Utf8(table->GetDeviceID(i)).c_str(), table->GetDeviceVer(i),
                    Utf8(table->GetDevice(i)).c_str(), Utf8(table->GetDeviceName(i)).c_str(),
                    Utf8(table->GetVendorName(i)).c_str());
    }
    return 0;
}
