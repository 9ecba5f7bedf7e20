// The English translation of the Qt presentation: which language a locale gets, how a text is
// looked up (whole, or by the pattern of a composed text), and that every text of the program's
// own tables has a translation: the window templates, the command list and the file filters.
// The texts that runs show (boxes among them) are checked by shown_texts_check.cpp in the test
// programs that run the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/access_notice.h"
#include "app/resources/dialog_102.h"
#include "app/resources/dialog_103.h"
#include "app/resources/engineering_layout.h"
#include "console/command_table.h"
#include "imagefiles/file_dialogs.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/qt/qt_translation.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::TextRole;
using platform::ui::qt::Language;
using platform::ui::qt::LanguageFor;
using platform::ui::qt::Translator;

std::string Utf8(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

TEST(TranslationLanguage, TheFirstChineseOrEnglishLanguageOfTheLocaleDecides) {
    struct Case {
        std::vector<std::string> uiLanguages;
        Language expected;
    };
    const Case cases[] = {
        {{"en-US", "en"}, Language::English},
        {{"en-GB"}, Language::English},
        {{"zh-TW", "zh-Hant-TW", "zh"}, Language::Source},
        {{"zh-CN", "zh-Hans-CN"}, Language::Source},
        // LANGUAGE=fr:en:zh_TW: French has no catalogue, English comes before Chinese.
        {{"fr-FR", "fr", "en", "zh-TW"}, Language::English},
        // LANGUAGE=zh_TW:en: Chinese first.
        {{"zh-TW", "en"}, Language::Source},
        // No catalogue matches (the C locale, a language of neither): the program's own texts.
        {{"C"}, Language::Source},
        {{"de-DE", "de"}, Language::Source},
        {{}, Language::Source},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uiLanguages.empty() ? std::string("(none)") : c.uiLanguages[0]);
        EXPECT_EQ(LanguageFor(c.uiLanguages), c.expected);
    }
}

TEST(TranslationLanguage, TheOptionNamesOnlyItsTwoLanguagesAndOverridesTheLocale) {
    EXPECT_EQ(platform::ui::qt::LanguageNamed("en"), Language::English);
    EXPECT_EQ(platform::ui::qt::LanguageNamed("zh_TW"), Language::Source);
    for (const char* other : {"", "EN", "zh", "zh_CN", "en_US", "fr"})
        EXPECT_FALSE(platform::ui::qt::LanguageNamed(other).has_value()) << other;
    EXPECT_EQ(platform::ui::qt::ChosenLanguage("en"), Language::English);
    EXPECT_EQ(platform::ui::qt::ChosenLanguage("zh_TW"), Language::Source);
}

// What the English presentation shows for some of the program's texts, whole and composed.
TEST(Translation, EnglishShowsTheTranslationOfWholeAndComposedTexts) {
    struct Case {
        TextRole role;
        std::u16string_view source;
        std::u16string_view english;
    };
    const Case cases[] = {
        {TextRole::Window, u"燒錄", u"Burn"},
        {TextRole::Window, u"簡易清除", u"Quick erase"},
        {TextRole::List, u"重設系統參數值", u"Reset system parameters"},
        {TextRole::MessageBox, u"Frimware Update Message", u"Firmware Update Message"},
        {TextRole::MessageBox, u"Finished!", u"Finished!"},
        // An error with nothing after it says what to do next.
        {TextRole::MessageBox, u"無法寫入 Sector No:5",
         u"Could not write sector 5. Unplug the mouse, plug it in again and start the updater "
         u"again: the update resumes from its boot loader."},
        // A path that looks like a pattern's marker stays as it is.
        {TextRole::MessageBox, u"不能打開檔案: /tmp/%2 x/a.Dat",
         u"Cannot open the file: /tmp/%2 x/a.Dat\nCheck that it exists and that you may read "
         u"it, or write the folder it goes into."},
        {TextRole::MessageBox, u"已寫入檔案:\n/a/b.Dat\n/a/c.Dat",
         u"Files written:\n/a/b.Dat\n/a/c.Dat"},
        // A question's tail, around a text that is translated in turn, itself composed.
        {TextRole::MessageBox,
         u"清除: 將 [0]: Ostrel M3 的 EEPROM 位址 0x10 - 0x20 (17 個位元組) 寫為 "
         u"0xFF.\n\n要繼續嗎?",
         u"Erase: writes 0xFF into the EEPROM of [0]: Ostrel M3 at the addresses 0x10 to 0x20 (17 "
         u"bytes).\n\nGo on?"},
        // The run's state under the progress bar.
        {TextRole::Window, u"位址 0x1ff: 512 / 8192, 約剩 245 秒",
         u"Address 0x1ff: 512 of 8192, about 245 s left"},
        {TextRole::Window, u"Version: 0x3301", u"Version: 0x3301"},
        {TextRole::List, u"[0]: Ostrel M3 Gaming Mouse", u"[0]: Ostrel M3 Gaming Mouse"},
        {TextRole::FileDialog, u"Eeprom File (*.Dat)", u"EEPROM file (*.Dat)"},
        // The same text in another role has its own context: a button's text is no list line.
        {TextRole::List, u"燒錄", u"燒錄"},
        // Unknown texts and data show as they are.
        {TextRole::MessageBox, u"no such text", u"no such text"},
        {TextRole::MessageBox, u"1a, 0, ff, 3", u"1a, 0, ff, 3"},
    };
    const Translator english(Language::English);
    const Translator source(Language::Source);
    EXPECT_EQ(english.language(), Language::English);
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.source));
        EXPECT_EQ(english.Translate(c.role, c.source), c.english);
        // The source language shows the program's own text, always.
        EXPECT_EQ(source.Translate(c.role, c.source), c.source);
    }
}

TEST(Translation, TextsWithoutATranslationAreToldApart) {
    const Translator english(Language::English);
    // Numbers and hexadecimal bytes need none.
    for (std::u16string_view data : {u"", u"21", u"1a, 0, ff, 3", u"0x3301", u"??", u"3.21"})
        EXPECT_TRUE(english.Translates(TextRole::MessageBox, data)) << Utf8(data);
    // Words without an entry, and a known text in the wrong role, have none.
    EXPECT_FALSE(english.Translates(TextRole::MessageBox, u"no such text"));
    EXPECT_FALSE(english.Translates(TextRole::MessageBox, u"燒錄"));
    EXPECT_FALSE(english.Translates(TextRole::Window, u"讀取錯誤!"));
    // A question around a text that has no translation is not translated as a whole.
    EXPECT_FALSE(english.Translates(TextRole::MessageBox, u"no such text\n\n要繼續嗎?"));
    EXPECT_TRUE(english.Translates(TextRole::MessageBox, u"燒錄完成!!"));
}

// ---- every text of the program's tables ------------------------------------------------------

// The controls that show the program's words: labels, buttons and group titles.
bool ShowsOwnText(ControlKind kind) {
    return kind == ControlKind::StaticText || kind == ControlKind::PushButton ||
           kind == ControlKind::GroupBox;
}

void ExpectTemplateTranslated(const platform::ui::DialogTemplate& dialogTemplate) {
    const Translator english(Language::English);
    EXPECT_TRUE(english.Translates(TextRole::Window, dialogTemplate.caption))
        << Utf8(dialogTemplate.caption);
    int checked = 0;
    for (const auto& control : dialogTemplate.controls) {
        if (!ShowsOwnText(control.kind))
            continue;
        ++checked;
        EXPECT_TRUE(english.Translates(TextRole::Window, control.text))
            << "control " << control.id << ": \"" << Utf8(control.text) << "\"";
    }
    EXPECT_GT(checked, 0);
}

TEST(TranslationCoverage, EveryLabelButtonAndFrameOfTheWindowsHasATranslation) {
    ExpectTemplateTranslated(MainDialogTemplate());
    ExpectTemplateTranslated(EngineeringDialogTemplate());
    ExpectTemplateTranslated(MergeDialogTemplate());
}

TEST(TranslationCoverage, EveryLineOfTheCommandListHasATranslation) {
    const Translator english(Language::English);
    ASSERT_EQ(console::ConsoleCommands().size(), 25u);
    for (const auto& command : console::ConsoleCommands()) {
        EXPECT_TRUE(english.Translates(TextRole::List, command.text)) << Utf8(command.text);
        EXPECT_NE(english.Translate(TextRole::List, command.text), command.text);
    }
}

TEST(TranslationCoverage, EveryFileFilterDescriptionHasATranslation) {
    const Translator english(Language::English);
    for (std::u16string_view filter :
         {imagefiles::kDatFilter, imagefiles::kBinFilter, imagefiles::kEepromTextFilter,
          imagefiles::kSromTextFilter}) {
        const auto entries = platform::ui::ParseFileFilter(filter);
        ASSERT_EQ(entries.size(), 2u) << Utf8(filter);
        for (const auto& entry : entries)
            EXPECT_TRUE(english.Translates(TextRole::FileDialog, entry.description))
                << Utf8(entry.description);
    }
}

TEST(TranslationCoverage, ThePermissionBoxHasATranslationWhereverTheRuleIs) {
    const Translator english(Language::English);
    for (std::u16string_view rule : {u"", u"/usr/lib/udev/rules.d/70-ostrel-controller.rules",
                                     u"/usr/local/lib/udev/rules.d/70-ostrel-controller.rules"}) {
        AccessNotice::SetInstalledUdevRule(std::u16string(rule));
        EXPECT_TRUE(english.Translates(TextRole::MessageBox, AccessNotice::Text(u"Ostrel Mouse")))
            << Utf8(rule);
    }
    AccessNotice::SetInstalledUdevRule({});
}

}  // namespace
