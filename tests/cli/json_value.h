// A small JSON reader for the tests: enough to take ostrel-flash's objects apart and to refuse
// anything that is not one valid JSON value.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cli_test {

struct JsonValue;
using JsonObject = std::map<std::string, JsonValue>;
using JsonArray = std::vector<JsonValue>;

struct JsonValue {
    std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<JsonArray>,
                 std::shared_ptr<JsonObject>>
        value;

    bool IsNull() const { return std::holds_alternative<std::nullptr_t>(value); }
    bool IsNumber() const { return std::holds_alternative<double>(value); }
    bool IsString() const { return std::holds_alternative<std::string>(value); }
    bool IsObject() const { return std::holds_alternative<std::shared_ptr<JsonObject>>(value); }
    double Number() const { return std::get<double>(value); }
    const std::string& String() const { return std::get<std::string>(value); }
    const JsonObject& Object() const { return *std::get<std::shared_ptr<JsonObject>>(value); }
    // The member `name` of an object; a null value when absent.
    const JsonValue& operator[](const std::string& name) const;
};

// One JSON value taking the whole text (blanks around it allowed); nothing when it is not valid.
std::optional<JsonValue> ParseJson(std::string_view text);

// Every line of `text` as one JSON object; nothing when a line is not one.
std::optional<std::vector<JsonValue>> ParseJsonLines(std::string_view text);

}  // namespace cli_test
