// What ostrel-flash prints per controller: one JSON object (schema version kSchemaVersion, in
// the manual page ostrel-flash(1) and cli/ostrel-flash.schema.json) or one line of text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/controller_run.h"
#include "updater/attached_controllers.h"

namespace cli {

// Raised when a field changes its meaning or goes away; new fields keep the version.
inline constexpr int kSchemaVersion = 1;

enum class ControllerMode { Application, BootLoader, Unknown };
enum class ControllerAccess { Granted, Denied, Failed };

// A controller as `list` shows it.
struct ListedController {
    updater::AttachedController controller;
    std::optional<int> firmware;  // the answer to the firmware-version query
    ControllerMode mode = ControllerMode::Unknown;
    ControllerAccess access = ControllerAccess::Failed;
};

// The text as a JSON string, quotes included: UTF-8, with the control characters, the quote and
// the backslash escaped.
std::string JsonString(std::string_view utf8);

std::string ResultJson(const RunResult& result);
std::string ControllerJson(const ListedController& listed);

// "1-3.4: finished: chip 3301 -> 3301, firmware 21 -> 21, 12/12 sectors, 15.5 s" or
// "1-3.4: failed at sectors (sector 3): 無法寫入 Sector No:3; 3/12 sectors, 5.0 s", and the lines
// of a message of several lines below it, indented. Ends with a newline.
std::string ResultText(const RunResult& result);

// The table of `list`: a header and one line per controller.
std::string ControllerTable(const std::vector<ListedController>& listed);

// "3301": four lower-case hexadecimal digits.
std::string Hex4(uint16_t value);

}  // namespace cli
