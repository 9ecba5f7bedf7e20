/*
 * Translates the program's texts for the Qt windows with a Qt catalogue built into the program,
 * and picks the window language from a --lang name or from the locale's user-interface languages.
 * A Translator loads the catalogue when it is constructed and compiles every pattern of kPatterns
 * into an anchored expression. Translate and Translates both go through Impl::Lookup. Lookup first
 * tries the whole text in its role's context. Failing that, it matches the text against the role's
 * patterns, translates the matching pattern's source, translates the pattern's Text parts in turn
 * up to kMaxNesting deep, and fills the parts into the translated pattern.
 */
#include "platform/ui/qt/qt_translation.h"

#include <QLocale>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <QtGlobal>
#include <array>
#include <cstdint>
#include <span>

#include "platform/ui/qt/translations_en.h"

namespace platform::ui::qt {
namespace {

// Exact --lang values for LanguageNamed: "zh-TW" or "EN" name neither language.
constexpr std::string_view kSourceName = "zh_TW";
constexpr std::string_view kEnglishName = "en";
// Prefixes that LanguageFor tests with starts_with, case-sensitively, so "zh-Hant-TW" and "zh_CN"
// choose the source language and "en-US" chooses English.
constexpr std::string_view kChinesePrefix = "zh";
constexpr std::string_view kEnglishPrefix = "en";
// A composed text is translated part by part; a part is itself a composed text at most this deep.
constexpr int kMaxNesting = 4;

// What stands in a pattern's %1, %2...: a text of the program that is translated in turn, or
// data shown as it is (a number, a path, a device's name).
enum class Part : uint8_t { Data, Text };

// The most parts a pattern may have, the seven of the macro-description pattern. Every %n in a
// source must be at most this, because Lookup indexes parts[number - 1].
constexpr std::size_t kMaxParts = 7;

// One composed text: role selects the catalogue context and which texts it may match, and source
// is both the catalogue key and the template for its expression. Entries of parts left out of an
// initializer are value-initialized to Part::Data, so {T} marks only %1 for translation.
struct Pattern {
    TextRole role;
    const char* source;  // UTF-8, with %1.. for the composed parts
    std::array<Part, kMaxParts> parts;
};

// Short aliases that keep the rows of kPatterns on one line each.
constexpr Part D = Part::Data;
constexpr Part T = Part::Text;

// The texts that the program composes. Each source is the exact concatenation the program
// builds, with %n where a composed part goes; its English form is in the .ts file under the
// same source. QT_TRANSLATE_NOOP marks them for lupdate.
constexpr Pattern kPatterns[] = {
    // Messages followed by a value, a path or a list of paths.
    {TextRole::MessageBox, QT_TRANSLATE_NOOP("MessageBox", "不能打開檔案: %1"), {D}},
    {TextRole::MessageBox, QT_TRANSLATE_NOOP("MessageBox", "無法寫入 Sector No:%1"), {D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox", "檔名沒有 Bootloder 版本號碼 (xxxxx-v1.bin): %1"),
     {D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox", "超出EEPROM大小而未寫入的記錄數: %1"),
     {D}},
    {TextRole::MessageBox, QT_TRANSLATE_NOOP("MessageBox", "位址錯誤: %1"), {D}},
    {TextRole::MessageBox, QT_TRANSLATE_NOOP("MessageBox", "此位址資料讀取錯誤: %1"), {D}},
    {TextRole::MessageBox, QT_TRANSLATE_NOOP("MessageBox", "資料錯誤: %1"), {D}},
    {TextRole::MessageBox, QT_TRANSLATE_NOOP("MessageBox", "寫入此位址資料錯誤: %1"), {D}},
    {TextRole::MessageBox, QT_TRANSLATE_NOOP("MessageBox", "感測器SRAM版本: %1"), {D}},
    {TextRole::MessageBox, QT_TRANSLATE_NOOP("MessageBox", "軔體版本: v%1"), {D}},
    {TextRole::MessageBox, QT_TRANSLATE_NOOP("MessageBox", "%1 Bytes sent!"), {D}},
    {TextRole::MessageBox, QT_TRANSLATE_NOOP("MessageBox", "File Not Found: %1"), {D}},
    {TextRole::MessageBox, QT_TRANSLATE_NOOP("MessageBox", "Macro file not written: %1"), {D}},
    {TextRole::MessageBox, QT_TRANSLATE_NOOP("MessageBox", "巨集編號錯誤! 須為 0 至 255: %1"), {D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox", "命令框錯誤! 位元組 %1 須為 0 至 0xff: %2"),
     {D, D}},
    {TextRole::MessageBox, QT_TRANSLATE_NOOP("MessageBox", "巨集是空的 (全部 0xFF): 巨集 %1"), {D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox", "巨集已寫入滑鼠: 巨集 %1, 檔案 %2"),
     {D, D}},
    {TextRole::MessageBox, QT_TRANSLATE_NOOP("MessageBox", "巨集已存檔: 巨集 %1, 檔案 %2"), {D, D}},
    {TextRole::MessageBox, QT_TRANSLATE_NOOP("MessageBox", "要取代已存在的檔案嗎?\n%1"), {D}},
    {TextRole::MessageBox, QT_TRANSLATE_NOOP("MessageBox", "無法在此資料夾寫入檔案: %1"), {D}},
    {TextRole::MessageBox, QT_TRANSLATE_NOOP("MessageBox", "無法寫入此檔案: %1"), {D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox", "%1\n\n資料尚未存檔: 請另選一個檔案."),
     {T}},
    {TextRole::MessageBox, QT_TRANSLATE_NOOP("MessageBox", "已寫入檔案:\n%1"), {D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox",
                       "-------------------[ Error Count=%1 ]-------------------\n"
                       "位址     檔案   讀出\n%2"),
     {D, D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox", "清除範圍錯誤! 起始位址須小於結束位址, 且都不大於 %1"),
     {D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox",
                       "USB資訊輸入錯誤! %1: 須為數字 (十進位, 或 0x 開頭的十六進位)"),
     {D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox",
                       "USB資訊輸入錯誤! %1: 最多 47 個字元, 每個字元須在 0x01 至 0xfe 之間"),
     {D}},
    // An EEPROM run that "停止" ended: where, and how far it came.
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox", "燒錄已停止於位址 %1: 已寫入 %2 / %3 筆, 其餘位址保持原值."),
     {D, D, D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox", "清除已停止於位址 %1: 已寫入 %2 / %3 筆, 其餘位址保持原值."),
     {D, D, D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox", "驗證已停止於位址 %1: 已比對 %2 / %3 筆, 不同 %4 筆."),
     {D, D, D, D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox", "讀取已停止於位址 %1: 已讀取 %2 / %3 位元組, 未存檔."),
     {D, D, D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox",
                       "=================[ 支援IC ]==================\n"
                       "%1========================================\n"),
     {D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox",
                       "Macro Name: (%1), %2\nMacro Length: %3\nMethod: (%4)%5\nRepeat Loop: "
                       "%6\nTime Units: %7"),
     {D, D, D, D, D, D, D}},
    // Questions: what is at stake, followed by the question itself.
    {TextRole::MessageBox, QT_TRANSLATE_NOOP("MessageBox", "%1\n\n仍要關閉視窗嗎?"), {T}},
    {TextRole::MessageBox, QT_TRANSLATE_NOOP("MessageBox", "%1\n\n仍要寫入嗎?"), {T}},
    // A failed update's message, followed by the file that holds the recording of the run.
    {TextRole::MessageBox, QT_TRANSLATE_NOOP("MessageBox", "%1\n\n本次執行的記錄檔: %2"), {T, D}},
    {TextRole::MessageBox, QT_TRANSLATE_NOOP("MessageBox", "%1\n\n要繼續嗎?"), {T}},
    // What the EEPROM runs will write, asked once the file is chosen and the range known.
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox",
                       "燒錄: 將檔案 %1 的 %2 筆記錄寫入 %3 的 EEPROM, 位址 %4 - %5."),
     {D, D, D, D, D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox", "清除: 將 %1 的 EEPROM 位址 %2 - %3 (%4 個位元組) 寫為 0xFF."),
     {D, D, D, D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox",
                       "簡易清除: 將 %1 的 EEPROM 中上次燒錄的 %2 個位址 (%3 - %4) 寫為 0xFF."),
     {D, D, D, D}},
    // What the image updates and the macro write will write, asked once the file is read.
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox",
                       "更新DFU: 將檔案 %1 寫入 %2 的 Bootloader 區, Flash Sector %3 - %4 (%5 "
                       "個位元組)."),
     {D, D, D, D, D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox",
                       "更新SROM: 將檔案 %1 的資料寫入 %2 的感測器 SROM, Flash Sector %3 - %4 "
                       "(%5 個位元組)."),
     {D, D, D, D, D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox",
                       "更新RF測試: 將檔案 %1 寫入 %2 的 RF 測試程式區, Flash Sector %3 - %4 (%5 "
                       "個位元組)."),
     {D, D, D, D, D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox",
                       "更新RF-SROM: 將檔案 %1 的資料寫入 %2 的 RF SROM, Flash Sector %3 - %4 (%5 "
                       "個位元組)."),
     {D, D, D, D, D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP(
         "MessageBox",
         "更新韌體(DBG): 清除 %1 的 Code Flash, 再寫入本程式所帶的韌體, 並顯示每個狀態."),
     {D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox", "寫入巨集檔至滑鼠: 以檔案 %1 的巨集覆寫 %2 的巨集 %3."),
     {D, D, D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox",
                       "正在將韌體寫入控制器的 Flash (Sector %1 / %2). 若現在關閉視窗, 控制器會"
                       "停在 Bootloader, 沒有韌體, 直到再次執行更新."),
     {D, D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox",
                       "正在將 Bootloader 寫入控制器 (Sector %1 / %2). 若現在關閉視窗, 控制器只"
                       "留下一半的 Bootloader: 它可能再也無法啟動, 再次執行更新程式也無法修復."),
     {D, D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox",
                       "正在將映像檔寫入控制器的 Flash (Sector %1 / %2). 若現在關閉視窗, 這些 "
                       "Flash Sector 只保有部分的新映像檔."),
     {D, D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox", "EEPROM 簽章不符: 位址 %1/%2 的值為 %3, 應為 %4."),
     {D, D, D, D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox", "晶片 %1 沒有可檢查的 EEPROM 簽章."),
     {D}},
    // The controller that this user may not open, with the rule that gives access.
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox",
                       "No permission to open the controller \"%1\".\n"
                       "Install the udev rule once, from the updater's source folder:\n"
                       "sudo cp packaging/70-ostrel-controller.rules /etc/udev/rules.d/\n"
                       "sudo udevadm control --reload && sudo udevadm trigger\n"
                       "Then unplug and replug the controller and start the updater again."),
     {D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox",
                       "No permission to open the controller \"%1\".\n"
                       "The udev rule %2, installed with the updater, gives the user at the seat "
                       "access to it. Have udev apply it:\n"
                       "sudo udevadm control --reload && sudo udevadm trigger\n"
                       "Then unplug and replug the controller and start the updater again."),
     {D, D}},
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox",
                       "No permission to open the controller \"%1\".\n"
                       "Copy the udev rule once into a folder that udev reads:\n"
                       "sudo cp %2 /etc/udev/rules.d/\n"
                       "sudo udevadm control --reload && sudo udevadm trigger\n"
                       "Then unplug and replug the controller and start the updater again."),
     {D, D}},
    // The device table's listing (libostrelhid), shown through the program's message hook.
    {TextRole::MessageBox,
     QT_TRANSLATE_NOOP("MessageBox", "All Hid Interface:\n%1All Hid Device:\n%2"),
     {D, D}},
    {TextRole::MessageBox, QT_TRANSLATE_NOOP("MessageBox", "All Hid Interface:\n%1"), {D}},
    {TextRole::MessageBox, QT_TRANSLATE_NOOP("MessageBox", "All Hid Device:\n%1"), {D}},
    {TextRole::MessageBox, QT_TRANSLATE_NOOP("MessageBox", "Device: %1"), {D}},
    {TextRole::MessageBox, QT_TRANSLATE_NOOP("MessageBox", "[%1] Device: %2"), {D, D}},
    // Labels and list lines that carry a value.
    {TextRole::Window, QT_TRANSLATE_NOOP("Window", "Version: %1"), {D}},
    {TextRole::Window, QT_TRANSLATE_NOOP("Window", "位址 %1: %2 / %3, 約剩 %4 秒"), {D, D, D, D}},
    {TextRole::Window, QT_TRANSLATE_NOOP("Window", "命令位元組 %1"), {D}},
    // What a single-byte write wrote where, on the engineering window's result line.
    {TextRole::Window, QT_TRANSLATE_NOOP("Window", "已寫入位址 %1: %2"), {D, D}},
    {TextRole::Window, QT_TRANSLATE_NOOP("Window", "已寫入感測器暫存器 %1: %2"), {D, D}},
    {TextRole::Window, QT_TRANSLATE_NOOP("Window", "已存檔: %1 (%2 個位元組)"), {D, D}},
    // The engineering window's status line.
    {TextRole::Window, QT_TRANSLATE_NOOP("Window", "ReScan: 找到 %1 個控制器 - %2"), {D, T}},
    {TextRole::Window,
     QT_TRANSLATE_NOOP("Window", "控制器 %1, 晶片 %2, 韌體版本 %3, 連接埠 %4"),
     {D, D, D, D}},
    {TextRole::Window, QT_TRANSLATE_NOOP("Window", "控制器 %1, 晶片 %2, 韌體版本 %3"), {D, D, D}},
    {TextRole::Window,
     QT_TRANSLATE_NOOP("Window", "控制器 %1, 晶片 %2, 沒有回應, 連接埠 %3"),
     {D, D, D}},
    {TextRole::Window, QT_TRANSLATE_NOOP("Window", "控制器 %1, 晶片 %2, 沒有回應"), {D, D}},
    {TextRole::List, QT_TRANSLATE_NOOP("List", "[%1]: %2"), {D, D}},
};

// Copies the UTF-16 code units as they are, with no conversion, so unpaired surrogates pass
// through unchanged.
QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// QString stores UTF-16 units of the same width as char16_t, so the buffer is read in place and
// copied for size() units.
std::u16string FromQString(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

// A pattern's source as an anchored expression: its literal text escaped, each %n a lazy group.
struct CompiledPattern {
    // Points into kPatterns, which lives for the whole program.
    const Pattern* pattern;
    QRegularExpression expression;
    QList<int> order;  // the part number of each group, in the order of the groups
};

// For each source, escapes the literal text between markers, puts a lazy group where each marker
// stands, and records the marker's number. For example, "[%1] Device: %2" gives an expression
// anchored with ^ and $, with two lazy groups, and order [1, 2]. Matched against "[3] Device:
// mouse", the groups capture "3" and "mouse". The last group reaches the end only because of the $
// anchor.
std::vector<CompiledPattern> Compile() {
    // Only one digit is read, so a "%10" would be taken as %1 followed by "0".
    static const QRegularExpression marker(QStringLiteral("%([1-9])"));
    std::vector<CompiledPattern> compiled;
    for (const Pattern& pattern : kPatterns) {
        const QString source = QString::fromUtf8(pattern.source);
        QString expression = QStringLiteral("^");
        QList<int> order;
        qsizetype position = 0;
        for (auto match = marker.globalMatch(source); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            // Escapes the literal run from the end of the previous marker up to this marker, so
            // brackets, dots and parentheses in a source match only themselves.
            expression +=
                QRegularExpression::escape(source.mid(position, found.capturedStart() - position));
            expression += QStringLiteral("(.*?)");
            order << found.captured(1).toInt();
            position = found.capturedEnd();
        }
        // The text after the last marker, then the end anchor, so the whole text must match and
        // not just a prefix of it.
        expression += QRegularExpression::escape(source.mid(position)) + QStringLiteral("$");
        // Composed parts can hold newlines, as lists of paths and the "%1\n\n..." question tails
        // do. Without DotMatchesEverythingOption such texts would not match.
        compiled.push_back(
            {&pattern,
             QRegularExpression(expression, QRegularExpression::DotMatchesEverythingOption),
             order});
    }
    return compiled;
}

// Puts the parts into a translated pattern in one pass, so that a part holding "%2" stays as
// it is.
QString Fill(const QString& translated, const QStringList& parts) {
    // Scans the translation once, left to right. A part is appended and is never scanned again.
    // For example, with parts ["%2", "x"], "A %1 B %2" becomes "A %2 B x".
    QString result;
    for (qsizetype i = 0; i < translated.size(); ++i) {
        const QChar c = translated[i];
        if (c == u'%' && i + 1 < translated.size() && translated[i + 1].isDigit()) {
            const int number = translated[i + 1].digitValue();
            // %0, and a %n above the count of parts, are kept literally as "%" followed by the
            // digit.
            if (number >= 1 && number <= parts.size()) {
                result += parts[number - 1];
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

// True when the text holds a letter that is not part of a number: "0x1a, 0, ff" and "3.21" need
// no translation, "??" neither.
bool HasWords(const QString& text) {
    // Removes each whole token made only of hexadecimal digits, with or without 0x. For example,
    // "3.21" leaves ".", and "0x1a, 0, ff" leaves ", ,". A word made only of the letters a to f,
    // such as "bad", is removed as well and does not count as words.
    static const QRegularExpression numbers(QStringLiteral("\\b(0[xX])?[0-9A-Fa-f]+\\b"));
    QString rest = text;
    rest.remove(numbers);
    for (const QChar c : rest) {
        // QChar::isLetter is true for CJK ideographs too, so a text in the source language counts
        // as holding words.
        if (c.isLetter())
            return true;
    }
    return false;
}

}  // namespace

// The first entry with either prefix decides, even when a later entry has the other prefix. For
// example, ["de-DE", "en-US", "zh-TW"] gives English. An empty list, or one with neither prefix,
// gives Source.
Language LanguageFor(const std::vector<std::string>& uiLanguages) {
    for (const std::string& name : uiLanguages) {
        const std::string_view language(name);
        if (language.starts_with(kChinesePrefix))
            return Language::Source;
        if (language.starts_with(kEnglishPrefix))
            return Language::English;
    }
    return Language::Source;
}

Language LanguageOfLocale() {
    std::vector<std::string> names;
    // toStdString gives UTF-8, which the ASCII prefix tests in LanguageFor read directly.
    for (const QString& name : QLocale::system().uiLanguages()) names.push_back(name.toStdString());
    return LanguageFor(names);
}

std::optional<Language> LanguageNamed(std::string_view name) {
    if (name == kSourceName)
        return Language::Source;
    if (name == kEnglishName)
        return Language::English;
    return std::nullopt;
}

// An empty or unknown option, such as "fr", falls back to the locale's language.
Language ChosenLanguage(std::string_view option) {
    const std::optional<Language> named = LanguageNamed(option);
    return named ? *named : LanguageOfLocale();
}

// State shared by Translate and Translates. When the catalogue fails to load, loaded stays false.
// Every Lookup then returns a null string: Translate returns texts unchanged, and Translates is
// false for any text with words.
struct Translator::Impl {
    Language language = Language::Source;
    QTranslator catalogue;
    bool loaded = false;
    // Compiled once for each Translator, when it is constructed.
    std::vector<CompiledPattern> patterns = Compile();

    // The translation of the text, or a null string when there is none. `complete` turns false
    // when a translatable part of a composed text has none.
    QString Lookup(TextRole role, const QString& text, int depth, bool& complete) const {
        // Returns a null string, not an empty one, so that callers can tell "no translation" apart
        // from a translation.
        if (!loaded)
            return {};
        // The catalogue is keyed by the UTF-8 bytes of the source text.
        const QByteArray source = text.toUtf8();
        QString found = catalogue.translate(RoleName(role), source.constData());
        // A whole-text entry wins over every pattern, so a fixed text that happens to match a
        // pattern uses its own translation.
        if (!found.isEmpty())
            return found;
        // Each Text part recurses one level deeper. From depth kMaxNesting on, only whole-text
        // entries are tried.
        if (depth >= kMaxNesting)
            return {};
        // The first pattern of the same role that matches and has a translation wins, so the order
        // of kPatterns matters. "All Hid Interface:\n%1All Hid Device:\n%2" stands before "All Hid
        // Interface:\n%1" because the shorter pattern, whose group may span newlines, would also
        // match the longer text and take all of it as its part.
        for (const CompiledPattern& compiled : patterns) {
            if (compiled.pattern->role != role)
                continue;
            const QRegularExpressionMatch match = compiled.expression.match(text);
            if (!match.hasMatch())
                continue;
            const QString translated =
                catalogue.translate(RoleName(role), compiled.pattern->source);
            // A pattern with no entry in the catalogue is passed over, and the next matching
            // pattern is tried.
            if (translated.isEmpty())
                continue;
            QStringList parts;
            // One empty slot for each group. Slot n - 1 receives the capture of marker %n,
            // whatever position that marker has in the source.
            for (int number = 1; number <= compiled.order.size(); ++number) parts << QString();
            for (int group = 0; group < compiled.order.size(); ++group) {
                const int number = compiled.order[group];
                QString part = match.captured(group + 1);
                if (compiled.pattern->parts[static_cast<std::size_t>(number - 1)] == Part::Text) {
                    // A part with no translation keeps its source text. It makes the result
                    // incomplete only when it holds words, so a number in a Text slot does not
                    // count.
                    const QString partTranslation = Lookup(role, part, depth + 1, complete);
                    if (!partTranslation.isNull())
                        part = partTranslation;
                    else if (HasWords(part))
                        complete = false;
                }
                // Keeps a marker number above the count of groups from writing past the slots.
                if (number >= 1 && number <= parts.size())
                    parts[number - 1] = part;
            }
            // A pattern whose parts are not all translated is still returned. Only the complete
            // flag records the gap.
            return Fill(translated, parts);
        }
        // Null when no pattern of this role both matches and is in the catalogue.
        return {};
    }
};

// The catalogue is loaded whatever the language, so Translates can answer even for a Translator of
// the source language.
Translator::Translator(Language language) : impl_(std::make_unique<Impl>()) {
    impl_->language = language;
    const std::span<const uint8_t> qm = EnglishCatalogue();
    impl_->loaded = impl_->catalogue.load(qm.data(), static_cast<int>(qm.size()));
}

Translator::~Translator() = default;

Language Translator::language() const {
    return impl_->language;
}

std::u16string Translator::Translate(TextRole role, std::u16string_view text) const {
    // The source language and the empty text are returned without any lookup.
    if (impl_->language == Language::Source || text.empty())
        return std::u16string(text);
    bool complete = true;
    const QString found = impl_->Lookup(role, ToQString(text), 0, complete);
    // When there is no translation, the text itself is shown, so the user never sees an empty
    // label in its place.
    return found.isNull() ? std::u16string(text) : FromQString(found);
}

bool Translator::Translates(TextRole role, std::u16string_view text) const {
    const QString source = ToQString(text);
    // A text without words counts as translated without any lookup, even when the catalogue failed
    // to load. The Translator's own language is not consulted at all.
    if (!HasWords(source))
        return true;
    bool complete = true;
    const QString found = impl_->Lookup(role, source, 0, complete);
    // True only when a translation was found and every Text part that holds words was translated
    // as well.
    return !found.isNull() && complete;
}

}  // namespace platform::ui::qt
