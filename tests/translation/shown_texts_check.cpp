// Linked into the test programs that run the program's windows on the headless backend: every
// text those windows show in a translated role (captions, labels, buttons, list lines, boxes,
// file-dialog filters) must have an English translation. A test that shows a text the English
// catalogue lacks fails, naming the text: a new message cannot slip out untranslated.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "platform/text.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/qt/qt_translation.h"

namespace {

using platform::ui::TextRole;
using platform::ui::headless::HeadlessBackend;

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
                << "shown without an English translation (" << platform::ui::RoleName(role)
                << "): \"" << platform::ToUtf8(text) << "\"";
        }
    }

  private:
    std::mutex mutex_;
    std::set<std::pair<TextRole, std::u16string>> shown_;
};

[[maybe_unused]] ::testing::Environment* const kCheck =
    ::testing::AddGlobalTestEnvironment(new EveryShownTextTranslated);

}  // namespace
