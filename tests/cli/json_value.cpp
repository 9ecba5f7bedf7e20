/*
 * Parses JSON text into JsonValue trees with a recursive-descent Reader that walks a string_view
 * with a single cursor, each Value call choosing Object, Array, String, Number or a literal by the
 * first non-blank character. Any failure returns an empty optional that passes straight up, so one
 * bad token rejects the whole text, and Whole also rejects anything but blanks after the value.
 * ParseJsonLines runs ParseJson on each newline-separated line and demands an object on each.
 * operator[] turns non-objects and absent names into a shared null, so chains like
 * result["failure"]["stage"] never throw.
 */
#include "tests/cli/json_value.h"

#include <charconv>
#include <cstdlib>

namespace cli_test {
namespace {

// Holds a view, not a copy, so the text must outlive the Reader.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<JsonValue> Whole() {
        auto value = Value();
        Blanks();
        // Trailing content fails the parse: "1 2" reads the 1, skips the blank and stops short of
        // the end.
        if (!value || pos_ != text_.size())
            return std::nullopt;
        return value;
    }

  private:
    void Blanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }
    // substr clamps at the end of the text, so a word that would run past the end simply does not
    // match.
    bool Take(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word)
            return false;
        pos_ += word.size();
        return true;
    }

    std::optional<JsonValue> Value() {
        Blanks();
        if (pos_ >= text_.size())
            return std::nullopt;
        const char c = text_[pos_];
        if (c == '{')
            return Object();
        if (c == '[')
            return Array();
        if (c == '"') {
            auto text = String();
            if (!text)
                return std::nullopt;
            return JsonValue{*text};
        }
        // Literals are tried before Number; any other start, such as "nul" or a letter, falls
        // through to Number and fails there for lack of digits.
        if (Take("null"))
            return JsonValue{nullptr};
        if (Take("true"))
            return JsonValue{true};
        if (Take("false"))
            return JsonValue{false};
        return Number();
    }

    std::optional<JsonValue> Number() {
        const std::size_t start = pos_;
        if (pos_ < text_.size() && text_[pos_] == '-')
            ++pos_;
        const std::size_t digits = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
        // Needs at least one digit and no leading zero: "-" and "01" fail, "0" and "-0" pass.
        // text_[digits] is read only when a digit was found, so it stays in range.
        if (pos_ == digits || (text_[digits] == '0' && pos_ - digits > 1))
            return std::nullopt;
        // A fraction needs a digit after the point ("1." fails); there is no exponent branch, so
        // in "1e5" Whole stops at the 'e' and fails.
        if (pos_ < text_.size() && text_[pos_] == '.') {
            const std::size_t fraction = ++pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
            if (pos_ == fraction)
                return std::nullopt;
        }
        const std::string number(text_.substr(start, pos_ - start));
        // strtod sees a copy holding exactly the validated token.
        return JsonValue{std::strtod(number.c_str(), nullptr)};
    }

    // Code points come from four hex digits, so they are at most 0xFFFF and three bytes suffice;
    // e.g. 0xE9 gives 0xC3 0xA9.
    static void AppendUtf8(std::string& out, uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Called with the cursor on the opening quote; leaves it past the closing one. Bytes of 0x80
    // and above are copied unchanged.
    std::optional<std::string> String() {
        ++pos_;  // the opening quote
        std::string out;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"')
                return out;
            if (static_cast<unsigned char>(c) < 0x20)
                return std::nullopt;  // a control character must be escaped
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size())
                return std::nullopt;
            const char e = text_[pos_++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'u': {
                    uint32_t code = 0;
                    if (pos_ + 4 > text_.size())
                        return std::nullopt;
                    const auto [end, error] =
                        std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, code, 16);
                    if (error != std::errc() || end != text_.data() + pos_ + 4)
                        return std::nullopt;
                    pos_ += 4;
                    AppendUtf8(out, code);
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
        // The text ended inside the string, before a closing quote.
        return std::nullopt;
    }

    std::optional<JsonValue> Array() {
        ++pos_;
        auto array = std::make_shared<JsonArray>();
        Blanks();
        // The empty case is handled here because the loop demands a value first; "[1,]" fails
        // since Value at ']' falls into Number.
        if (Take("]"))
            return JsonValue{array};
        while (true) {
            auto value = Value();
            if (!value)
                return std::nullopt;
            array->push_back(*value);
            Blanks();
            if (Take("]"))
                return JsonValue{array};
            if (!Take(","))
                return std::nullopt;
        }
    }

    std::optional<JsonValue> Object() {
        ++pos_;
        auto object = std::make_shared<JsonObject>();
        Blanks();
        if (Take("}"))
            return JsonValue{object};
        while (true) {
            Blanks();
            if (pos_ >= text_.size() || text_[pos_] != '"')
                return std::nullopt;
            auto name = String();
            // A repeated member name makes the whole object invalid.
            if (!name || object->contains(*name))
                return std::nullopt;
            Blanks();
            if (!Take(":"))
                return std::nullopt;
            auto value = Value();
            if (!value)
                return std::nullopt;
            object->emplace(*name, *value);
            Blanks();
            if (Take("}"))
                return JsonValue{object};
            if (!Take(","))
                return std::nullopt;
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& name) const {
    // One static null, so the returned reference stays valid after the call.
    static const JsonValue kNull{nullptr};
    if (!IsObject())
        return kNull;
    const auto found = Object().find(name);
    return found == Object().end() ? kNull : found->second;
}

std::optional<JsonValue> ParseJson(std::string_view text) {
    return Reader(text).Whole();
}

std::optional<std::vector<JsonValue>> ParseJsonLines(std::string_view text) {
    std::vector<JsonValue> values;
    // An empty text gives an empty vector, which counts as success; a final newline also ends the
    // loop cleanly, e.g. "{}\n{}\n" gives two objects.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        auto value = ParseJson(line);
        // A blank line in the middle fails, since ParseJson of an empty line finds no value; a
        // "\r" before "\n" is skipped as a blank.
        if (!value || !value->IsObject())
            return std::nullopt;
        values.push_back(*value);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return values;
}

}  // namespace cli_test
