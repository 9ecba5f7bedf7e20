/*
 * Builds and asks the question shown before writing to a controller whose EEPROM signature did not
 * match. SignatureAllowsWrite reuses the protocol object's recorded signature check, running one
 * when none is recorded. It lets the write go ahead on a match or when no device path is set.
 * Otherwise it reads the missing second byte where it can and asks a yes/no question.
 * SignatureQuestion forms the text: the two signature addresses in decimal with the bytes read and
 * expected, or, for a chip with no checkable signature, its id in hexadecimal.
 */
#include "eeprom_tools/signature_question.h"

#include <optional>
#include <string_view>

#include "app_support/messages.h"
#include "app_support/program_mode.h"
#include "eeprom/eeprom_constants.h"
#include "platform/text.h"
#include "protocol/chip_models.h"

namespace eeprom {
namespace {

constexpr std::u16string_view kMismatchStart = u"EEPROM 簽章不符: 位址 ";
constexpr std::u16string_view kAddressSeparator = u"/";
constexpr std::u16string_view kHold = u" 的值為 ";
constexpr std::u16string_view kExpected = u", 應為 ";
constexpr std::u16string_view kMismatchEnd = u".";
constexpr std::u16string_view kNoSignatureStart = u"晶片 ";
constexpr std::u16string_view kNoSignatureEnd = u" 沒有可檢查的 EEPROM 簽章.";
constexpr std::u16string_view kWriteAnyway = u"\n\n仍要寫入嗎?";
constexpr std::u16string_view kUnreadByte = u"??";
constexpr std::u16string_view kByteSeparator = u" ";
constexpr std::size_t kByteDigits = 2;

// Two upper-case hexadecimal digits, or "??" for a byte not read.
std::u16string ByteText(int32_t value) {
    if (value < 0 || value > protocol::kByteMask)
        return std::u16string(kUnreadByte);
    return platform::HexDigits(static_cast<uint32_t>(value), kByteDigits,
                               platform::HexLetters::Upper);
}

std::u16string PairText(int32_t first, int32_t second) {
    return ByteText(first) + std::u16string(kByteSeparator) + ByteText(second);
}

bool AskToWriteAnyway(platform::MessageBoxes& boxes, std::u16string text) {
    // The default answer is No, so the write proceeds only on an explicit Yes.
    return AskYesNo(boxes, text, {}, /*defaultNo=*/true);
}

}  // namespace

std::u16string SignatureQuestion(uint16_t chipId, int32_t firstRead, int32_t secondRead) {
    const protocol::EepromSignature signature = protocol::EepromSignatureOf(chipId);
    std::u16string text;
    // A chip without a checkable signature still gets a question, naming only its id.
    if (!signature.checkable) {
        text = std::u16string(kNoSignatureStart) + platform::HexText(chipId) +
               std::u16string(kNoSignatureEnd);
    } else {
        text = std::u16string(kMismatchStart) + platform::DecimalText(signature.firstAddress) +
               std::u16string(kAddressSeparator) + platform::DecimalText(signature.secondAddress) +
               std::u16string(kHold) + PairText(firstRead, secondRead) + std::u16string(kExpected) +
               PairText(signature.firstValue, signature.secondValue) + std::u16string(kMismatchEnd);
    }
    return text + std::u16string(kWriteAnyway);
}

bool SignatureAllowsWrite(MainWindowContext& context) {
    auto& tovik = context.tovik;
    auto& bytes = context.eeprom;
    if (tovik.DevicePathText().empty())
        return true;
    std::optional<EepromSignatureRecord> check = bytes.CurrentSignatureCheck();
    // A check is run only when none is recorded, so later writes reuse the stored outcome.
    if (!check) {
        bytes.CheckSignature();
        check = bytes.CurrentSignatureCheck();
    }
    if (check && check->matched)
        return true;

    const protocol::EepromSignature signature = protocol::EepromSignatureOf(tovik.Chip());
    // With no check at all, both bytes are shown as not read.
    const int32_t first = check ? check->firstRead : kSignatureByteNotRead;
    int32_t second = check ? check->secondRead : kSignatureByteNotRead;
    // The check stops at a first byte that differs; the question names the second one too.
    int value = 0;
    // The extra read is tried only when the first byte was read and the second was not. If it
    // fails, the second stays marked not read.
    if (signature.checkable && first != kSignatureByteNotRead && second == kSignatureByteNotRead &&
        bytes.ReadEepromByteChecked(signature.secondAddress, value)) {
        second = value;
    }
    // The user's answer decides the write; false means the caller must not write.
    return AskToWriteAnyway(context.dialog, SignatureQuestion(tovik.Chip(), first, second));
}

}  // namespace eeprom
