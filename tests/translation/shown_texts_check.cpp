// Linked into the test programs that run the program's windows on the headless backend: every
// text those windows show in a translated role (captions, labels, buttons, list lines, boxes,
// file-dialog filters) must have an English translation. A test that shows a text the English
// catalogue lacks fails, naming the text: a new message cannot slip out untranslated.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/qt/qt_translation.h"

namespace {

using platform::ui::TextRole;
using platform::ui::headless::HeadlessBackend;

std::string Utf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

const char* RoleName(TextRole role) {
    switch (role) {
        case TextRole::Window:
            return "Window";
        case TextRole::List:
            return "List";
        case TextRole::MessageBox:
            return "MessageBox";
        case TextRole::FileDialog:
            return "FileDialog";
    }
    return "?";
}

// Texts that the tests themselves put into windows (a test template's caption, a list line or a
// box of their own); the program never shows them.
constexpr std::u16string_view kTestsOwnTexts[] = {u"Files", u"controller", u"x", u"done"};

bool IsTestsOwn(std::u16string_view text) {
    for (std::u16string_view own : kTestsOwnTexts) {
        if (text == own)
            return true;
    }
    return false;
}

class EveryShownTextTranslated final : public ::testing::Environment {
  public:
    void SetUp() override {
        HeadlessBackend::SetShownTextObserver([this](TextRole role, std::u16string_view text) {
            std::lock_guard lock(mutex_);
            shown_.emplace(role, std::u16string(text));
        });
    }

    void TearDown() override {
        HeadlessBackend::SetShownTextObserver({});
        const platform::ui::qt::Translator english(platform::ui::qt::Language::English);
        std::lock_guard lock(mutex_);
        for (const auto& [role, text] : shown_) {
            if (IsTestsOwn(text))
                continue;
            EXPECT_TRUE(english.Translates(role, text))
                << "shown without an English translation (" << RoleName(role) << "): \""
                << Utf8(text) << "\"";
        }
    }

  private:
    std::mutex mutex_;
    std::set<std::pair<TextRole, std::u16string>> shown_;
};

[[maybe_unused]] ::testing::Environment* const kCheck =
    ::testing::AddGlobalTestEnvironment(new EveryShownTextTranslated);

}  // namespace
