// hid-list: lists every HID interface attached to this computer, one table entry per interface,
// through CHidClient of libostrelhid; watches interfaces come and go; moves feature reports.
//
//   hid-list                                  the table
//   hid-list --mouse                          the table of the mouse-class interfaces
//   hid-list --watch [SECONDS]                arrivals and removals until SECONDS pass or Ctrl-C
//   hid-list --get-feature INDEX ID LENGTH    asks entry INDEX for feature report ID
//   hid-list --set-feature INDEX ID [BYTE...] sends feature report ID with the bytes after it
//   hid-list --read-input INDEX [MILLISECONDS] waits for one input report of entry INDEX
//
// Numbers are decimal, or hexadecimal after "0x".
#include <ostrel/hid_client.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// A whole number from `lowest` to `highest`, decimal or "0x" hexadecimal; nothing otherwise.
std::optional<long> Number(const char* text, long lowest, long highest) {
    if (text == nullptr || *text == '\0')
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 0);
    if (errno != 0 || *end != '\0' || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

// As long as a USB control transfer can carry: what the library, the kernel and the device refuse
// of it is theirs to say (the kernel test asks for more than the device's 4096-byte control
// buffer).
constexpr long kMaxReportBytes = 0xFFFF;
constexpr long kMaxByte = 0xFF;
constexpr int kPollForever = -1;

volatile std::sig_atomic_t g_stop = 0;

void Stop(int) {
    g_stop = 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: hid-list [--mouse | --watch [SECONDS] | --get-feature INDEX ID LENGTH |\n"
                 "                 --set-feature INDEX ID [BYTE...] |\n"
                 "                 --read-input INDEX [MILLISECONDS]]\n");
    return 2;
}

// Prints each change as it is dispatched.
class Printer final : public CHidClient::NotifyRecipient {
  public:
    void OnDeviceChange(CHidClient::DeviceChange change, const char16_t* path) override {
        std::printf("%s %s\n", change == CHidClient::DeviceChange::Arrival ? "arrival" : "removal",
                    Utf8(path).c_str());
        std::fflush(stdout);
    }
};

// Waits on the registration's descriptor with poll() and dispatches what arrives.
int Watch(CHidClient& table, std::optional<long> seconds) {
    Printer printer;
    if (table.RegisterNotify(&printer) == 0) {
        std::fprintf(stderr, "hid-list: cannot watch the HID interfaces (udev)\n");
        return 1;
    }
    std::signal(SIGINT, Stop);
    std::signal(SIGTERM, Stop);
    std::printf("watching; Ctrl-C ends\n");
    std::fflush(stdout);
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(seconds.value_or(0));
    while (g_stop == 0) {
        int wait = kPollForever;
        if (seconds) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                break;
            wait = static_cast<int>(left.count());
        }
        pollfd ready{table.GetNotifyDescriptor(), POLLIN, 0};
        int n = ::poll(&ready, 1, wait);
        if (n < 0 && errno != EINTR)
            break;
        if (n > 0)
            table.DispatchNotify();
    }
    table.UnRegisterNotify();
    return 0;
}

int GetFeature(CHidClient& table, char** args, int count) {
    if (count != 3)
        return Usage();
    auto index = Number(args[0], 0, CHidClient::kMaxDevices - 1);
    auto id = Number(args[1], 0, kMaxByte);
    auto length = Number(args[2], 1, kMaxReportBytes);
    if (!index || !id || !length)
        return Usage();
    std::vector<unsigned char> report(static_cast<std::size_t>(*length), 0);
    report[0] = static_cast<unsigned char>(*id);
    if (table.GetFeatureReport(static_cast<int>(*index), report.data(),
                               static_cast<int>(report.size())) == 0) {
        std::fprintf(stderr, "hid-list: entry %ld gave no feature report 0x%02lx\n", *index, *id);
        return 1;
    }
    for (std::size_t i = 0; i < report.size(); ++i)
        std::printf("%02x%s", report[i], i + 1 == report.size() ? "\n" : " ");
    return 0;
}

int SetFeature(CHidClient& table, char** args, int count) {
    if (count < 2)
        return Usage();
    auto index = Number(args[0], 0, CHidClient::kMaxDevices - 1);
    if (!index || count - 1 > kMaxReportBytes)
        return Usage();
    std::vector<unsigned char> report;
    for (int i = 1; i < count; ++i) {
        auto byte = Number(args[i], 0, kMaxByte);
        if (!byte)
            return Usage();
        report.push_back(static_cast<unsigned char>(*byte));
    }
    // Write, not SetFeatureReport: it tells whether the device took the report.
    if (table.Write(static_cast<int>(*index), report.data(), report.size()) == 0) {
        std::fprintf(stderr, "hid-list: entry %ld did not take feature report 0x%02x\n", *index,
                     report[0]);
        return 1;
    }
    std::printf("sent %zu bytes\n", report.size());
    return 0;
}

constexpr long kDefaultReadMillis = 5000;
constexpr long kMaxReadMillis = 60000;

int ReadInput(CHidClient& table, char** args, int count) {
    if (count < 1 || count > 2)
        return Usage();
    auto index = Number(args[0], 0, CHidClient::kMaxDevices - 1);
    auto millis = count == 2 ? Number(args[1], 0, kMaxReadMillis) : kDefaultReadMillis;
    if (!index || !millis)
        return Usage();
    const CHidClient::DeviceHandle handle = table.Open(static_cast<int>(*index));
    if (handle == CHidClient::kInvalidHandle) {
        std::fprintf(stderr, "hid-list: entry %ld cannot be opened\n", *index);
        return 1;
    }
    std::vector<unsigned char> report(CHidClient::kInputReportBytes, 0);
    const unsigned long got = table.ReadTimeout(handle, report.data(), static_cast<int>(*millis));
    table.Close(handle);
    if (got == 0) {
        std::fprintf(stderr, "hid-list: no input report from entry %ld\n", *index);
        return 1;
    }
    for (unsigned long i = 0; i < got; ++i)
        std::printf("%02x%s", report[i], i + 1 == got ? "\n" : " ");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The table is large (fixed arrays): keep it off the stack.
    auto table = std::make_unique<CHidClient>();
    if (table->LibrariesReady == 0) {
        std::fprintf(stderr, "hid-list: the HID services are not available\n");
        return 1;
    }
    const bool mouseClass = argc == 2 && std::string(argv[1]) == "--mouse";
    table->CreateDeviceTable(0, 0, mouseClass);
    if (argc > 1 && !mouseClass) {
        std::string command = argv[1];
        if (command == "--watch") {
            if (argc > 3)
                return Usage();
            std::optional<long> seconds;
            if (argc == 3 && !(seconds = Number(argv[2], 0, 24L * 3600)))
                return Usage();
            return Watch(*table, seconds);
        }
        if (command == "--get-feature")
            return GetFeature(*table, argv + 2, argc - 2);
        if (command == "--set-feature")
            return SetFeature(*table, argv + 2, argc - 2);
        if (command == "--read-input")
            return ReadInput(*table, argv + 2, argc - 2);
        return Usage();
    }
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
