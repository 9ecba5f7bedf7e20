/*
 * Writes bus operations as a recording made of JSON lines, reads such a recording back while
 * checking every field, and describes requests and how a program's request departs from a recorded
 * one. A recording starts with a header line. Then comes one line per operation, numbered 1, 2, 3…
 * in "n", with its time in "t", its name in "op", then its request fields and its answer fields.
 * An "end" line numbered one past the last operation may close it. Writing goes through LineWriter
 * and the name tables. Reading parses each line into a Json tree with JsonParser, then Fields
 * pulls out typed values and keeps only the first error.
 */
#include "platform/bus_recording.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

#include "platform/text.h"

namespace platform {
namespace {

// Nesting the parser accepts. The line's object is depth 0, so a Take event's fields (object in
// array in object) sit at depth 3.
constexpr std::size_t kMaxJsonDepth = 4;
constexpr char16_t kFirstPrintable = 0x20;
constexpr char16_t kLastPrintable = 0x7E;
constexpr std::size_t kUnitHexDigits = 4;
constexpr std::size_t kByteHexDigits = 2;
constexpr unsigned kNibbleBits = 4;
constexpr unsigned kHexLetterOffset = 10;
// How many bytes a description shows before and from the first difference.
constexpr std::size_t kBytesBeforeDifference = 4;
constexpr std::size_t kBytesShown = 16;
// When positive, an int's magnitude may be at most INT_MAX; when negative it may be one more, so
// INT_MIN can be read.
constexpr uint64_t kIntMagnitudeAbove = static_cast<uint64_t>(std::numeric_limits<int>::max());
constexpr uint64_t kIntMagnitudeBelow = kIntMagnitudeAbove + 1;

// ---- Names ------------------------------------------------------------------------------------

struct OpNameEntry {
    BusOp op;
    std::string_view name;
};
// The names written in "op" and looked up when reading. A BusOp without an entry is written as
// "?", and that line cannot be read back.
constexpr OpNameEntry kOpNames[] = {
    {BusOp::List, "list"},
    {BusOp::Generation, "generation"},
    {BusOp::Open, "open"},
    {BusOp::Attributes, "attributes"},
    {BusOp::Product, "product"},
    {BusOp::Manufacturer, "manufacturer"},
    {BusOp::Caps, "caps"},
    {BusOp::SetFeature, "set-feature"},
    {BusOp::GetFeature, "get-feature"},
    {BusOp::ReadInput, "read-input"},
    {BusOp::Close, "close"},
    {BusOp::Watch, "watch"},
    {BusOp::Take, "take"},
    {BusOp::Unwatch, "unwatch"},
};

// One row of a two-way name table: NameOf uses it for writing and ValueOf for reading.
template <typename Enum>
struct EnumName {
    Enum value;
    std::string_view name;
};
constexpr EnumName<InterfaceClass> kClassNames[] = {
    {InterfaceClass::Hid, "hid"},
    {InterfaceClass::Mouse, "mouse"},
    {InterfaceClass::Keyboard, "keyboard"},
};
constexpr EnumName<OpenMode> kModeNames[] = {
    {OpenMode::Query, "query"},
    {OpenMode::Write, "write"},
    {OpenMode::ReadWrite, "read-write"},
};
constexpr EnumName<OpenError> kOpenResultNames[] = {
    {OpenError::None, "ok"},
    {OpenError::NotFound, "not-found"},
    {OpenError::PermissionDenied, "permission-denied"},
    {OpenError::Failed, "failed"},
};
constexpr EnumName<DeviceChange> kChangeNames[] = {
    {DeviceChange::Arrival, "arrival"},
    {DeviceChange::Removal, "removal"},
};

// Linear search. A value missing from the table gives "?", which ValueOf never matches, so a line
// holding it is refused when read.
template <typename Enum, std::size_t N>
std::string_view NameOf(const EnumName<Enum> (&table)[N], Enum value) {
    for (const auto& entry : table) {
        if (entry.value == value)
            return entry.name;
    }
    return "?";
}

// The comparison is exact and case-sensitive: "Hid" names nothing in kClassNames.
template <typename Enum, std::size_t N>
std::optional<Enum> ValueOf(const EnumName<Enum> (&table)[N], std::u16string_view name) {
    for (const auto& entry : table) {
        if (FromAscii(entry.name) == name)
            return entry.value;
    }
    return std::nullopt;
}

// ---- Writing ----------------------------------------------------------------------------------

// Every unit outside printable ASCII as \uXXXX, so that the file is ASCII and a text of any
// units (a lone surrogate too) comes back exactly.
std::string JsonText(std::u16string_view text) {
    std::string json = "\"";
    for (char16_t unit : text) {
        // Quote and backslash lie inside the printable range, so they must be escaped before the
        // printable test.
        if (unit == u'"' || unit == u'\\') {
            json += '\\';
            json += static_cast<char>(unit);
        } else if (unit >= kFirstPrintable && unit <= kLastPrintable) {
            json += static_cast<char>(unit);
        } else {
            json += "\\u" + HexDigitsAscii(unit, kUnitHexDigits);
        }
    }
    return json + "\"";
}

std::string JsonText(std::string_view ascii) {
    return JsonText(std::u16string_view(FromUtf8(ascii)));
}

// Two digits per byte with no separator. Fields::Bytes reads back only 0–9 and lowercase a–f.
std::string HexBytes(const std::vector<uint8_t>& bytes) {
    std::string hex;
    hex.reserve(bytes.size() * kByteHexDigits);
    for (uint8_t byte : bytes) hex += HexDigitsAscii(byte, kByteHexDigits);
    return hex;
}

// Adds no escaping. It is used for table names and hex text, which hold no quote or backslash.
std::string Quoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    quoted += text;
    quoted += '"';
    return quoted;
}

class LineWriter {
  public:
    // Appended piece by piece: GCC 12 at -O3 takes "\"" + std::string(...) for an overlapping
    // copy (-Wrestrict).
    void Field(std::string_view name, std::string_view json) {
        // The first field opens the object with '{' and each later one is preceded by ','. Done
        // adds the closing '}' and the newline.
        line_ += line_.empty() ? '{' : ',';
        line_ += '"';
        line_ += name;
        line_ += "\":";
        line_ += json;
    }
    void Text(std::string_view name, std::u16string_view text) { Field(name, JsonText(text)); }
    void Name(std::string_view name, std::string_view value) { Field(name, Quoted(value)); }
    // Numbers are written unquoted in decimal. Signed serves the read wait, which the reader takes
    // as an int of either sign.
    void Number(std::string_view name, uint64_t value) { Field(name, std::to_string(value)); }
    void Signed(std::string_view name, int64_t value) { Field(name, std::to_string(value)); }
    void Flag(std::string_view name, bool value) { Field(name, value ? "true" : "false"); }
    void Bytes(std::string_view name, const std::vector<uint8_t>& bytes) {
        Field(name, Quoted(HexBytes(bytes)));
    }
    std::string Done() { return line_ + "}\n"; }

  private:
    std::string line_;
};

// Writes what the device or bus returned. Each case must write the fields that the same case of
// ReadAnswer demands, or the recording cannot be read back.
void WriteAnswer(LineWriter& line, const BusOperation& op) {
    switch (op.op) {
        case BusOp::List: {
            // A failed listing is written as null, which ReadAnswer keeps apart from an empty list
            // "[]".
            if (!op.paths) {
                line.Field("paths", "null");
                return;
            }
            std::string list = "[";
            for (const auto& path : *op.paths)
                list += (list.size() > 1 ? "," : "") + JsonText(path);
            line.Field("paths", list + "]");
            return;
        }
        case BusOp::Generation:
            line.Field("value", op.generation ? std::to_string(*op.generation) : "null");
            return;
        case BusOp::Open:
            line.Name("result", NameOf(kOpenResultNames, op.openError));
            return;
        case BusOp::Attributes:
            line.Flag("ok", op.ok);
            line.Number("vendorId", op.attributes.vendorId);
            line.Number("productId", op.attributes.productId);
            line.Number("versionNumber", op.attributes.versionNumber);
            return;
        case BusOp::Product:
        case BusOp::Manufacturer:
            line.Flag("ok", op.ok);
            line.Text("text", op.text);
            return;
        case BusOp::Caps:
            line.Flag("ok", op.ok);
            line.Number("usagePage", op.caps.usagePage);
            line.Number("usage", op.caps.usage);
            return;
        case BusOp::SetFeature:
            line.Flag("ok", op.ok);
            return;
        case BusOp::GetFeature:
        case BusOp::ReadInput:
            line.Flag("ok", op.ok);
            line.Bytes("in", op.in);
            return;
        case BusOp::Watch:
            line.Flag("started", op.started);
            return;
        case BusOp::Take: {
            std::string list = "[";
            for (const auto& event : op.events) {
                list += (list.size() > 1 ? "," : "");
                list += "{\"change\":\"" + std::string(NameOf(kChangeNames, event.change)) +
                        "\",\"path\":" + JsonText(event.path) + "}";
            }
            line.Field("events", list + "]");
            line.Flag("ended", op.ended);
            return;
        }
        case BusOp::Close:
        case BusOp::Unwatch:
            return;
    }
}

// Writes what the program asked for. ReadRequest reads the same fields case by case, and
// RequestDifference compares them.
void WriteRequest(LineWriter& line, const BusOperation& op) {
    switch (op.op) {
        case BusOp::List:
            line.Name("class", NameOf(kClassNames, op.cls));
            return;
        case BusOp::Generation:
            return;
        case BusOp::Open:
            line.Text("path", op.path);
            line.Name("mode", NameOf(kModeNames, op.mode));
            // The handle belongs to the request part. ReadAnswer checks it against the result: it
            // must be nonzero exactly when the result is "ok".
            line.Number("handle", static_cast<uint64_t>(op.handle));
            return;
        case BusOp::Watch:
            line.Name("class", NameOf(kClassNames, op.cls));
            line.Number("watch", static_cast<uint64_t>(op.watch));
            return;
        case BusOp::Take:
        case BusOp::Unwatch:
            line.Number("watch", static_cast<uint64_t>(op.watch));
            return;
        case BusOp::Attributes:
        case BusOp::Caps:
        case BusOp::Close:
            line.Number("handle", static_cast<uint64_t>(op.handle));
            return;
        case BusOp::Product:
        case BusOp::Manufacturer:
            line.Number("handle", static_cast<uint64_t>(op.handle));
            line.Number("size", op.size);
            return;
        case BusOp::SetFeature:
            line.Number("handle", static_cast<uint64_t>(op.handle));
            line.Bytes("out", op.out);
            return;
        case BusOp::GetFeature:
            line.Number("handle", static_cast<uint64_t>(op.handle));
            line.Number("reportId", op.reportId);
            line.Number("length", op.length);
            return;
        case BusOp::ReadInput:
            line.Number("handle", static_cast<uint64_t>(op.handle));
            // The capacity lives in `length` but is written as "capacity". "wait" is written only
            // when present, and ReadRequest uses that to tell the two read calls apart.
            line.Number("capacity", op.length);
            if (op.waitMs)
                line.Signed("wait", *op.waitMs);
            return;
    }
}

// ---- Reading ----------------------------------------------------------------------------------

struct Json {
    // One parsed value; only the members that match `kind` mean anything. A number is held as a
    // sign and a magnitude, so both INT_MIN and unsigned 64-bit values fit.
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool flag = false;
    bool negative = false;
    uint64_t magnitude = 0;
    std::u16string text;
    std::vector<Json> items;
    // An object's fields: names[i] names values[i] (a vector of pairs would need Json whole).
    std::vector<std::string> names;
    std::vector<Json> values;

    // Linear search by name, null when absent. The parser refuses a name given twice, so the first
    // match is the only one.
    const Json* Field(std::string_view name) const {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name)
                return &values[i];
        }
        return nullptr;
    }
};

// A strict parser of one line: objects, arrays, strings, integers, true, false, null.
class JsonParser {
  public:
    explicit JsonParser(std::string_view text) : text_(text) {}

    // Parses one value and then allows only whitespace, so a trailing "\r" passes. Fail keeps the
    // first error with its column, and a value is returned only when no error was recorded.
    std::optional<Json> ParseLine(std::string& error) {
        std::optional<Json> value = Value(0);
        Space();
        if (value && pos_ != text_.size())
            Fail("text after the object");
        if (!error_.empty()) {
            error = error_;
            return std::nullopt;
        }
        return value;
    }

  private:
    // Only the first failure is kept. Columns count from 1: a failure at pos_ 0 reports column 1.
    void Fail(std::string reason) {
        if (error_.empty())
            error_ = std::move(reason) + " at column " + std::to_string(pos_ + 1);
    }
    void Space() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\r' || text_[pos_] == '\n'))
            ++pos_;
    }
    bool Take(char c) {
        Space();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Matches the literal exactly at pos_ without skipping space; Value has already called Space.
    bool Word(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word)
            return false;
        pos_ += word.size();
        return true;
    }

    // `depth` counts the containers above the value. Stopping past kMaxJsonDepth bounds the
    // recursion of Object and Array.
    std::optional<Json> Value(std::size_t depth) {
        if (depth > kMaxJsonDepth) {
            Fail("nested too deeply");
            return std::nullopt;
        }
        Space();
        if (pos_ >= text_.size()) {
            Fail("a value is missing");
            return std::nullopt;
        }
        Json value;
        const char c = text_[pos_];
        if (c == '{')
            return Object(depth);
        if (c == '[')
            return Array(depth);
        if (c == '"') {
            auto text = String();
            if (!text)
                return std::nullopt;
            value.kind = Json::Kind::String;
            value.text = std::move(*text);
            return value;
        }
        // "true" is tried first. If it fails, "false" is tried at the same position, and isTrue
        // then gives the flag.
        const bool isTrue = Word("true");
        if (isTrue || Word("false")) {
            value.kind = Json::Kind::Bool;
            value.flag = isTrue;
            return value;
        }
        // A null leaves `value` at its default kind, Null.
        if (Word("null"))
            return value;
        if (c == '-' || (c >= '0' && c <= '9'))
            return Number();
        Fail("an unexpected character");
        return std::nullopt;
    }

    // The sign is taken by hand because from_chars into an unsigned type accepts no '-'. A '.' or
    // 'e' after the digits is refused, so "12.5" fails. A magnitude past uint64 fails as out of
    // range, and "-" with no digits fails as invalid.
    std::optional<Json> Number() {
        Json value;
        value.kind = Json::Kind::Number;
        if (pos_ < text_.size() && text_[pos_] == '-') {
            value.negative = true;
            ++pos_;
        }
        const char* begin = text_.data() + pos_;
        const char* end = text_.data() + text_.size();
        const auto [stop, problem] = std::from_chars(begin, end, value.magnitude);
        if (problem != std::errc() || (stop < end && (*stop == '.' || *stop == 'e'))) {
            Fail("not an integer");
            return std::nullopt;
        }
        pos_ += static_cast<std::size_t>(stop - begin);
        return value;
    }

    // Called with pos_ on the opening quote. Plain bytes are gathered in runs and converted from
    // UTF-8 one run at a time by flush. Each escape flushes the run before it, appends its one
    // unit and starts a new run after it. Raw bytes below 0x20 are refused.
    std::optional<std::u16string> String() {
        ++pos_;  // the opening quote
        std::u16string text;
        std::size_t run = pos_;
        auto flush = [&] { text += FromUtf8(text_.substr(run, pos_ - run)); };
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (static_cast<unsigned char>(c) < kFirstPrintable) {
                Fail("a control character in a string");
                return std::nullopt;
            }
            if (c == '"') {
                flush();
                ++pos_;
                // The length limit is checked in UTF-16 units once the whole string is known.
                if (text.size() > kMaxRecordedTextUnits) {
                    Fail("a string too long");
                    return std::nullopt;
                }
                return text;
            }
            if (c != '\\') {
                ++pos_;
                continue;
            }
            flush();
            const auto unit = Escape();
            if (!unit)
                return std::nullopt;
            text += *unit;
            run = pos_;
        }
        Fail("a string without its end");
        return std::nullopt;
    }

    std::optional<char16_t> Escape() {
        ++pos_;  // the backslash
        if (pos_ >= text_.size()) {
            Fail("an escape without its character");
            return std::nullopt;
        }
        const char c = text_[pos_++];
        switch (c) {
            case '"':
            case '\\':
            case '/':
                return static_cast<char16_t>(c);
            case 'n':
                return u'\n';
            case 't':
                return u'\t';
            case 'r':
                return u'\r';
            case 'b':
                return u'\b';
            case 'f':
                return u'\f';
            case 'u':
                break;
            default:
                Fail("an unknown escape");
                return std::nullopt;
        }
        unsigned unit = 0;
        for (std::size_t i = 0; i < kUnitHexDigits; ++i, ++pos_) {
            const int digit = pos_ < text_.size() ? HexValue(text_[pos_]) : -1;
            if (digit < 0) {
                Fail("a \\u escape without four hexadecimal digits");
                return std::nullopt;
            }
            unit = (unit << kNibbleBits) | static_cast<unsigned>(digit);
        }
        return static_cast<char16_t>(unit);
    }

    static int HexValue(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + static_cast<int>(kHexLetterOffset);
        if (c >= 'A' && c <= 'F')
            return c - 'A' + static_cast<int>(kHexLetterOffset);
        return -1;
    }

    // Called with pos_ on '['. An empty array is accepted. After each ',' a value is required, so
    // a trailing comma fails. The limit is checked before each item, so kMaxRecordedListEntries
    // items pass and one more fails.
    std::optional<Json> Array(std::size_t depth) {
        ++pos_;
        Json value;
        value.kind = Json::Kind::Array;
        if (Take(']'))
            return value;
        do {
            if (value.items.size() >= kMaxRecordedListEntries) {
                Fail("a list too long");
                return std::nullopt;
            }
            auto item = Value(depth + 1);
            if (!item)
                return std::nullopt;
            value.items.push_back(std::move(*item));
        } while (Take(','));
        if (!Take(']')) {
            Fail("a list without its end");
            return std::nullopt;
        }
        return value;
    }

    // Called with pos_ on '{'. Each field is a quoted name, ':' and a value. The name is kept as
    // UTF-8 for lookups, and a name seen twice fails the line.
    std::optional<Json> Object(std::size_t depth) {
        ++pos_;
        Json value;
        value.kind = Json::Kind::Object;
        if (Take('}'))
            return value;
        do {
            Space();
            if (pos_ >= text_.size() || text_[pos_] != '"') {
                Fail("a field name is missing");
                return std::nullopt;
            }
            auto name = String();
            if (!name)
                return std::nullopt;
            if (!Take(':')) {
                Fail("a ':' is missing");
                return std::nullopt;
            }
            auto field = Value(depth + 1);
            if (!field)
                return std::nullopt;
            // The duplicate check runs after the value is parsed, so an error inside the value is
            // reported first.
            std::string key = ToUtf8(*name);
            if (value.Field(key) != nullptr) {
                Fail("the field \"" + key + "\" twice");
                return std::nullopt;
            }
            value.names.push_back(std::move(key));
            value.values.push_back(std::move(*field));
        } while (Take(','));
        if (!Take('}')) {
            Fail("an object without its end");
            return std::nullopt;
        }
        return value;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::string error_;
};

// Reads the fields of one object; the first missing or wrong field is the error.
class Fields {
  public:
    explicit Fields(const Json& object) : object_(object) {}
    const std::string& Error() const { return error_; }
    bool Failed() const { return !error_.empty(); }

    // Returns the field when it is present and of `kind`. With `nullable`, a null also passes, and
    // the caller must then check the kind itself. A missing field or a wrong type records an error
    // and returns null.
    const Json* Get(std::string_view name, Json::Kind kind, bool nullable = false) {
        const Json* value = object_.Field(name);
        if (value == nullptr) {
            Fail(name, "is missing");
            return nullptr;
        }
        if (nullable && value->kind == Json::Kind::Null)
            return value;
        if (value->kind != kind) {
            Fail(name, "has the wrong type");
            return nullptr;
        }
        return value;
    }

    // Refuses negatives and values above `max`. "-0" counts as negative and is refused too.
    std::optional<uint64_t> Unsigned(std::string_view name, uint64_t max) {
        const Json* value = Get(name, Json::Kind::Number);
        if (value == nullptr)
            return std::nullopt;
        if (value->negative || value->magnitude > max) {
            Fail(name, "is out of range");
            return std::nullopt;
        }
        return value->magnitude;
    }
    // The maximum of T bounds the value, so the cast cannot wrap: "reportId" 256 fails for
    // uint8_t. On error the fallback comes back and the error stays recorded.
    template <typename T>
    T UnsignedOr(std::string_view name, T fallback) {
        return static_cast<T>(Unsigned(name, std::numeric_limits<T>::max()).value_or(fallback));
    }

    bool Has(std::string_view name) const { return object_.Field(name) != nullptr; }

    // An int of either sign.
    std::optional<int> Int(std::string_view name) {
        const Json* value = Get(name, Json::Kind::Number);
        if (value == nullptr)
            return std::nullopt;
        // -2147483648 has magnitude 2147483648, which is allowed because it is negative;
        // +2147483648 is refused. The negation happens in int64_t, where that magnitude fits.
        const uint64_t limit = value->negative ? kIntMagnitudeBelow : kIntMagnitudeAbove;
        if (value->magnitude > limit) {
            Fail(name, "is out of range");
            return std::nullopt;
        }
        const auto magnitude = static_cast<int64_t>(value->magnitude);
        return static_cast<int>(value->negative ? -magnitude : magnitude);
    }

    // A missing or non-boolean field gives false and records an error.
    bool Flag(std::string_view name) {
        const Json* value = Get(name, Json::Kind::Bool);
        return value != nullptr && value->flag;
    }

    std::u16string Text(std::string_view name) {
        const Json* value = Get(name, Json::Kind::String);
        return value == nullptr ? std::u16string() : value->text;
    }

    // On failure the table's first value comes back only as a placeholder; callers decide by
    // Failed.
    template <typename Enum, std::size_t N>
    Enum Named(std::string_view name, const EnumName<Enum> (&table)[N]) {
        const std::u16string text = Text(name);
        if (Failed())
            return table[0].value;
        const auto value = ValueOf(table, text);
        if (!value) {
            Fail(name, "names nothing known");
            return table[0].value;
        }
        return *value;
    }

    // Needs an even length, at most kMaxReportBytes bytes, and only 0–9 and a–f. Upper-case hex is
    // refused: "C4" fails while "c4" gives 0xC4. A bad digit discards the bytes already decoded.
    std::vector<uint8_t> Bytes(std::string_view name) {
        const std::u16string hex = Text(name);
        std::vector<uint8_t> bytes;
        if (Failed())
            return bytes;
        if (hex.size() % kByteHexDigits != 0 || hex.size() / kByteHexDigits > kMaxReportBytes) {
            Fail(name, "is no list of bytes");
            return bytes;
        }
        for (std::size_t i = 0; i < hex.size(); i += kByteHexDigits) {
            const int high = Digit(hex[i]);
            const int low = Digit(hex[i + 1]);
            if (high < 0 || low < 0) {
                Fail(name, "is no list of bytes");
                return {};
            }
            bytes.push_back(static_cast<uint8_t>((high << kNibbleBits) | low));
        }
        return bytes;
    }

    void Fail(std::string_view name, std::string_view what) {
        if (error_.empty())
            error_ = "\"" + std::string(name) + "\" " + std::string(what);
    }

  private:
    static int Digit(char16_t c) {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + static_cast<int>(kHexLetterOffset);
        return -1;
    }

    const Json& object_;
    std::string error_;
};

// Bound for handles, watch ids and the format version, which are read as non-negative ints.
constexpr uint64_t kMaxCount = std::numeric_limits<int>::max();

// One item that is not a text fails the whole list, with the error filed under "paths".
std::optional<std::vector<std::u16string>> PathList(const Json& list, Fields& fields) {
    std::vector<std::u16string> paths;
    for (const Json& item : list.items) {
        if (item.kind != Json::Kind::String) {
            fields.Fail("paths", "holds something else than texts");
            return std::nullopt;
        }
        paths.push_back(item.text);
    }
    return paths;
}

// Each event is read with its own Fields. Its first error is reported on the outer line, e.g.
// "events" holds an event where "path" is missing.
void ReadEvents(const Json& list, Fields& fields, std::vector<DeviceChangeEvent>& events) {
    for (const Json& item : list.items) {
        if (item.kind != Json::Kind::Object) {
            fields.Fail("events", "holds something else than events");
            return;
        }
        Fields event(item);
        DeviceChangeEvent change;
        change.change = event.Named("change", kChangeNames);
        change.path = event.Text("path");
        if (event.Failed()) {
            fields.Fail("events", "holds an event where " + event.Error());
            return;
        }
        events.push_back(std::move(change));
    }
}

// Reads the request fields that WriteRequest wrote for op.op and leaves every other member at its
// default. RequestDifference compares the device fields of all device operations, so those
// defaults take part in the comparison.
void ReadRequest(Fields& fields, BusOperation& op) {
    auto handle = [&] { op.handle = fields.UnsignedOr<int>("handle", 0); };
    switch (op.op) {
        case BusOp::List:
            op.cls = fields.Named("class", kClassNames);
            return;
        case BusOp::Generation:
            return;
        case BusOp::Open:
            op.path = fields.Text("path");
            op.mode = fields.Named("mode", kModeNames);
            // Open's handle may be 0 for a failed open; ReadAnswer checks it against the result.
            op.handle = static_cast<int>(fields.Unsigned("handle", kMaxCount).value_or(0));
            return;
        case BusOp::Watch:
            op.cls = fields.Named("class", kClassNames);
            op.watch = static_cast<int>(fields.Unsigned("watch", kMaxCount).value_or(0));
            return;
        case BusOp::Take:
        case BusOp::Unwatch:
            op.watch = static_cast<int>(fields.Unsigned("watch", kMaxCount).value_or(0));
            return;
        case BusOp::Attributes:
        case BusOp::Caps:
        case BusOp::Close:
            handle();
            return;
        case BusOp::Product:
        case BusOp::Manufacturer:
            handle();
            op.size = fields.Unsigned("size", kMaxReportBytes).value_or(0);
            return;
        case BusOp::SetFeature:
            handle();
            op.out = fields.Bytes("out");
            return;
        case BusOp::GetFeature:
            handle();
            op.reportId = fields.UnsignedOr<uint8_t>("reportId", 0);
            op.length = fields.Unsigned("length", kMaxReportBytes).value_or(0);
            return;
        case BusOp::ReadInput:
            handle();
            op.length = fields.Unsigned("capacity", kMaxReportBytes).value_or(0);
            // The wait is read only when the fields so far are sound.
            if (fields.Failed())
                return;
            // Without a wait it was ReadInput.
            if (fields.Has("wait"))
                op.waitMs = fields.Int("wait").value_or(0);
            return;
    }
}

// Runs after ReadRequest, so its checks can use the request: Open checks its handle, Product and
// Manufacturer the buffer size, GetFeature and ReadInput the length, and Watch its id.
void ReadAnswer(const Json& object, Fields& fields, BusOperation& op) {
    switch (op.op) {
        case BusOp::List: {
            // "paths" may be null for a failed listing. op.paths then stays empty (no list), and
            // PathList is skipped.
            const Json* paths = fields.Get("paths", Json::Kind::Array, /*nullable=*/true);
            if (paths != nullptr && paths->kind == Json::Kind::Array)
                op.paths = PathList(*paths, fields);
            return;
        }
        case BusOp::Generation: {
            const Json* value = fields.Get("value", Json::Kind::Number, /*nullable=*/true);
            if (value != nullptr && value->kind == Json::Kind::Number)
                op.generation = fields.Unsigned("value", std::numeric_limits<uint64_t>::max());
            return;
        }
        case BusOp::Open:
            op.openError = fields.Named("result", kOpenResultNames);
            // Result "ok" with handle 0 is refused, and so is "not-found" with handle 3.
            if (!fields.Failed() && (op.openError == OpenError::None) != (op.handle != 0))
                fields.Fail("handle", "does not go with the result");
            return;
        case BusOp::Attributes:
            op.ok = fields.Flag("ok");
            op.attributes.vendorId = fields.UnsignedOr<uint16_t>("vendorId", 0);
            op.attributes.productId = fields.UnsignedOr<uint16_t>("productId", 0);
            op.attributes.versionNumber = fields.UnsignedOr<uint16_t>("versionNumber", 0);
            return;
        case BusOp::Product:
        case BusOp::Manufacturer:
            op.ok = fields.Flag("ok");
            op.text = fields.Text("text");
            // `size` counts bytes and the text counts UTF-16 units: with size 64, at most 32 units
            // fit.
            if (op.text.size() > op.size / sizeof(char16_t))
                fields.Fail("text", "is longer than the buffer");
            return;
        case BusOp::Caps:
            op.ok = fields.Flag("ok");
            op.caps.usagePage = fields.UnsignedOr<uint16_t>("usagePage", 0);
            op.caps.usage = fields.UnsignedOr<uint16_t>("usage", 0);
            return;
        case BusOp::SetFeature:
            op.ok = fields.Flag("ok");
            return;
        case BusOp::GetFeature:
        case BusOp::ReadInput:
            op.ok = fields.Flag("ok");
            op.in = fields.Bytes("in");
            if (op.in.size() > op.length)
                fields.Fail("in", "is longer than the buffer");
            return;
        case BusOp::Watch:
            op.started = fields.Flag("started");
            // A started watch must have a nonzero id and a failed one the id 0; any other pair is
            // refused.
            if (!fields.Failed() && op.started != (op.watch != 0))
                fields.Fail("watch", "does not go with \"started\"");
            return;
        case BusOp::Take: {
            const Json* events = fields.Get("events", Json::Kind::Array);
            if (events != nullptr)
                ReadEvents(*events, fields, op.events);
            op.ended = fields.Flag("ended");
            return;
        }
        case BusOp::Close:
        case BusOp::Unwatch:
            (void)object;
            return;
    }
}

// The reverse of OpName over kOpNames. "end" is not listed, so the end line is recognized
// separately by IsEndLine.
std::optional<BusOp> OpNamed(std::u16string_view name) {
    for (const auto& entry : kOpNames) {
        if (FromAscii(entry.name) == name)
            return entry.op;
    }
    return std::nullopt;
}

// The operation of one line; `expected` is its number.
std::optional<BusOperation> ReadOperation(const Json& object, std::size_t expected,
                                          std::string& error) {
    // "n", "t" and "op" are checked first. Request and answer are read only when these are sound
    // and "n" equals `expected`.
    Fields fields(object);
    const auto number = fields.Unsigned("n", std::numeric_limits<uint64_t>::max());
    // The time is capped at the largest int64_t before it becomes a Millis count.
    const auto time = fields.Unsigned("t", std::numeric_limits<int64_t>::max());
    const std::u16string name = fields.Text("op");
    BusOperation op;
    if (!fields.Failed()) {
        const auto known = OpNamed(name);
        if (!known)
            fields.Fail("op", "names no operation");
        else
            op.op = *known;
    }
    // *number holds a value here, because it is set whenever no field has failed.
    if (!fields.Failed() && *number != expected)
        fields.Fail("n", "is not " + std::to_string(expected));
    if (fields.Failed()) {
        error = fields.Error();
        return std::nullopt;
    }
    op.time = Millis(static_cast<Millis::rep>(*time));
    ReadRequest(fields, op);
    if (!fields.Failed())
        ReadAnswer(object, fields, op);
    if (fields.Failed()) {
        error = fields.Error();
        return std::nullopt;
    }
    return op;
}

// The first two fields must name this format and its exact version. Program, programVersion,
// kernel, anonymous and arguments are all required. On success `version` is set to the version
// that was just checked.
std::optional<RecordingHeader> ReadHeader(const Json& object, std::string& error) {
    Fields fields(object);
    RecordingHeader header;
    // The name is compared only when the text was read; otherwise the missing or mistyped field is
    // already the error.
    if (fields.Text("recording") != FromAscii(kRecordingFormatName) && !fields.Failed())
        fields.Fail("recording", "names another format");
    const auto version = fields.Unsigned("version", kMaxCount);
    if (!fields.Failed() && version != static_cast<uint64_t>(kRecordingFormatVersion))
        fields.Fail("version", "is not " + std::to_string(kRecordingFormatVersion));
    header.program = ToUtf8(fields.Text("program"));
    header.programVersion = ToUtf8(fields.Text("programVersion"));
    header.kernel = ToUtf8(fields.Text("kernel"));
    header.anonymous = fields.Flag("anonymous");
    const Json* arguments = fields.Get("arguments", Json::Kind::Array);
    if (arguments != nullptr) {
        // An over-long list is refused but its items are still walked. Fail keeps the first error,
        // so "are too many" is the one reported.
        if (arguments->items.size() > kMaxRecordedArguments)
            fields.Fail("arguments", "are too many");
        for (const Json& item : arguments->items) {
            if (item.kind != Json::Kind::String) {
                fields.Fail("arguments", "hold something else than texts");
                break;
            }
            header.arguments.push_back(ToUtf8(item.text));
        }
    }
    if (fields.Failed()) {
        error = fields.Error();
        return std::nullopt;
    }
    header.version = kRecordingFormatVersion;
    return header;
}

// Spots the end line by its "op" alone, before ReadOperation, which would refuse "end" as no
// operation.
bool IsEndLine(const Json& object) {
    const Json* op = object.Field("op");
    return op != nullptr && op->kind == Json::Kind::String && op->text == u"end";
}

// ---- Descriptions -----------------------------------------------------------------------------

std::string Quoted(std::u16string_view text) {
    return JsonText(text);
}

// The bytes from a little before `from` on, at most kBytesShown of them.
std::string ByteExcerpt(const std::vector<uint8_t>& bytes, std::size_t from = 0) {
    // A difference at byte 20 of 40 bytes shows bytes 16 to 31, with "... " before them and " ..."
    // after, since bytes are left out on both sides.
    const std::size_t start = from > kBytesBeforeDifference ? from - kBytesBeforeDifference : 0;
    const std::size_t stop = std::min(bytes.size(), start + kBytesShown);
    std::string text;
    if (start > 0)
        text += "... ";
    for (std::size_t i = start; i < stop; ++i) {
        text += HexDigitsAscii(bytes[i], kByteHexDigits);
        if (i + 1 < stop)
            text += ' ';
    }
    if (stop < bytes.size())
        text += " ...";
    return text;
}

std::string OnDevice(const BusOperation& op) {
    return " on device " + std::to_string(op.handle);
}

}  // namespace

std::string_view OpName(BusOp op) {
    for (const auto& entry : kOpNames) {
        if (entry.op == op)
            return entry.name;
    }
    return "?";
}

// Fills only the given fields. kernel and version keep the values RecordingHeader starts with.
RecordingHeader HeaderOf(std::string program, std::string programVersion,
                         std::vector<std::string> arguments, bool anonymous) {
    RecordingHeader header;
    header.program = std::move(program);
    header.programVersion = std::move(programVersion);
    header.arguments = std::move(arguments);
    header.anonymous = anonymous;
    return header;
}

// The fields go out in a fixed order, but the reader finds them by name. The format name goes
// through the ASCII JsonText overload.
std::string HeaderLine(const RecordingHeader& header) {
    LineWriter line;
    line.Field("recording", JsonText(kRecordingFormatName));
    line.Number("version", static_cast<uint64_t>(header.version));
    line.Field("program", JsonText(header.program));
    line.Field("programVersion", JsonText(header.programVersion));
    line.Field("kernel", JsonText(header.kernel));
    line.Flag("anonymous", header.anonymous);
    std::string arguments = "[";
    for (const auto& argument : header.arguments) {
        if (arguments.size() > 1)
            arguments += ',';
        arguments += JsonText(argument);
    }
    line.Field("arguments", arguments + "]");
    return line.Done();
}

// A negative time is written as 0, because "t" is read back as unsigned. `number` must count 1, 2,
// 3… from the first operation for ParseRecording to accept the line.
std::string OperationLine(const BusOperation& operation, std::size_t number) {
    LineWriter line;
    line.Number("n", number);
    line.Number("t", static_cast<uint64_t>(std::max<Millis::rep>(0, operation.time.count())));
    line.Name("op", OpName(operation.op));
    WriteRequest(line, operation);
    WriteAnswer(line, operation);
    return line.Done();
}

// Numbered one past the last operation: after 5 operations the end line has "n" 6, as
// ParseRecording expects.
std::string EndLine(Millis time, std::size_t operations) {
    LineWriter line;
    line.Number("n", operations + 1);
    line.Number("t", static_cast<uint64_t>(std::max<Millis::rep>(0, time.count())));
    line.Name("op", "end");
    return line.Done();
}

// Splits the text on '\n' without copying. Blank lines and a lone "\r" are skipped but still
// counted, so error line numbers match the file. The first non-blank line must be the header. Each
// later line is either an operation or the end line, and only blank lines may follow the end.
std::optional<Recording> ParseRecording(std::string_view text, std::string* error) {
    auto refuse = [&](std::size_t line, const std::string& what) -> std::optional<Recording> {
        if (error)
            *error = "line " + std::to_string(line) + ": " + what;
        return std::nullopt;
    };
    if (text.size() > kMaxRecordingBytes)
        return refuse(
            1, "the recording is larger than " + std::to_string(kMaxRecordingBytes) + " bytes");
    Recording recording;
    bool headerRead = false;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        // The last line needs no newline: when none is found, the rest of the text is the line and
        // `text` becomes empty.
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        if (line.empty() || line == "\r")
            continue;
        if (recording.end)
            return refuse(lineNumber, "a line after the end");
        std::string problem;
        const std::optional<Json> object = JsonParser(line).ParseLine(problem);
        if (!object)
            return refuse(lineNumber, problem);
        if (object->kind != Json::Kind::Object)
            return refuse(lineNumber, "not an object");
        if (!headerRead) {
            auto header = ReadHeader(*object, problem);
            if (!header)
                return refuse(lineNumber, problem);
            recording.header = std::move(*header);
            headerRead = true;
            continue;
        }
        // Operations must be numbered in order from 1, and the end line takes the next number.
        const std::size_t expected = recording.operations.size() + 1;
        if (IsEndLine(*object)) {
            Fields fields(*object);
            const auto number = fields.Unsigned("n", std::numeric_limits<uint64_t>::max());
            const auto time = fields.Unsigned("t", std::numeric_limits<int64_t>::max());
            if (fields.Failed())
                return refuse(lineNumber, fields.Error());
            if (*number != expected)
                return refuse(lineNumber, "\"n\" is not " + std::to_string(expected));
            recording.end = Millis(static_cast<Millis::rep>(*time));
            continue;
        }
        auto operation = ReadOperation(*object, expected, problem);
        if (!operation)
            return refuse(lineNumber, problem);
        // The operation keeps its line number so that later messages can point into the file.
        operation->line = lineNumber;
        recording.operations.push_back(std::move(*operation));
    }
    // An empty text, or one of blank lines only, has no header and is refused.
    if (!headerRead)
        return refuse(1, "the first line is missing");
    return recording;
}

// One readable phrase per request. Report 0 of 64 bytes on device 3 gives "get-feature on device
// 3: report 0x00, 64 bytes".
std::string DescribeRequest(const BusOperation& op) {
    std::string text(OpName(op.op));
    switch (op.op) {
        case BusOp::List:
        case BusOp::Watch:
            text += " of the class " + std::string(NameOf(kClassNames, op.cls));
            break;
        case BusOp::Generation:
            break;
        case BusOp::Open:
            text += " of " + Quoted(op.path) + " for " + std::string(NameOf(kModeNames, op.mode));
            break;
        case BusOp::Take:
        case BusOp::Unwatch:
            text += " of watch " + std::to_string(op.watch);
            break;
        case BusOp::Attributes:
        case BusOp::Caps:
        case BusOp::Close:
            text += OnDevice(op);
            break;
        case BusOp::Product:
        case BusOp::Manufacturer:
            text += OnDevice(op) + " into " + std::to_string(op.size) + " bytes";
            break;
        case BusOp::SetFeature:
            text += OnDevice(op) + ": " + std::to_string(op.out.size()) + " bytes " +
                    ByteExcerpt(op.out);
            break;
        case BusOp::GetFeature:
            text += OnDevice(op) + ": report 0x" + HexDigitsAscii(op.reportId, kByteHexDigits) +
                    ", " + std::to_string(op.length) + " bytes";
            break;
        case BusOp::ReadInput:
            text += OnDevice(op) + ": at most " + std::to_string(op.length) + " bytes";
            if (op.waitMs)
                text += ", waiting " + std::to_string(*op.waitMs) + " ms";
            break;
    }
    return text;
}

// Returns no text when the program's request matches the recorded one, or else a phrase for the
// first difference. Operations with fields of their own return after checking those. Device
// operations fall through and compare every device field, so fields an operation does not use must
// also be equal.
std::optional<std::string> RequestDifference(const BusOperation& program,
                                             const BusOperation& recorded) {
    if (program.op != recorded.op)
        return std::string("another operation");
    switch (recorded.op) {
        case BusOp::List:
        case BusOp::Watch:
            if (program.cls != recorded.cls)
                return std::string("another interface class");
            return std::nullopt;
        case BusOp::Generation:
            return std::nullopt;
        case BusOp::Open:
            if (program.path != recorded.path)
                return std::string("another path");
            if (program.mode != recorded.mode)
                return std::string("another access mode");
            return std::nullopt;
        case BusOp::Take:
        case BusOp::Unwatch:
            if (program.watch != recorded.watch)
                return std::string("another watch");
            return std::nullopt;
        case BusOp::Attributes:
        case BusOp::Caps:
        case BusOp::Close:
        case BusOp::Product:
        case BusOp::Manufacturer:
        case BusOp::GetFeature:
        case BusOp::ReadInput:
        case BusOp::SetFeature:
            break;
    }
    if (program.handle != recorded.handle)
        return std::string("another device");
    if (program.size != recorded.size)
        return std::string("another buffer size");
    if (program.reportId != recorded.reportId)
        return std::string("another report id");
    if (program.length != recorded.length)
        return std::string("another length");
    if (program.waitMs != recorded.waitMs)
        return std::string("another wait");
    // Sizes are compared first, so std::mismatch can walk recorded.out for the length of
    // program.out without running past its end.
    if (program.out.size() != recorded.out.size()) {
        return std::to_string(program.out.size()) + " bytes where the recording has " +
               std::to_string(recorded.out.size());
    }
    const auto [mine, theirs] =
        std::mismatch(program.out.begin(), program.out.end(), recorded.out.begin());
    if (mine == program.out.end())
        return std::nullopt;
    const auto at = static_cast<std::size_t>(mine - program.out.begin());
    // For a difference at byte 5, both excerpts start at byte 1, so the differing byte is the
    // fifth one shown in each.
    return "the bytes differ from byte " + std::to_string(at) + " on: 0x" +
           HexDigitsAscii(*mine, kByteHexDigits) + " where the recording has 0x" +
           HexDigitsAscii(*theirs, kByteHexDigits) +
           "\n  the program:   " + ByteExcerpt(program.out, at) +
           "\n  the recording: " + ByteExcerpt(recorded.out, at);
}

}  // namespace platform
