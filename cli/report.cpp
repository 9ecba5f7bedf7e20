/*
 * Builds what the command-line program prints per controller: a one-line JSON object for an update
 * result or a listed controller, a text line for a result, and the padded table of `list`. UTF-16
 * texts are converted to UTF-8, then quoted and escaped through JsonString. An absent optional
 * value becomes a bare null in JSON and "?" in text. Each JSON object starts with the schema
 * version and a type, and ends with a newline, so that every object stands on a line of its own.
 */
#include "cli/report.h"

#include <cstdio>

#include "platform/text.h"

namespace cli {
namespace {

constexpr unsigned char kFirstPrintable = 0x20;

// UTF-16 text converted to UTF-8, then quoted and escaped.
std::string Json(std::u16string_view text) {
    return JsonString(platform::ToUtf8(text));
}

// 21 becomes 21; an absent value becomes null, unquoted.
std::string JsonNumber(const std::optional<int>& value) {
    return value ? std::to_string(*value) : "null";
}

// A known chip is a quoted hex string such as "3301"; an unknown one is a bare null.
std::string JsonChip(const std::optional<uint16_t>& chip) {
    return chip ? "\"" + Hex4(*chip) + "\"" : "null";
}

// Fixed decimals, rounded by printf: 15.5 with 3 decimals gives "15.500", and with 1 it gives
// "15.5".
std::string Seconds(double seconds, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, seconds);
    return text;
}

// Unknown, and any value outside the enum, falls out of the switch to "unknown".
std::string_view ModeName(ControllerMode mode) {
    switch (mode) {
        case ControllerMode::Application:
            return "application";
        case ControllerMode::BootLoader:
            return "boot-loader";
        case ControllerMode::Unknown:
            break;
    }
    return "unknown";
}

// Failed, and any value outside the enum, falls out of the switch to "failed".
std::string_view AccessName(ControllerAccess access) {
    switch (access) {
        case ControllerAccess::Granted:
            return "granted";
        case ControllerAccess::Denied:
            return "denied";
        case ControllerAccess::Failed:
            break;
    }
    return "failed";
}

// The sector is null when the failure names none; the outcome is already UTF-8, while the message
// is converted from UTF-16.
std::string FailureJson(const RunFailure& failure) {
    std::string json = "{\"stage\":\"" + std::string(StageName(failure.stage)) + "\"";
    json += ",\"sector\":" + JsonNumber(failure.sector);
    json += ",\"outcome\":" + JsonString(failure.outcome);
    json += ",\"message\":" + Json(failure.message);
    return json + "}";
}

// The text forms show "?" wherever the JSON forms write null.
std::string OrQuestionMark(const std::optional<int>& value) {
    return value ? std::to_string(*value) : "?";
}

std::string OrQuestionMark(const std::optional<uint16_t>& chip) {
    return chip ? Hex4(*chip) : "?";
}

// Pads `text` with blanks to `width` characters (counted as UTF-8 lead bytes).
std::string Padded(std::string text, std::size_t width) {
    std::size_t characters = 0;
    // Counts only the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "無" (three bytes)
    // counts as one. A text already at or over `width` is returned unchanged and never cut.
    for (unsigned char c : text) characters += (c & 0xC0) != 0x80 ? 1 : 0;
    if (characters < width)
        text.append(width - characters, ' ');
    return text;
}

}  // namespace

// The form of every vendor, product and chip id, in JSON and in text alike.
std::string Hex4(uint16_t value) {
    constexpr std::size_t kIdDigits = 4;
    return platform::HexDigitsAscii(value, kIdDigits);
}

std::string JsonString(std::string_view utf8) {
    std::string json = "\"";
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes of 0x20 and above, including every byte of a multi-byte UTF-8 character, are
        // copied unchanged.
        switch (c) {
            case '"':
                json += "\\\"";
                continue;
            case '\\':
                json += "\\\\";
                continue;
            case '\n':
                json += "\\n";
                continue;
            case '\t':
                json += "\\t";
                continue;
            case '\r':
                json += "\\r";
                continue;
            default:
                break;
        }
        if (byte < kFirstPrintable) {
            constexpr std::size_t kEscapeDigits = 4;
            json += "\\u" + platform::HexDigitsAscii(byte, kEscapeDigits);
            continue;
        }
        json += c;
    }
    return json + "\"";
}

// chip_id_before is always a string, while chip_id_after, both firmware values and failure may be
// null. Seconds keep three decimals here but one in ResultText.
std::string ResultJson(const RunResult& result) {
    std::string json = "{\"schema\":" + std::to_string(kSchemaVersion);
    json += ",\"type\":\"update\"";
    json += ",\"port\":" + JsonString(result.port);
    json += ",\"path\":" + Json(result.path);
    json += ",\"vendor_id\":\"" + Hex4(result.vendorId) + "\"";
    json += ",\"product_id\":\"" + Hex4(result.productId) + "\"";
    json += ",\"product\":" + Json(result.product);
    json += ",\"manufacturer\":" + Json(result.manufacturer);
    json += ",\"chip_id_before\":\"" + Hex4(result.chipBefore) + "\"";
    json += ",\"chip_id_after\":" + JsonChip(result.chipAfter);
    json += ",\"firmware_before\":" + JsonNumber(result.firmwareBefore);
    json += ",\"firmware_after\":" + JsonNumber(result.firmwareAfter);
    json += std::string(",\"result\":\"") + (result.Finished() ? "finished" : "failed") + "\"";
    json += ",\"failure\":" + (result.failure ? FailureJson(*result.failure) : "null");
    json += ",\"seconds\":" + Seconds(result.seconds, 3);
    json += ",\"sectors_confirmed\":" + std::to_string(result.sectorsConfirmed);
    json += ",\"sectors_total\":" + std::to_string(result.sectorsTotal);
    return json + "}\n";
}

// The ids and the path come from the controller's first entry, while the port, product and
// manufacturer come from the controller itself.
std::string ControllerJson(const ListedController& listed) {
    const updater::AttachedController& controller = listed.controller;
    const updater::ControllerEntry& first = controller.First();
    std::string json = "{\"schema\":" + std::to_string(kSchemaVersion);
    json += ",\"type\":\"controller\"";
    json += ",\"port\":" + JsonString(controller.port);
    json += ",\"path\":" + Json(first.path);
    json += ",\"vendor_id\":\"" + Hex4(first.vendorId) + "\"";
    json += ",\"product_id\":\"" + Hex4(first.productId) + "\"";
    json += ",\"chip_id\":\"" + Hex4(first.chipId) + "\"";
    json += ",\"product\":" + Json(controller.product);
    json += ",\"manufacturer\":" + Json(controller.manufacturer);
    json += ",\"firmware\":" + JsonNumber(listed.firmware);
    json += ",\"mode\":\"" + std::string(ModeName(listed.mode)) + "\"";
    json += ",\"access\":\"" + std::string(AccessName(listed.access)) + "\"";
    return json + "}\n";
}

std::string ResultText(const RunResult& result) {
    std::string text = result.port + ": ";
    const std::string counts = std::to_string(result.sectorsConfirmed) + "/" +
                               std::to_string(result.sectorsTotal) + " sectors, " +
                               Seconds(result.seconds, 1) + " s";
    if (result.Finished()) {
        text += "finished: chip " + Hex4(result.chipBefore) + " -> " +
                OrQuestionMark(result.chipAfter) + ", firmware " +
                OrQuestionMark(result.firmwareBefore) + " -> " +
                OrQuestionMark(result.firmwareAfter) + ", " + counts + "\n";
        return text;
    }
    // A result that is not finished must carry a failure, because it is dereferenced here without
    // a check.
    const RunFailure& failure = *result.failure;
    text += "failed at " + std::string(StageName(failure.stage));
    if (failure.sector)
        text += " (sector " + std::to_string(*failure.sector) + ")";
    const std::string message = platform::ToUtf8(failure.message);
    // Trace of "a\nb\nc": the first line is "a"; the loop then adds "  b" (start 1, end 3) and "
    // c" (start 3, end npos), and stops. Without a newline, firstLineEnd is npos, so the whole
    // message stays on the first line and the loop never runs.
    const std::size_t firstLineEnd = message.find('\n');
    text += ": " + message.substr(0, firstLineEnd) + "; " + counts + "\n";
    std::size_t start = firstLineEnd;
    while (start != std::string::npos) {
        const std::size_t end = message.find('\n', start + 1);
        text += "  " + message.substr(start + 1, end == std::string::npos ? end : end - start - 1);
        text += "\n";
        start = end;
    }
    return text;
}

// Every column but the last has a fixed width, and the product with its manufacturer ends each
// line.
std::string ControllerTable(const std::vector<ListedController>& listed) {
    constexpr std::size_t kPortWidth = 14;
    constexpr std::size_t kIdsWidth = 11;
    constexpr std::size_t kChipWidth = 6;
    constexpr std::size_t kFirmwareWidth = 10;
    constexpr std::size_t kModeWidth = 13;
    std::string text = Padded("PORT", kPortWidth) + Padded("VID:PID", kIdsWidth) +
                       Padded("CHIP", kChipWidth) + Padded("FIRMWARE", kFirmwareWidth) +
                       Padded("MODE", kModeWidth) + "PRODUCT (MANUFACTURER)\n";
    for (const ListedController& entry : listed) {
        const updater::ControllerEntry& first = entry.controller.First();
        std::string mode(ModeName(entry.mode));
        // When access is not granted, "no access" replaces the mode, because the mode could not be
        // learned.
        if (entry.access != ControllerAccess::Granted)
            mode = "no access";
        // Padding the port to one less than its width and adding a blank keeps a space before the
        // next column, even when a port of 13 or more characters pushes the columns right.
        text += Padded(entry.controller.port, kPortWidth - 1) + " ";
        text += Padded(Hex4(first.vendorId) + ":" + Hex4(first.productId), kIdsWidth);
        text += Padded(Hex4(first.chipId), kChipWidth);
        text += Padded(entry.firmware ? std::to_string(*entry.firmware) : "?", kFirmwareWidth);
        text += Padded(mode, kModeWidth);
        text += platform::ToUtf8(entry.controller.product) + " (" +
                platform::ToUtf8(entry.controller.manufacturer) + ")\n";
    }
    return text;
}

}  // namespace cli
