// Callbacks that call back into the library while it waits for their answer, with the calls
// they may make: a detector that unregisters or replaces itself, or refinalises and looks up
// the track under detection; a translator that unregisters itself between the two names, or
// destroys the track it is naming; a download backend that leaves a message of its own.
#include <string>
#include <vector>

#include "cuemgr_test.h"

namespace {

struct Seen {
    std::vector<std::string> texts;
    int32_t track = -1;
    int32_t finalize_rc = -1, cue_at = -2;
};

const char *answer_en(void *ctx, const char *text) {
    static_cast<Seen *>(ctx)->texts.emplace_back(text);
    return "en";
}
const char *unregister_self(void *ctx, const char *text) {
    static_cast<Seen *>(ctx)->texts.emplace_back(text);
    cuemgr_set_detector(nullptr, nullptr);
    return "fr";
}
const char *replace_self(void *ctx, const char *text) {
    static_cast<Seen *>(ctx)->texts.emplace_back(text);
    cuemgr_set_detector(answer_en, ctx);
    return "fr";
}
const char *refinalize(void *ctx, const char *text) {
    Seen *seen = static_cast<Seen *>(ctx);
    seen->texts.emplace_back(text);
    seen->finalize_rc = cuemgr_finalize(seen->track);
    seen->cue_at = cuemgr_cue_at(seen->track, 1500);
    return "de";
}

class CallbackReentry : public CuemgrTest {
protected:
    void SetUp() override {
        CuemgrTest::SetUp();
        id_ = make_track({{0, 1000, {"one", "two"}}, {1000, 2000, {"{\\i1}three\\Nfour"}}});
        seen_.track = id_;
    }
    int32_t id_ = -1;
    Seen seen_;
};

TEST_F(CallbackReentry, DetectorUnregisteringItselfEndsTheVoting) {
    cuemgr_set_detector(unregister_self, &seen_);
    EXPECT_EQ(cuemgr_detect_languages(id_), 0);
    // The first text got the only answer; the rest reached no detector.
    EXPECT_EQ(seen_.texts, std::vector<std::string>{"one"});
    EXPECT_STREQ(cuemgr_language1(id_), "fr");
    EXPECT_EQ(cuemgr_language1_lines(id_), 1);
    // Cleaning went on without a detector: the styled cue has its parts.
    EXPECT_EQ(cuemgr_cue_line_count(id_, 1), 2);
    EXPECT_EQ(cuemgr_detect_languages(id_), 3);
}

TEST_F(CallbackReentry, DetectorReplacingItselfHandsOverTheRest) {
    cuemgr_set_detector(replace_self, &seen_);
    EXPECT_EQ(cuemgr_detect_languages(id_), 0);
    EXPECT_EQ(seen_.texts, (std::vector<std::string>{"one", "two", " three", "four"}));
    EXPECT_STREQ(cuemgr_language1(id_), "en");
    EXPECT_EQ(cuemgr_language1_lines(id_), 3);
    EXPECT_STREQ(cuemgr_language2(id_), "fr");
}

TEST_F(CallbackReentry, DetectorRefinalisingAndLookingUp) {
    cuemgr_set_detector(refinalize, &seen_);
    EXPECT_EQ(cuemgr_detect_languages(id_), 0);
    EXPECT_EQ(seen_.finalize_rc, 0);
    EXPECT_EQ(seen_.cue_at, 1);
    EXPECT_EQ(cuemgr_language1_lines(id_), 4);
    // The lookups follow the rebuilt cue's score afterwards.
    EXPECT_EQ(cuemgr_cue_char_score(id_, 1), 10);
    EXPECT_EQ(cuemgr_cue_at(id_, 1500), 1);
    EXPECT_EQ(cuemgr_cue_at(id_, 500), 0);
}

const char *translate_once(void *, const char *english) {
    cuemgr_set_translator(nullptr, nullptr);
    return std::string(english) == "English" ? "Anglais" : "?";
}

TEST_F(CallbackReentry, TranslatorUnregisteringItselfBetweenTheNames) {
    const int32_t id = make_track({{0, 10, {"a"}}, {20, 30, {"b"}}});
    cuemgr_set_detector([](void *, const char *text) -> const char * { return text[0] == 'a' ? "en" : "fr"; },
                        nullptr);
    ASSERT_EQ(cuemgr_detect_languages(id), 0);
    ASSERT_EQ(cuemgr_is_bilingual(id), 1);
    cuemgr_set_translator(translate_once, nullptr);
    EXPECT_STREQ(cuemgr_display_name(id), "Anglais & French");
    EXPECT_STREQ(cuemgr_display_name(id), "English & French");
}

// What a translator does to the library while it names a track, then what the name call gives.
struct Releasing {
    enum Act { destroy_named, destroy_and_recreate, clear_all, destroy_other } act;
    int32_t named = -1, other = -1, recreated = -1;
};

const char *release_and_answer(void *ctx, const char *) {
    Releasing *r = static_cast<Releasing *>(ctx);
    switch (r->act) {
    case Releasing::destroy_named: EXPECT_EQ(cuemgr_destroy(r->named), 0); break;
    case Releasing::destroy_and_recreate:
        EXPECT_EQ(cuemgr_destroy(r->named), 0);
        r->recreated = cuemgr_create("other.mkv", 0, 0, 1, 0, ".ass");
        break;
    case Releasing::clear_all: cuemgr_clear(); break;
    case Releasing::destroy_other: EXPECT_EQ(cuemgr_destroy(r->other), 0); break;
    }
    return "Anglais";
}

// A destroyed track has an empty name: a translator that destroys the track it names (itself,
// through a new track in the same slot, or by clearing the library) gets no name built into the
// slot, and the call returns NULL. Destroying another track changes nothing.
TEST_F(CallbackReentry, TranslatorReleasingTheTrackItNames) {
    cuemgr_set_detector(answer_en, &seen_);
    const struct {
        Releasing::Act act;
        bool named;
    } cases[] = {{Releasing::destroy_named, false},
                 {Releasing::destroy_and_recreate, false},
                 {Releasing::clear_all, false},
                 {Releasing::destroy_other, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.act));
        cuemgr_clear();
        Releasing r{c.act};
        r.named = make_track({{0, 10, {"a"}}});
        r.other = make_track({{0, 10, {"b"}}});
        ASSERT_EQ(cuemgr_detect_languages(r.named), 0);
        cuemgr_set_translator(release_and_answer, &r);
        const char *name = cuemgr_display_name(r.named);
        cuemgr_set_translator(nullptr, nullptr);
        if (c.named) {
            EXPECT_STREQ(name, "Anglais");
            continue;
        }
        EXPECT_EQ(name, nullptr);
        if (c.act == Releasing::destroy_and_recreate) {
            ASSERT_EQ(r.recreated, r.named);  // the first free slot
            // The new track's own name is built from its own fields only when asked for.
            EXPECT_STREQ(cuemgr_display_name(r.recreated), "[ .ass ]");
        } else {
            EXPECT_EQ(cuemgr_display_name(r.named), nullptr);
        }
    }
}

int32_t backend_with_message(void *, void *, void *, void *) {
    EXPECT_EQ(cuemgr_destroy(63), 1);  // writes "no such id"
    return 9;
}

TEST_F(CallbackReentry, BackendMessageStays) {
    static char a, b;
    cuemgr_set_download_fn(backend_with_message, nullptr);
    EXPECT_EQ(cuemgr_download(nullptr, &a, &b), 9);
    EXPECT_STREQ(cuemgr_last_error(), "no such id");
}

}  // namespace
