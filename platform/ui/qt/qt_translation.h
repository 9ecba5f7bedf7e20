// The English translation of the program's texts, applied by the Qt presentation only. The
// program's own texts are the source language (Traditional Chinese with the maker's English);
// the headless backend, the tests and the transcripts see them unchanged.
//
// The translations are Qt Linguist sources (translations/ostrel_en.ts) that lrelease compiles at
// build time; the compiled catalogue is built into the program. A text is looked up whole in
// the context of its role; a text that the program composes (a message followed by a path, a
// sector number, a question's tail) is matched against the patterns of qt_translation.cpp, whose
// %1, %2... stand for the composed parts.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/shown_text.h"

namespace platform::ui::qt {

enum class Language {
    Source,   // the program's own texts
    English,  // their English translation
};

// The language for a list of user-interface languages, most wanted first, in the form
// QLocale::uiLanguages gives them ("en-US", "zh-Hant-TW", "de"): the first Chinese ("zh...")
// or English ("en...") entry decides; a list with neither gives the source language, as Qt
// shows the source texts when no catalogue matches.
Language LanguageFor(const std::vector<std::string>& uiLanguages);
// The language of the system locale (LANGUAGE, LC_ALL, LC_MESSAGES and LANG, as Qt reads them).
// Needs no application object.
Language LanguageOfLocale();
// The language of a --lang value: "zh_TW" or "en"; nothing for another name.
std::optional<Language> LanguageNamed(std::string_view name);
// The language of the program's windows: the one named by --lang when given (a known name),
// otherwise that of the locale.
Language ChosenLanguage(std::string_view option);

class Translator {
  public:
    explicit Translator(Language language);
    ~Translator();
    Translator(const Translator&) = delete;
    Translator& operator=(const Translator&) = delete;

    Language language() const;
    // The text to show for one of the program's texts: its translation in this language, or
    // the text itself (the source language, or a text without translation).
    std::u16string Translate(TextRole role, std::u16string_view text) const;
    // Whether the English catalogue translates the text: whole, or by a pattern whose
    // translatable parts are translated too. A text without letters (numbers, hexadecimal
    // bytes, punctuation) needs no translation and counts as translated.
    bool Translates(TextRole role, std::u16string_view text) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::ui::qt
