// Every allocation of one scenario made to fail in turn. The scenario reaches every allocating
// operation of the library: a track created with an extension, its encoding set twice, cue
// arrays grown past 16 and 32 cues, a line list past 4 lines, a first line of more than 256
// UTF-16 units (which takes a chunk of the text storage of its own), finalisation (the order
// array, the lookup index), a repeated finalisation, line cleaning, detection of styled lines,
// a duplicate collection entry with its warning, the JSON summary, printable and not, and the
// alignment of one track to another with every option, applied to the track's times. The
// stable hash of a long text runs among them and must reach no allocation at all.
//
// A reference pass records each call's result and the observable state before and after it.
// Then, for n = 1, 2, ..., the n-th allocation fails and the scenario stops at the call that
// saw the failure. The calls before it must match the reference; the failing call must give
// one of the results its operation names for running out of memory, and leave the state that
// result implies; the JSON summary must stay well-formed; after cuemgr_clear no block may be
// left over and the whole scenario must run green again. A second sweep keeps every
// allocation from the n-th on failing.
#include <yyjson.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "alloc_fail.h"
#include "cuemgr_test.h"
#include "state_snapshot.h"

namespace {

// The lookups a finalised track must answer with these cues: at each probe time, the cue
// with the highest score among those with a non-negative start containing it, the first
// added among equals.
void set_lookups(TrackSnap &t) {
    auto at = [&t](int32_t time) {
        int32_t best = -1;
        for (size_t c = 0; c < t.cues.size(); ++c) {
            const CueSnap &cue = t.cues[c];
            if (cue.start < 0 || time < cue.start || time >= cue.end) continue;
            if (best < 0 || cue.score > t.cues[static_cast<size_t>(best)].score) best = static_cast<int32_t>(c);
        }
        return best;
    };
    for (CueSnap &cue : t.cues) {
        cue.at_start = at(cue.start);
        cue.at_last = at(cue.end - 1);
    }
    // The active counts depend on times only, which detection leaves alone.
}

// ------------------------------------------------------------------ JSON comparison

// Whether `part` is `full` with members (or array elements) left out, nothing else changed.
bool is_reduced(yyjson_val *part, yyjson_val *full) {
    if (yyjson_is_obj(part)) {
        if (!yyjson_is_obj(full)) return false;
        yyjson_obj_iter it = yyjson_obj_iter_with(full);
        size_t i, n;
        yyjson_val *key, *val;
        yyjson_obj_foreach(part, i, n, key, val) {
            yyjson_val *full_key;
            do {
                full_key = yyjson_obj_iter_next(&it);
            } while (full_key != nullptr && !yyjson_equals_str(full_key, yyjson_get_str(key)));
            if (full_key == nullptr || !is_reduced(val, yyjson_obj_iter_get_val(full_key))) return false;
        }
        return true;
    }
    if (yyjson_is_arr(part)) {
        if (!yyjson_is_arr(full)) return false;
        yyjson_arr_iter it = yyjson_arr_iter_with(full);
        size_t i, n;
        yyjson_val *elem;
        yyjson_arr_foreach(part, i, n, elem) {
            yyjson_val *candidate;
            do {
                candidate = yyjson_arr_iter_next(&it);
            } while (candidate != nullptr && !is_reduced(elem, candidate));
            if (candidate == nullptr) return false;
        }
        return true;
    }
    return yyjson_equals(part, full);
}

// "{}", or well-formed JSON that is `full` (when given) with members left out.
::testing::AssertionResult json_ok(const std::string &text, const std::string &full) {
    if (text == "{}") return ::testing::AssertionSuccess();
    yyjson_doc *doc = yyjson_read(text.data(), text.size(), 0);
    if (doc == nullptr) return ::testing::AssertionFailure() << "not JSON: " << text;
    bool ok = yyjson_is_obj(yyjson_doc_get_root(doc));
    if (ok && !full.empty() && full != "{}") {
        yyjson_doc *full_doc = yyjson_read(full.data(), full.size(), 0);
        ok = full_doc != nullptr && is_reduced(yyjson_doc_get_root(doc), yyjson_doc_get_root(full_doc));
        yyjson_doc_free(full_doc);
    }
    yyjson_doc_free(doc);
    if (!ok) return ::testing::AssertionFailure() << text << "\n  is not a reduced form of\n" << full;
    return ::testing::AssertionSuccess();
}

// ------------------------------------------------------------------ the scenario

enum class Kind { Create, Encoding, AddCue, AddLine, Finalize, Clean, Detect, CollectionAdd, Hash, Json, Align, Apply, Plain };

// What one call gave. Filled while an allocation failure is armed, so it owns no heap memory.
struct Outcome {
    int32_t rc = 0;
    const char *text = nullptr;  // the summary text, read before anything replaces it
    char error[64] = {};
    bool operator==(const Outcome &o) const { return rc == o.rc && std::strcmp(error, o.error) == 0; }
};

struct Step {
    std::string name;
    Kind kind;
    int32_t track;
    std::function<int32_t(const char **)> call;
};

const char *g_long_text = nullptr;

// Answers by script: "zh" for a text with a three-byte character, "en" for one with a letter.
const char *detector(void *, const char *text) {
    bool letter = false;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        if (*p >= 0xE0) return "zh";
        letter = letter || (*p >= 'A' && *p <= 'z') || *p >= 0xC0;
    }
    return letter ? "en" : nullptr;
}

std::vector<Step> scenario() {
    std::vector<Step> s;
    auto add = [&s](std::string name, Kind kind, int32_t track, std::function<int32_t(const char **)> call) {
        s.push_back({std::move(name), kind, track, std::move(call)});
    };
    // Track 0: extension, encodings, 40 cues, a cue of 6 lines, a long first line, styled lines.
    add("create with extension", Kind::Create, 0, [](const char **) {
        return cuemgr_create("movie \"one\" \\ \xC3\xA9t\xC3\xA9.mkv", 0, -250, 1, 0, "srt");
    });
    add("set encoding", Kind::Encoding, 0, [](const char **) { return cuemgr_set_encoding(0, "windows-1252"); });
    add("replace encoding", Kind::Encoding, 0, [](const char **) { return cuemgr_set_encoding(0, "utf-8"); });
    for (int32_t i = 0; i < 40; ++i) {
        const int32_t start = (i * 997) % 20000, end = start + 1500 + (i % 5) * 300;
        add("add cue " + std::to_string(i), Kind::AddCue, 0,
            [=](const char **) { return cuemgr_add_cue(0, start, end); });
        std::vector<std::string> lines;
        if (i == 0) {
            lines = {"{\\an8}Sign at the top", "second", "third", "fourth", "fifth", "sixth"};
        } else if (i == 1) {
            std::string long_line;
            for (int k = 0; k < 300; ++k) long_line += "\xC3\xA9";
            lines = {long_line};
        } else if (i % 4 == 2) {
            lines = {"{\\i1}\xE4\xB8\xAD\xE6\x96\x87{\\i0}\\NEnglish line " + std::to_string(i)};
        } else if (i % 4 == 3) {
            lines = {"Plain English " + std::to_string(i), "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97"};
        } else {
            lines = {"Line " + std::to_string(i)};
        }
        for (size_t l = 0; l < lines.size(); ++l) {
            add("add line " + std::to_string(i) + "." + std::to_string(l), Kind::AddLine, 0,
                [=](const char **) { return cuemgr_add_cue_line(0, i, lines[l].c_str()); });
        }
    }
    add("finalize", Kind::Finalize, 0, [](const char **) { return cuemgr_finalize(0); });
    add("finalize again", Kind::Finalize, 0, [](const char **) { return cuemgr_finalize(0); });
    add("clean a line", Kind::Clean, -1, [](const char **) { return cuemgr_clean_line("{\\b1}A\\NB{x}\\NC"); });
    add("detect", Kind::Detect, 0, [](const char **) { return cuemgr_detect_languages(0); });
    add("finalize after detection", Kind::Finalize, 0, [](const char **) { return cuemgr_finalize(0); });
    add("collect", Kind::CollectionAdd, 0, [](const char **) { return cuemgr_collection_add(0); });
    add("collect a duplicate", Kind::CollectionAdd, 0, [](const char **) { return cuemgr_collection_add(0); });
    // Track 1: no extension, an Index of its own.
    add("create plain", Kind::Create, 1, [](const char **) { return cuemgr_create("movie.mkv", 7, 40, 0, 0, nullptr); });
    add("add cue 1/0", Kind::AddCue, 1, [](const char **) { return cuemgr_add_cue(1, 0, 900); });
    add("add line 1/0", Kind::AddLine, 1, [](const char **) { return cuemgr_add_cue_line(1, 0, "Bonjour"); });
    add("finalize 1", Kind::Finalize, 1, [](const char **) { return cuemgr_finalize(1); });
    add("collect 1", Kind::CollectionAdd, 1, [](const char **) { return cuemgr_collection_add(1); });
    // Track 0 aligned to track 1 with every option, and the result applied to its times.
    add("align 0 to 1", Kind::Align, 0, [](const char **) { return cuemgr_align(0, 1, CUEMGR_ALIGN_RATE | CUEMGR_ALIGN_SEGMENTS, 0); });
    add("apply to 0", Kind::Apply, 0, [](const char **) { return cuemgr_apply_alignment(0); });
    // Track 0 aligned again, to spans out of order that overlap, and that result applied.
    add("align 0 to spans", Kind::Align, 0, [](const char **) {
        static const int32_t starts[] = {9000, 100, 2500, 2000, 40000, 5200};
        static const int32_t ends[] = {12000, 1900, 4000, 3000, 41000, 7000};
        return cuemgr_align_spans(0, 6, starts, ends, CUEMGR_ALIGN_RATE | CUEMGR_ALIGN_SEGMENTS, 0);
    });
    add("apply the spans' result to 0", Kind::Apply, 0, [](const char **) { return cuemgr_apply_alignment(0); });
    add("select", Kind::Plain, -1, [](const char **) { return cuemgr_set_primary(0) + cuemgr_set_secondary(1); });
    add("summary", Kind::Json, -1, [](const char **text) { *text = cuemgr_result_json(); return 0; });
    add("hash a long text", Kind::Hash, -1, [](const char **) {
        int32_t out = -7;
        const int32_t rc = cuemgr_stable_hash_utf8(g_long_text, &out);
        return rc == 0 ? out : (out == -7 ? -rc : -100);
    });
    // Track 2: a parent that is not UTF-8, which makes the summary "{}".
    add("create with a bad parent", Kind::Create, 2, [](const char **) {
        return cuemgr_create("bad \xC0 parent", 9, 0, 0, 0, ".ass");
    });
    add("add cue 2/0", Kind::AddCue, 2, [](const char **) { return cuemgr_add_cue(2, 5, 50); });
    add("add line 2/0", Kind::AddLine, 2, [](const char **) { return cuemgr_add_cue_line(2, 0, "ok"); });
    add("finalize 2", Kind::Finalize, 2, [](const char **) { return cuemgr_finalize(2); });
    add("collect 2", Kind::CollectionAdd, 2, [](const char **) { return cuemgr_collection_add(2); });
    add("summary that cannot print", Kind::Json, -1, [](const char **text) { *text = cuemgr_result_json(); return 0; });
    // Track 3: cues added in bulk after one added alone, so the bulk call grows a cue array
    // that holds a cue; a failure anywhere in it leaves the track as before the call, the
    // texts it stored released again.
    add("create for bulk", Kind::Create, 3, [](const char **) { return cuemgr_create("bulk.mkv", 0, 0, 0, 0, nullptr); });
    add("add cue 3/0", Kind::AddCue, 3, [](const char **) { return cuemgr_add_cue(3, 0, 400); });
    add("add line 3/0", Kind::AddLine, 3, [](const char **) { return cuemgr_add_cue_line(3, 0, "first"); });
    add("add cues 3/1-3", Kind::AddCue, 3, [](const char **) {
        static const int32_t starts[] = {500, 900, 1300};
        static const int32_t ends[] = {800, 1200, 1700};
        static const int32_t counts[] = {2, 0, 3};
        // The long line needs a chunk of the text storage of its own, after others were stored.
        static const std::string long_line(300, 'l');
        static const char *const lines[] = {"one", "\xC3\xA9t\xC3\xA9", nullptr, long_line.c_str(), "{\\i1}last{\\i0}"};
        return cuemgr_add_cues(3, 3, starts, ends, counts, lines);
    });
    add("add cues 3/4-5 from UTF-16", Kind::AddCue, 3, [](const char **) {
        static const int32_t starts[] = {1800, 2100};
        static const int32_t ends[] = {2000, 2400};
        static const int32_t counts[] = {1, 2};
        // A line of 200 units, up to 600 bytes once converted: a chunk of its own as well.
        static const std::u16string units = u"caf\u00E9" + std::u16string(200, u'\u5B57') + u"\U0001F305";
        static const int32_t lengths[] = {4, 200, 2};
        return cuemgr_add_cues_utf16(3, 2, starts, ends, counts, reinterpret_cast<const uint16_t *>(units.data()), lengths);
    });
    add("finalize 3", Kind::Finalize, 3, [](const char **) { return cuemgr_finalize(3); });
    add("destroy 1", Kind::Plain, 1, [](const char **) { return cuemgr_destroy(1); });
    return s;
}

Outcome run_step(const Step &step) {
    Outcome o;
    o.rc = step.call(&o.text);
    std::strncpy(o.error, cuemgr_last_error(), sizeof o.error - 1);
    return o;
}

// ------------------------------------------------------------------ the sweep

class AllocSweep : public CuemgrTest {
protected:
    void SetUp() override {
        CuemgrTest::SetUp();
        long_text_.assign(400, 'x');
        g_long_text = long_text_.c_str();
        steps_ = scenario();
        outcomes_.resize(steps_.size());
        cuemgr_set_detector(detector, nullptr);
        // The reference pass.
        for (const Step &step : steps_) {
            before_.push_back(snap(true));
            ref_.push_back(run_step(step));
            ref_json_.push_back(ref_.back().text != nullptr ? ref_.back().text : "");
            after_.push_back(snap(true));
        }
        cuemgr_clear();
    }

    // Runs the scenario without failures and compares every call with the reference.
    void run_green(const char *when) {
        SCOPED_TRACE(when);
        for (size_t k = 0; k < steps_.size(); ++k) {
            const Outcome o = run_step(steps_[k]);
            EXPECT_EQ(o, ref_[k]) << steps_[k].name << ": " << o.rc << " \"" << o.error << "\"";
            if (o.text != nullptr) {
                EXPECT_EQ(std::string(o.text), ref_json_[k]) << steps_[k].name;
            }
        }
        const Snap end = snap(true);
        EXPECT_TRUE(end == after_.back()) << snap_diff(end, after_.back());
        cuemgr_clear();
    }

    // Whether the failing call's result and the state it left are those its operation names.
    void check_failed(size_t k) {
        const Step &step = steps_[k];
        const Outcome &o = outcomes_[k];
        const Outcome &ref = ref_[k];
        const std::string err = o.error;
        const Snap now = snap(true);
        Snap expect = before_[k];
        const TrackSnap *ref_after = step.track >= 0 ? &after_[k].tracks[static_cast<size_t>(step.track)] : nullptr;
        TrackSnap *track = step.track >= 0 ? &expect.tracks[static_cast<size_t>(step.track)] : nullptr;
        const bool same_as_ref = o == ref;

        switch (step.kind) {
        case Kind::Create:
            if (o.rc == -6) {
                EXPECT_EQ(err, "oom");  // the parent copy; no slot is claimed
            } else {
                // The extension copy: the track exists without an extension.
                EXPECT_TRUE(same_as_ref) << o.rc << " " << err;
                expect = after_[k];
                const std::string ext = step.track == 0 ? ".srt" : ".ass";
                std::string &name = expect.tracks[static_cast<size_t>(step.track)].display;
                ASSERT_NE(name.find(ext), std::string::npos);
                name.erase(name.find(ext), ext.size());
            }
            break;
        case Kind::Encoding:  // silent: the track has no encoding name
            EXPECT_TRUE(same_as_ref);
            expect = after_[k];
            track = &expect.tracks[static_cast<size_t>(step.track)];
            track->has_encoding = false;
            track->encoding = "<null>";
            break;
        case Kind::AddCue:
            EXPECT_EQ(o.rc, -6);
            EXPECT_EQ(err, "oom");
            break;
        case Kind::AddLine:
            EXPECT_EQ(o.rc, 6);
            EXPECT_EQ(err, "oom");
            break;
        case Kind::Finalize:
            if (o.rc == 0) {
                // Only the lookup index failed: the track answers through the window scan.
                EXPECT_EQ(err, "");
                expect = after_[k];
            } else if (o.rc == 5) {
                // The working buffer of the long first line: new scores, nothing else.
                EXPECT_EQ(err, "hash utf8");
                for (size_t c = 0; c < track->cues.size(); ++c) track->cues[c].score = ref_after->cues[c].score;
            } else {
                // The order array: scores, file hash and Index are new; a finalised track
                // keeps its previous order, an open one stays open.
                EXPECT_EQ(o.rc, 6);
                EXPECT_EQ(err, "oom");
                for (size_t c = 0; c < track->cues.size(); ++c) track->cues[c].score = ref_after->cues[c].score;
                track->file_hash = ref_after->file_hash;
                track->index = ref_after->index;
            }
            break;
        case Kind::Clean:
            if (o.rc == 6) {
                EXPECT_EQ(err, "oom");  // the working buffer: no parts
                expect.parts.clear();
            } else {
                // A part copy: that part is missing, the others keep their order. With every
                // later allocation failing too, only the parts before it are left.
                EXPECT_TRUE(same_as_ref);
                expect = after_[k];
                ASSERT_LT(now.parts.size(), expect.parts.size());
                size_t missing = 0;
                while (missing < now.parts.size() && now.parts[missing] == expect.parts[missing]) ++missing;
                if (repeat_) expect.parts.resize(missing);
                else expect.parts.erase(expect.parts.begin() + static_cast<long>(missing));
            }
            break;
        case Kind::Detect: {
            // Votes go on; a cue whose new lines could not be built whole keeps its old ones.
            EXPECT_EQ(o.rc, ref.rc);
            EXPECT_TRUE(err == "" || err == "oom") << err;
            expect = after_[k];
            track = &expect.tracks[static_cast<size_t>(step.track)];
            const TrackSnap &old = before_[k].tracks[static_cast<size_t>(step.track)];
            const TrackSnap &got = now.tracks[static_cast<size_t>(step.track)];
            ASSERT_EQ(got.cues.size(), track->cues.size());
            int kept = 0;
            for (size_t c = 0; c < got.cues.size(); ++c) {
                if (got.cues[c].lines == track->cues[c].lines) continue;
                EXPECT_EQ(got.cues[c].lines, old.cues[c].lines) << "cue " << c << " lost text";
                track->cues[c].lines = old.cues[c].lines;
                track->cues[c].score = old.cues[c].score;
                ++kept;
            }
            if (!repeat_) {
                EXPECT_LE(kept, 1);
            }
            // A kept score changes which cue shows where.
            set_lookups(*track);
            // A text that was never voted for lowers a count by the parts of one line at most,
            // or, with every later allocation failing, by the parts of every later styled line.
            const int32_t lost = track->lang1_lines - got.lang1_lines + track->lang2_lines - got.lang2_lines;
            EXPECT_GE(lost, 0);
            if (!repeat_) {
                EXPECT_EQ(got.lang1, track->lang1);
                EXPECT_EQ(got.lang2, track->lang2);
                EXPECT_LE(lost, 2);
                EXPECT_GE(track->lang1_lines - got.lang1_lines, 0);
                EXPECT_GE(track->lang2_lines - got.lang2_lines, 0);
            }
            track->lang1 = got.lang1;
            track->lang2 = got.lang2;
            track->lang1_lines = got.lang1_lines;
            track->lang2_lines = got.lang2_lines;
            // The part table holds what the last cleaning left, whichever line that was.
            expect.parts = now.parts;
            break;
        }
        case Kind::CollectionAdd:
            // Only a duplicate allocates: the warning copy. The warning is dropped.
            EXPECT_EQ(o.rc, 4);
            EXPECT_EQ(err, "duplicate");
            EXPECT_EQ(now.warnings.size(), before_[k].warnings.size());
            break;
        case Kind::Hash:
            EXPECT_EQ(o.rc, -CUEMGR_BAD_STATE);  // 5, and the output left alone
            break;
        case Kind::Json:
            ASSERT_NE(o.text, nullptr);
            EXPECT_TRUE(json_ok(o.text, ref_json_[k]));
            break;
        case Kind::Align:
            // Working memory or the result's segments: no result, nothing else changed.
            EXPECT_EQ(o.rc, 6);
            EXPECT_EQ(err, "oom");
            EXPECT_EQ(cuemgr_align_segment_count(step.track), 0);
            EXPECT_EQ(cuemgr_align_matched(step.track), 0);
            EXPECT_EQ(cuemgr_align_confidence(step.track), 0.0);
            EXPECT_EQ(cuemgr_align_reason(step.track), CUEMGR_ALIGN_NO_RESULT);
            EXPECT_EQ(cuemgr_align_doubt_count(step.track), 0);
            break;
        case Kind::Apply:
            if (o.rc == 0) {
                // Only the lookup index failed: the new times answer through the window scan.
                EXPECT_EQ(err, "");
                expect = after_[k];
            } else {
                // The order array, taken before any time changes: the track as it was, the
                // result still there.
                EXPECT_EQ(o.rc, 6);
                EXPECT_EQ(err, "oom");
                EXPECT_GT(cuemgr_align_segment_count(step.track), 0);
            }
            break;
        case Kind::Plain:
            ADD_FAILURE() << "a call that never allocates saw the failure";
            break;
        }
        EXPECT_TRUE(now == expect) << snap_diff(now, expect);
    }

    std::string long_text_;
    std::vector<Step> steps_;
    std::vector<Outcome> ref_;
    std::vector<std::string> ref_json_;
    std::vector<Snap> before_, after_;
    std::vector<Outcome> outcomes_;
    bool repeat_ = false;  // every allocation from the failing one on fails

    // The sweep itself, which prints the number of allocation points it reached.
    void sweep_all();
};

// Whether the test's own malloc is the one the process uses: a tool that replaces malloc
// itself (valgrind without --soname-synonyms=somalloc=nouserintercepts) bypasses it.
bool seam_active() {
    alloc_fail::fail_nth(1);
    void *volatile p = std::malloc(16);  // volatile: the pair must not be optimised away
    const bool fired = alloc_fail::fired();
    alloc_fail::disarm();
    std::free(p);
    return fired && p == nullptr;
}

void AllocSweep::sweep_all() {
    // Test-side memory that outlives its first use (the trace stack of the checks) is made
    // before the blocks are counted.
    {
        SCOPED_TRACE("warm-up");
        run_green("warm-up");
    }
    long baseline = 0;
    size_t failed = 0;
    long points_in[static_cast<int>(Kind::Plain) + 1] = {};
    const long points = alloc_fail::sweep(
        [&] {
            cuemgr_clear();
            cuemgr_set_detector(detector, nullptr);
            baseline = alloc_fail::live_blocks();
        },
        [&] {
            failed = steps_.size();
            for (size_t k = 0; k < steps_.size(); ++k) {
                outcomes_[k] = run_step(steps_[k]);
                if (alloc_fail::fired()) {
                    failed = k;
                    return;
                }
            }
        },
        [&](long n, bool hit) {
            {
                SCOPED_TRACE("allocation " + std::to_string(n) +
                             (hit ? " failing in \"" + steps_[failed].name + "\"" : " not reached"));
                for (size_t k = 0; k < failed; ++k) EXPECT_EQ(outcomes_[k], ref_[k]) << steps_[k].name;
                if (hit) {
                    ++points_in[static_cast<int>(steps_[failed].kind)];
                    check_failed(failed);
                    // The summary of whatever state is left is well-formed.
                    EXPECT_TRUE(json_ok(cuemgr_result_json(), ""));
                }
            }
            // Measured with every temporary of the checks gone.
            cuemgr_clear();
            const long leaked = alloc_fail::live_blocks() - baseline;
            EXPECT_EQ(leaked, 0) << "blocks leaked when allocation " << n << " failed";
            run_green("after the failure");
            const long leaked_green = alloc_fail::live_blocks() - baseline;
            EXPECT_EQ(leaked_green, 0) << "blocks leaked by a green run after allocation " << n;
        },
        repeat_);

    const char *names[] = {"create", "encoding", "add cue", "add line", "finalize", "clean",
                           "detect", "collection add", "hash", "summary", "align", "apply", "other"};
    std::printf("allocation points exercised%s: %ld\n", repeat_ ? " (every later one failing too)" : "", points);
    for (int i = 0; i <= static_cast<int>(Kind::Plain); ++i)
        if (points_in[i] != 0) std::printf("  %-15s %ld\n", names[i], points_in[i]);
    ::testing::Test::RecordProperty(repeat_ ? "allocation_points_repeat" : "allocation_points", static_cast<int>(points));
    // Every allocating operation of the scenario was reached by a failure, and the hash, which
    // decodes in one pass without a buffer, by none.
    for (int i = 0; i < static_cast<int>(Kind::Plain); ++i) {
        if (i == static_cast<int>(Kind::Hash)) EXPECT_EQ(points_in[i], 0) << names[i];
        else EXPECT_GT(points_in[i], 0) << names[i];
    }
}


TEST_F(AllocSweep, EveryAllocationFailingInTurn) {
    if (!seam_active()) GTEST_SKIP() << "malloc is replaced by the tool running the test";
    sweep_all();
}

// The same with every allocation from the n-th on failing: the paths that run out of memory
// and go on, meeting failure after failure.
TEST_F(AllocSweep, EveryAllocationFromTheNthOnFailing) {
    if (!seam_active()) GTEST_SKIP() << "malloc is replaced by the tool running the test";
    repeat_ = true;
    sweep_all();
}

}  // namespace
