/*
 * Converts between report bytes and text. ParseReportText turns a typed list of decimal or
 * 0x-prefixed numbers into byte values. ReportDumpText lays out a report as a titled hexadecimal
 * dump, eight values per line. AnswerBytesText lists an answer's bytes after the first. Parsing
 * makes a single pass over the characters through ValueWriter, which builds up the pending number
 * and appends it at each separator until the output span is full.
 */
#include "console_formats/report_text.h"

#include <cstdio>

namespace console {
namespace {

constexpr int kDecimalBase = 10;
constexpr int kHexBase = 16;
constexpr int kHexLetterValue = 10;  // the value of 'a'
constexpr uint32_t kByteMask = 0xFF;
constexpr int kHighByteShift = 8;
constexpr std::size_t kValuesPerLine = 8;
constexpr uint8_t kTwoDigitValue = 0x10;

constexpr std::u16string_view kDumpTitleStart = u"-------------------[Id:0x";
constexpr std::u16string_view kDumpTitleEnd = u"]-------------------\n";
constexpr std::u16string_view kSeparator = u", ";
// Every line of the dump starts with the offset of its first value ("0a18: ").
constexpr std::size_t kOffsetDigits = 4;
constexpr std::u16string_view kOffsetEnd = u": ";

bool IsLineBreak(char16_t c) {
    return c == u'\r' || c == u'\n';
}

bool IsSeparator(char16_t c) {
    return c == u' ' || c == u',' || IsLineBreak(c);
}

// The value of a hexadecimal letter, or -1.
int HexLetterValue(char16_t c) {
    if (c >= u'a' && c <= u'f')
        return c - u'a' + kHexLetterValue;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + kHexLetterValue;
    return -1;
}

// The values stored so far and the number being read.
class ValueWriter {
  public:
    explicit ValueWriter(std::span<int> values) : values_(values) {}

    bool Full() const { return count_ >= values_.size(); }
    int Count() const { return static_cast<int>(count_); }

    // Appends the pending number's low byte and, for a number above 255, bits 8 to 15; what does
    // not fit is dropped. The pending number starts again at 0 in decimal.
    void StorePending() {
        // Pending 0x1234 appends 0x34 and then 0x12, while pending 0x12 appends only 0x12.
        Append(pending_ & kByteMask);
        if (pending_ > kByteMask)
            Append((pending_ >> kHighByteShift) & kByteMask);
        pending_ = 0;
        base_ = kDecimalBase;
    }
    void AddDigit(int digit) {
        pending_ = pending_ * static_cast<uint32_t>(base_) + static_cast<uint32_t>(digit);
    }
    bool Hexadecimal() const { return base_ == kHexBase; }
    bool PendingIsZero() const { return pending_ == 0; }
    void SwitchToHex() { base_ = kHexBase; }

  private:
    void Append(uint32_t value) {
        if (Full())
            return;
        values_[count_++] = static_cast<int>(value);
    }

    std::span<int> values_;
    std::size_t count_ = 0;
    uint32_t pending_ = 0;  // wraps on 32 bits; only bits 0 to 15 are ever stored
    int base_ = kDecimalBase;
};

std::u16string Ascii(const char* text) {
    std::u16string out;
    for (; *text != '\0'; ++text) out.push_back(static_cast<char16_t>(*text));
    return out;
}

std::u16string HexNoLeadingZeros(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return Ascii(text);
}

}  // namespace

int ParseReportText(std::span<int> values, std::u16string_view text) {
    ValueWriter writer(values);
    std::size_t taken = 0;
    // The loop stops once the span is full, so any further text is never checked for bad
    // characters.
    for (; taken < text.size() && !writer.Full(); ++taken) {
        const char16_t c = text[taken];
        const bool hasPrevious = taken > 0;
        const char16_t previous = hasPrevious ? text[taken - 1] : u'\0';
        if (c >= u'0' && c <= u'9') {
            writer.AddDigit(c - u'0');
        } else if (const int letter = HexLetterValue(c); letter >= 0) {
            // A hex letter before "0x" makes the whole text invalid, and the result is 0 values.
            if (!writer.Hexadecimal())
                return 0;
            writer.AddDigit(letter);
        } else if (c == u'x' || c == u'X') {
            // An x is accepted only right after a pending zero whose last digit was 0: "0x1f"
            // parses, while "10x" and "x1" return 0.
            if (!writer.PendingIsZero() || previous != u'0')
                return 0;
            writer.SwitchToHex();
        } else if (c == u' ' || IsLineBreak(c)) {
            if (hasPrevious && !IsSeparator(previous))
                writer.StorePending();
        } else if (c == u',') {
            // A comma right after a space does not store again, so "1 , 2" yields two values,
            // while "1,,2" stores a 0 between them.
            if (previous != u' ')
                writer.StorePending();
        } else {
            return 0;
        }
    }
    // A number that the text ends with is stored, unless the values are full.
    if (taken == text.size() && taken > 0 && !writer.Full()) {
        const char16_t last = text[taken - 1];
        if (last != u',' && last != u' ')
            writer.StorePending();
    }
    return writer.Count();
}

std::u16string ReportDumpText(int reportId, std::span<const uint8_t> bytes) {
    std::u16string text(kDumpTitleStart);
    // substr(2) drops the "0x", so report id 0x1a gets the title "[Id:0x1a]".
    text += HexNoLeadingZeros(static_cast<unsigned>(reportId)).substr(2);
    text += kDumpTitleEnd;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % kValuesPerLine == 0) {
            char offset[24];
            // The offset is four zero-padded hex digits: byte 24 starts the line "0018: ".
            std::snprintf(offset, sizeof offset, "%0*zx", static_cast<int>(kOffsetDigits), i);
            text += Ascii(offset);
            text += kOffsetEnd;
        }
        char value[8];
        // Values below 0x10 get a leading zero, so 5 prints "0x05" and 0xc4 prints "0xc4".
        std::snprintf(value, sizeof value, bytes[i] < kTwoDigitValue ? "0x0%x" : "0x%x",
                      static_cast<unsigned>(bytes[i]));
        text += Ascii(value);
        // The last value gets no separator. A full line of eight ends with a newline, so the dump
        // ends with one only when its length is a multiple of 8.
        if (i + 1 < bytes.size())
            text += kSeparator;
        if (i % kValuesPerLine == kValuesPerLine - 1)
            text += u'\n';
    }
    return text;
}

std::u16string AnswerBytesText(std::span<const uint8_t> answer) {
    std::u16string text;
    // Starting at 1 skips the first answer byte, and the digits have no leading zero: answer 00 05
    // 1a prints "0x5, 0x1a".
    for (std::size_t i = 1; i < answer.size(); ++i) {
        if (i > 1)
            text += kSeparator;
        text += HexNoLeadingZeros(answer[i]);
    }
    return text;
}

}  // namespace console
