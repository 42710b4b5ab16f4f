// Behaviour that must not follow the process locale: the language table matches codes by ASCII
// case alone, so a host running under a Turkish locale (where "I" is not the capital of "i")
// still finds every language. The locale is built by the test from the system's locale sources.
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "cuemgr_test.h"

namespace {

const char *identity_detector(void *, const char *text) { return text; }

// Builds tr_TR.UTF-8 once into a fresh directory; each test switches the whole process to it
// (LOCPATH is read by every setlocale call) and back to the C locale afterwards.
class TurkishLocaleTest : public CuemgrTest {
protected:
    static void SetUpTestSuite() {
        if (std::system("command -v localedef >/dev/null 2>&1") != 0) {
            skip_reason_ = "localedef is not installed (package libc-bin)";
            return;
        }
        if (access("/usr/share/i18n/locales/tr_TR", R_OK) != 0) {
            skip_reason_ = "the tr_TR locale source is missing (package locales)";
            return;
        }
        char dir_template[] = "/tmp/cuemgr_locale_XXXXXX";
        if (mkdtemp(dir_template) == nullptr) return;
        dir_ = dir_template;
        const std::string build = "localedef -i tr_TR -f UTF-8 " + dir_ + "/tr_TR.UTF-8 >/dev/null 2>&1";
        built_ = std::system(build.c_str()) == 0;
    }

    static void TearDownTestSuite() {
        if (!dir_.empty()) std::system(("rm -rf " + dir_).c_str());
    }

    void SetUp() override {
        CuemgrTest::SetUp();
        if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
        ASSERT_TRUE(built_) << "localedef could not build tr_TR.UTF-8 in " << dir_;
        ASSERT_EQ(setenv("LOCPATH", dir_.c_str(), 1), 0);
        // A C library other than the one localedef belongs to (a cross build run under an
        // emulator) may not read the files it wrote.
        if (std::setlocale(LC_ALL, "tr_TR.UTF-8") == nullptr)
            GTEST_SKIP() << "this C library does not load the tr_TR.UTF-8 that localedef built in " << dir_;
    }

    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
        CuemgrTest::TearDown();
    }

    // The menu name of a track whose only language the detector reports as `code`.
    static std::string name_for(const char *code) {
        cuemgr_set_detector(&identity_detector, nullptr);
        const int32_t id = make_track({{0, 1000, {code}}});
        EXPECT_EQ(cuemgr_detect_languages(id), 0);
        const char *name = cuemgr_display_name(id);
        std::string out = name != nullptr ? name : "(null)";
        EXPECT_EQ(cuemgr_destroy(id), 0);
        return out;
    }

    static inline std::string skip_reason_;
    static inline std::string dir_;
    static inline bool built_ = false;
};

TEST_F(TurkishLocaleTest, CodesWithCapitalIFoldAsInTheCLocale) {
    // The locale really is Turkish: its case table does not take "I" to "i".
    ASSERT_NE(std::tolower('I'), 'i');
    const struct {
        const char *code;
        const char *name;
    } cases[] = {
        {"HIN", "Hindi"},   {"FIN", "Finnish"}, {"ITA", "Italian"}, {"IT", "Italian"},
        {"ID", "Indonesian"}, {"Ind", "Indonesian"}, {"hi", "Hindi"}, {"iT", "Italian"},
        {"ENG", "English"}, {"zh", "Chinese"},
    };
    for (const auto &c : cases) EXPECT_EQ(name_for(c.code), c.name) << c.code;
}

TEST_F(TurkishLocaleTest, DottedAndDotlessIAreNotLetters) {
    // Only ASCII letters fold: the Turkish capital dotted I and small dotless i stay unknown.
    EXPECT_EQ(name_for("H\xC4\xB0N"), "H\xC4\xB0N");
    EXPECT_EQ(name_for("h\xC4\xB1n"), "h\xC4\xB1n");
}

}  // namespace
