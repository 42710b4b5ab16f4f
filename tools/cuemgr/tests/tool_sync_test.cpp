// cuemgr sync and at --sync on the samples and on pairs of files generated from one track: a
// late copy, another framerate, an ad break, two languages cut into different cues. What the
// tool prints, the JSON line parsed back, and the file --write leaves, read by the tool's readers.
#include <gtest/gtest.h>
#include <yyjson.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "read/sidecar.h"
#include "tool_support.h"
#include "write/plot_svg.h"
#include "write/writer.h"

namespace {

using namespace tooltest;
using Cue = tool::TextCue;

// A small deterministic generator, the same on every platform.
struct Lcg {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<uint32_t>(state >> 33);
    }
    int32_t between(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(next() % static_cast<uint32_t>(hi - lo + 1)); }
};

// The reference: `n` cues of dialogue with uneven pauses, from 1 s on.
std::vector<Cue> reference(int n, uint64_t seed) {
    Lcg rng{seed};
    std::vector<Cue> cues;
    int32_t t = 1000;
    for (int i = 0; i < n; ++i) {
        const int32_t len = rng.between(900, 4500);
        cues.push_back({t, t + len, {"Reference line " + std::to_string(i) + "."}});
        t += len + (rng.between(0, 9) == 0 ? rng.between(5000, 20000) : rng.between(150, 2500));
    }
    return cues;
}

// How the other file was made from the reference: its clock reads t * rate + delay for a time t
// on the reference's, plus `break_ms` from `break_at` on (an ad break), each time jittered by up
// to ±jitter. Every tenth cue is dropped and every seventh split in two, as another language's
// file would be cut.
struct Derivation {
    double rate = 1.0;
    int32_t delay_ms = 0;
    int32_t break_at = INT32_MAX;
    int32_t break_ms = 0;
    int32_t jitter = 0;
};

struct Derived {
    std::vector<Cue> cues;
    std::vector<int32_t> true_start;  // each cue's start on the reference's clock
};

Derived derive(const std::vector<Cue> &ref, const Derivation &d, uint64_t seed) {
    Lcg rng{seed};
    Derived out;
    auto other_clock = [&](int32_t t) {
        const double shifted = t * d.rate + d.delay_ms + (t >= d.break_at ? d.break_ms : 0);
        return static_cast<int32_t>(std::lround(shifted)) + (d.jitter > 0 ? rng.between(-d.jitter, d.jitter) : 0);
    };
    for (size_t i = 0; i < ref.size(); ++i) {
        if (i % 10 == 3) continue;
        std::vector<std::pair<int32_t, int32_t>> pieces = {{ref[i].start_ms, ref[i].end_ms}};
        if (i % 7 == 5) {
            const int32_t mid = (ref[i].start_ms + ref[i].end_ms) / 2;
            pieces = {{ref[i].start_ms, mid - 40}, {mid + 40, ref[i].end_ms}};
        }
        for (size_t p = 0; p < pieces.size(); ++p) {
            const int32_t s = other_clock(pieces[p].first), e = other_clock(pieces[p].second);
            out.cues.push_back({s, std::max(e, s + 200),
                                {"Zeile " + std::to_string(out.cues.size()), p == 0 ? "erster Teil" : "zweiter Teil"}});
            out.true_start.push_back(pieces[p].first);
        }
    }
    return out;
}

void write_file(const fs::path &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

struct Json {
    yyjson_doc *doc = nullptr;
    explicit Json(const std::string &line) : doc(yyjson_read(line.data(), line.size(), 0)) {}
    ~Json() { yyjson_doc_free(doc); }
    yyjson_val *root() const { return yyjson_doc_get_root(doc); }
};

// The JSON line's exact shape: one object with these keys in this order, integers where
// milliseconds stand, scores and the confidence in 0..1, the verdict a boolean with its reason
// by name, segments from the track's first cue on (first_ms, its time on the reference's
// clock, within `slack`), increasing, and the stretches in doubt.
void expect_shape(const std::string &out, int32_t first_ms, int32_t slack = 0) {
    ASSERT_FALSE(out.empty());
    ASSERT_EQ(out.find('\n'), out.size() - 1) << out;
    Json j(out.substr(0, out.size() - 1));
    ASSERT_NE(j.doc, nullptr) << out;
    yyjson_val *root = j.root();
    ASSERT_TRUE(yyjson_is_obj(root));
    const char *keys[] = {"delay_ms",    "rate",       "segments", "score_before", "score_after",
                          "matched",     "confidence", "reason",   "doubt"};
    ASSERT_EQ(yyjson_obj_size(root), 9u) << out;
    yyjson_obj_iter it = yyjson_obj_iter_with(root);
    for (const char *key : keys) {
        yyjson_val *k = yyjson_obj_iter_next(&it);
        ASSERT_NE(k, nullptr);
        EXPECT_STREQ(yyjson_get_str(k), key) << out;
    }
    EXPECT_TRUE(yyjson_is_int(yyjson_obj_get(root, "delay_ms"))) << out;
    EXPECT_TRUE(yyjson_is_num(yyjson_obj_get(root, "rate"))) << out;
    yyjson_val *segments = yyjson_obj_get(root, "segments");
    ASSERT_TRUE(yyjson_is_arr(segments));
    ASSERT_GE(yyjson_arr_size(segments), 1u);
    int64_t last_from = INT64_MIN;
    for (size_t i = 0; i < yyjson_arr_size(segments); ++i) {
        yyjson_val *s = yyjson_arr_get(segments, i);
        ASSERT_EQ(yyjson_obj_size(s), 2u) << out;
        yyjson_obj_iter si = yyjson_obj_iter_with(s);
        EXPECT_STREQ(yyjson_get_str(yyjson_obj_iter_next(&si)), "from_ms");
        EXPECT_STREQ(yyjson_get_str(yyjson_obj_iter_next(&si)), "delay_ms");
        ASSERT_TRUE(yyjson_is_int(yyjson_obj_get(s, "from_ms")));
        ASSERT_TRUE(yyjson_is_int(yyjson_obj_get(s, "delay_ms")));
        const int64_t from = yyjson_get_sint(yyjson_obj_get(s, "from_ms"));
        if (i == 0) {
            EXPECT_NEAR(static_cast<double>(from), first_ms, slack) << out;
        }
        EXPECT_GT(from, last_from);
        last_from = from;
    }
    EXPECT_TRUE(yyjson_is_bool(yyjson_obj_get(root, "matched"))) << out;
    const std::string reason = yyjson_get_str(yyjson_obj_get(root, "reason")) ? yyjson_get_str(yyjson_obj_get(root, "reason")) : "";
    const char *reasons[] = {"matched", "too few cues", "not the same film", "ambiguous", "part in doubt"};
    EXPECT_NE(std::find(std::begin(reasons), std::end(reasons), reason), std::end(reasons)) << out;
    EXPECT_EQ(reason == "matched", yyjson_get_bool(yyjson_obj_get(root, "matched"))) << out;
    yyjson_val *doubt = yyjson_obj_get(root, "doubt");
    ASSERT_TRUE(yyjson_is_arr(doubt)) << out;
    EXPECT_EQ(yyjson_arr_size(doubt) > 0, reason == "part in doubt") << out;
    for (size_t i = 0; i < yyjson_arr_size(doubt); ++i) {
        yyjson_val *d = yyjson_arr_get(doubt, i);
        ASSERT_EQ(yyjson_obj_size(d), 3u) << out;
        for (const char *key : {"from_ms", "to_ms", "delay_ms"}) EXPECT_TRUE(yyjson_is_int(yyjson_obj_get(d, key))) << out;
        EXPECT_LT(yyjson_get_sint(yyjson_obj_get(d, "from_ms")), yyjson_get_sint(yyjson_obj_get(d, "to_ms"))) << out;
    }
    for (const char *score : {"score_before", "score_after", "confidence"}) {
        yyjson_val *v = yyjson_obj_get(root, score);
        ASSERT_TRUE(yyjson_is_num(v)) << out;
        EXPECT_GE(yyjson_get_num(v), 0.0);
        EXPECT_LE(yyjson_get_num(v), 1.0);
    }
}

int64_t int_of(yyjson_val *obj, const char *key) { return yyjson_get_sint(yyjson_obj_get(obj, key)); }

// The bundled German file runs 1.5 s late: found exactly, in both forms of the output.
TEST(ToolSync, FindsTheLateGermanSample) {
    const std::string en = kSamples + "/harbor.en.srt", de = kSamples + "/harbor.de.srt";
    Outcome human = run({"sync", en, de});
    ASSERT_EQ(human.code, 0) << human.err;
    EXPECT_EQ(human.err, "");
    EXPECT_NE(human.out.find("delay:      +1500 ms"), std::string::npos) << human.out;
    EXPECT_NE(human.out.find("rate:       1\n"), std::string::npos) << human.out;
    EXPECT_NE(human.out.find("segments:   1 (no split)\n  from 00:00:01.000  delay +1500 ms\n"), std::string::npos)
        << human.out;
    EXPECT_NE(human.out.find(" before, 1.000 after"), std::string::npos) << human.out;
    EXPECT_NE(human.out.find("verdict:    matched (confidence 1.000)\n"), std::string::npos) << human.out;

    for (const char *search : {"all", "offset", "rate", "segments"}) {
        Outcome json = run({"sync", "--json", en, de, "--search", search});
        ASSERT_EQ(json.code, 0) << json.err;
        expect_shape(json.out, 1000);
        Json j(json.out);
        EXPECT_NEAR(static_cast<double>(int_of(j.root(), "delay_ms")), 1500, 50) << search;
        EXPECT_EQ(yyjson_get_num(yyjson_obj_get(j.root(), "rate")), 1.0) << search;
        EXPECT_EQ(yyjson_get_num(yyjson_obj_get(j.root(), "score_after")), 1.0) << search;
        EXPECT_LT(yyjson_get_num(yyjson_obj_get(j.root(), "score_before")), 0.9) << search;
        EXPECT_TRUE(yyjson_get_bool(yyjson_obj_get(j.root(), "matched"))) << search;
    }
    // The same streams inside the sample movie, picked by the numbers scan shows.
    Outcome mkv = run({"sync", "--json", "--ref-stream", "1", "--stream", "2", CUEMGR_SAMPLE_MKV, CUEMGR_SAMPLE_MKV});
    ASSERT_EQ(mkv.code, 0) << mkv.err;
    EXPECT_EQ(int_of(Json(mkv.out).root(), "delay_ms"), 1500) << mkv.out;
}

struct PairCase {
    const char *name;
    Derivation d;
    double want_rate;
    std::vector<std::pair<int32_t, int32_t>> want_segments;  // approximate from_ms (0: any) and delay
};

// Generated pairs through the tool: the rate and each segment's delay within 50 ms, the file
// --write leaves read back by the tool's own reader, with at least 95 % of its cues within
// 200 ms of their true start on the reference's clock.
TEST(ToolSync, GeneratedPairsAreAlignedAndWrittenOnTheReferencesClock) {
    const double r25 = 25000.0 / 23976.0, r24 = 23976.0 / 24000.0;
    const PairCase cases[] = {
        {"constant offset, two languages", {1.0, -4200, INT32_MAX, 0, 150}, 1.0, {{0, -4200}}},
        {"25 fps against 23.976", {r25, 2000, INT32_MAX, 0, 150}, r25, {{0, 2000}}},
        {"23.976 fps against 24, no offset", {r24, 0, INT32_MAX, 0, 100}, r24, {{0, 0}}},
        {"an ad break of 90 s after 20 minutes", {1.0, 700, 1200000, 90000, 150}, 1.0, {{0, 700}, {1200000, 90700}}},
    };
    const fs::path dir = scratch_dir() / "pairs";
    fs::create_directories(dir);
    const std::vector<Cue> ref = reference(700, 7);
    const fs::path ref_path = dir / "ref.srt";
    write_file(ref_path, tool::write_srt(ref));
    uint64_t seed = 100;
    for (const PairCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Derived file = derive(ref, c.d, ++seed);
        for (const char *ext : {".srt", ".vtt"}) {
            const fs::path in = dir / (std::string("file") + ext), out = dir / (std::string("out") + ext);
            write_file(in, ext == std::string(".srt") ? tool::write_srt(file.cues) : tool::write_vtt(file.cues));
            Outcome r = run({"sync", "--json", ref_path.string(), in.string(), "--write", out.string()});
            ASSERT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(r.err, "");
            Json j(r.out);
            // The first segment holds from the file's first cue (as read), on the reference's clock.
            const std::vector<Cue> read_in =
                tool::text_cues(ext == std::string(".srt") ? tool::read_srt(slurp(in)) : tool::read_vtt(slurp(in)));
            yyjson_val *first_segment = yyjson_arr_get(yyjson_obj_get(j.root(), "segments"), 0);
            expect_shape(r.out,
                         static_cast<int32_t>(std::lround((read_in.front().start_ms - int_of(first_segment, "delay_ms")) /
                                                          yyjson_get_num(yyjson_obj_get(j.root(), "rate")))),
                         1);
            EXPECT_EQ(yyjson_get_num(yyjson_obj_get(j.root(), "rate")), c.want_rate) << r.out;
            yyjson_val *segments = yyjson_obj_get(j.root(), "segments");
            ASSERT_EQ(yyjson_arr_size(segments), c.want_segments.size()) << r.out;
            for (size_t i = 0; i < c.want_segments.size(); ++i) {
                yyjson_val *s = yyjson_arr_get(segments, i);
                if (i > 0) {
                    // The split lies in the pause around the break's point.
                    EXPECT_NEAR(static_cast<double>(int_of(s, "from_ms")), c.want_segments[i].first, 25000) << r.out;
                }
                EXPECT_NEAR(static_cast<double>(int_of(s, "delay_ms")), c.want_segments[i].second, 50) << r.out;
            }
            EXPECT_GT(yyjson_get_num(yyjson_obj_get(j.root(), "score_after")), 0.9) << r.out;
            EXPECT_TRUE(yyjson_get_bool(yyjson_obj_get(j.root(), "matched"))) << r.out;

            // The written file: the cues in the file's order with their own lines, on the
            // reference's clock.
            const std::vector<Cue> back =
                tool::text_cues(ext == std::string(".srt") ? tool::read_srt(slurp(out)) : tool::read_vtt(slurp(out)));
            ASSERT_EQ(back.size(), file.cues.size());
            size_t near = 0;
            for (size_t i = 0; i < back.size(); ++i) {
                EXPECT_EQ(back[i].lines, file.cues[i].lines) << i;
                EXPECT_LT(back[i].start_ms, back[i].end_ms + 1) << i;
                if (std::abs(back[i].start_ms - file.true_start[i]) <= 200) ++near;
            }
            EXPECT_GE(near * 100, back.size() * 95) << near << " of " << back.size();
        }
    }
}

// A track of another scene: a result is shown, but as no reliable match; --write refuses to
// write it unless forced, and `at --sync` leaves the secondary on its own clock.
TEST(ToolSync, AnUnrelatedTrackIsNoReliableMatch) {
    const std::string en = kSamples + "/harbor.en.srt", other = kSamples + "/lantern.en.srt";
    Outcome human = run({"sync", en, other});
    ASSERT_EQ(human.code, 0) << human.err;
    EXPECT_NE(human.out.find("verdict:    no reliable match (confidence "), std::string::npos) << human.out;

    Outcome json = run({"sync", "--json", en, other});
    ASSERT_EQ(json.code, 0) << json.err;
    Json j(json.out);
    // The first segment holds from the track's first cue, mapped.
    const int32_t first = tool::text_cues(tool::read_srt(slurp(other))).front().start_ms;
    expect_shape(json.out,
                 static_cast<int32_t>(std::lround((first - int_of(j.root(), "delay_ms")) /
                                                  yyjson_get_num(yyjson_obj_get(j.root(), "rate")))),
                 1);
    EXPECT_FALSE(yyjson_get_bool(yyjson_obj_get(j.root(), "matched"))) << json.out;
    EXPECT_LT(yyjson_get_num(yyjson_obj_get(j.root(), "confidence")), 0.4) << json.out;

    const fs::path dir = scratch_dir() / "unrelated";
    fs::create_directories(dir);
    const fs::path out = dir / "out.srt";
    fs::remove(out);
    Outcome refused = run({"sync", "--json", en, other, "--write", out.string()});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.out, json.out);
    EXPECT_EQ(count_of(refused.err, "\n"), 1u) << refused.err;
    EXPECT_NE(refused.err.find("out.srt: not written: no reliable match (confidence "), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(out));
    Outcome forced = run({"sync", en, other, "--write", out.string(), "--force"});
    EXPECT_EQ(forced.code, 0) << forced.err;
    EXPECT_EQ(tool::text_cues(tool::read_srt(slurp(out))).size(), 19u);

    // The lantern file's own first cue, at its own time, with and without --sync.
    Outcome at = run({"at", "2500", en, other, "--sync"});
    ASSERT_EQ(at.code, 0) << at.err;
    const std::string secondary = block(at.out, "secondary");
    EXPECT_NE(secondary.find("  not synced: no reliable match (confidence "), std::string::npos) << secondary;
    EXPECT_NE(secondary.find("), not the same film, with the primary, so its times are left as they are\n"), std::string::npos)
        << secondary;
    EXPECT_NE(secondary.find("    Keep the lantern low"), std::string::npos) << secondary;
    Outcome plain = run({"at", "2500", en, other});
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_NE(block(plain.out, "secondary").find("    Keep the lantern low"), std::string::npos) << plain.out;
}

// The same pair seen by `at`: with --sync the secondary answers on the primary's clock and
// says what it found; without it, a cue half an hour in is a minute and more away.
TEST(ToolSync, AtSyncAnswersOnTheReferencesClock) {
    const fs::path dir = scratch_dir() / "at";
    fs::create_directories(dir);
    const std::vector<Cue> ref = reference(700, 11);
    const Derived file = derive(ref, {25000.0 / 23976.0, 1500, INT32_MAX, 0, 0}, 5);
    write_file(dir / "ref.srt", tool::write_srt(ref));
    write_file(dir / "late.srt", tool::write_srt(file.cues));
    // A cue after half an hour that the derived file keeps whole.
    size_t k = 0;
    while (file.true_start[k] < 1800000 || file.cues[k].lines[1] != "erster Teil" ||
           (k + 1 < file.cues.size() && file.true_start[k + 1] == file.true_start[k])) {
        ++k;
    }
    const int32_t t = file.true_start[k] + 300;
    const std::string at_time = std::to_string(t);
    Outcome synced = run({"at", at_time, (dir / "ref.srt").string(), (dir / "late.srt").string(), "--sync"});
    ASSERT_EQ(synced.code, 0) << synced.err;
    const std::string block_text = block(synced.out, "secondary");
    EXPECT_NE(block_text.find("synced to the primary: delay "), std::string::npos) << block_text;
    EXPECT_NE(block_text.find("rate 25/23.976 (1.0427093760427093), 1 segment, score "), std::string::npos) << block_text;
    EXPECT_NE(block_text.find("    " + file.cues[k].lines[0] + "\n"), std::string::npos) << block_text;
    EXPECT_EQ(block(synced.out, "primary").find("synced"), std::string::npos);

    Outcome plain = run({"at", at_time, (dir / "ref.srt").string(), (dir / "late.srt").string()});
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_EQ(block(plain.out, "secondary").find("    " + file.cues[k].lines[0] + "\n"), std::string::npos);
}

TEST(ToolSync, WrongCommandLinesAndInputsGetAClearMessageAndExitCode) {
    const fs::path dir = scratch_dir() / "sync-errors";
    fs::create_directories(dir);
    const std::string en = kSamples + "/harbor.en.srt", de = kSamples + "/harbor.de.srt";
    const std::string empty = (dir / "empty.srt").string(), instant = (dir / "instant.srt").string();
    write_file(empty, "");
    write_file(instant, "1\n00:00:01,000 --> 00:00:01,000\nNo time at all.\n");
    const std::string nowhere = (dir / "no-such-dir" / "out.srt").string();
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {{"sync"}, 2, "sync: REF and FILE are needed"},
        {{"sync", en}, 2, "sync: REF and FILE are needed"},
        {{"sync", en, de, en}, 2, "sync takes two files"},
        {{"sync", en, de, "--search", "fast"}, 2, "--search takes all, rate, segments"},
        {{"sync", en, de, "--range", "0"}, 2, "bad --range '0'"},
        {{"sync", en, de, "--range", "soon"}, 2, "bad --range 'soon'"},
        {{"sync", en, de, "--stream", "x"}, 2, "'x' is not a 32-bit number"},
        {{"sync", en, CUEMGR_SAMPLE_MKV, "--stream", "7"}, 2, "--stream 7: " + std::string(CUEMGR_SAMPLE_MKV) + " has subtitle streams 1, 2"},
        {{"sync", en, de, "--write"}, 2, "--write needs a value"},
        {{"sync", en, de, "--force"}, 2, "--force goes with --write"},
        {{"sync", en, de, "--plot=", "--json"}, 2, "--plot needs a file name"},
        {{"sync", en, de, "--write="}, 2, "--write needs a file name"},
        {{"sync", en, de, "--plot", (dir / "x.srt").string(), "--write", (dir / "." / "x.srt").string()}, 2,
         "--plot and --write name the same file"},
        {{"sync", en, de, "--plot", de}, 2, "harbor.de.srt: that is FILE, which the picture would overwrite"},
        {{"sync", en, de, "--plot", kSamples + "/../samples/harbor.en.srt"}, 2, "that is REF"},
        {{"sync", en, (dir / "missing.srt").string()}, 1, "missing.srt: not found"},
        {{"sync", (dir / "missing.srt").string(), de}, 1, "missing.srt: not found"},
        {{"sync", en, empty}, 1, "empty.srt: no cue to align (the track is empty)"},
        {{"sync", instant, de}, 1, "instant.srt: no cue to align (the track is empty)"},
        {{"at", "0", en}, 0, ""},
        {{"at", "0", en, "--sync"}, 2, "--sync: there is no secondary track to align"},
        {{"at", "0", en, de, "--secondary", "0", "--sync"}, 2, "--sync: the secondary track is the primary"},
        {{"at", "0", en, empty, "--sync"}, 1, "has no cue to align (the track is empty)"},
    };
    for (const Case &c : cases) {
        Outcome r = run(c.args);
        SCOPED_TRACE(c.args.size() > 1 ? c.args.back() : c.args.front());
        EXPECT_EQ(r.code, c.code) << r.err;
        if (c.code == 0) continue;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("cuemgr: ", 0), 0u) << r.err;
        EXPECT_EQ(count_of(r.err, "\n"), 1u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // OUT that cannot be written: the alignment is shown, the failure named, nothing half done.
    Outcome r = run({"sync", en, de, "--write", nowhere});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("delay:      +1500 ms"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("out.srt: cannot write: No such file or directory"), std::string::npos) << r.err;
    const std::string nowhere_svg = (dir / "no-such-dir" / "plot.svg").string();
    r = run({"sync", en, de, "--plot", nowhere_svg});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("delay:      +1500 ms"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("plot.svg: cannot write: No such file or directory"), std::string::npos) << r.err;
}

// The lanes of a picture that the tool drew: each holds its own colour.
void expect_lanes_drawn(const fs::path &svg) {
    namespace layout = tool::plot_layout;
    const Picture pic = render_svg(svg, layout::kWidth);
    ASSERT_GT(pic.height, layout::lane_top(layout::segments) + layout::kLaneHeight) << svg;
    const struct {
        layout::Lane lane;
        const char *fill;
    } lanes[] = {{layout::reference, layout::kReferenceFill},
                 {layout::before, layout::kBeforeFill},
                 {layout::after, layout::kAfterFill},
                 {layout::segments, layout::kSegmentFills[0]}};
    for (const auto &l : lanes) {
        const int top = layout::lane_top(l.lane);
        const size_t n = pic.count(layout::kPlotLeft, layout::kPlotRight, top, top + layout::kLaneHeight,
                                   near_colour(l.fill, 6));
        EXPECT_GT(n, static_cast<size_t>(layout::kPlotRight - layout::kPlotLeft) * 5) << svg << " lane " << l.lane;
    }
}

// --plot beside the human output, --json, --write and an audio reference: the picture is written
// as given, marks what the result says, and leaves the other outputs as they are without it.
TEST(ToolSync, PlotDrawsTheResultBesideEveryOtherOutput) {
    const fs::path dir = scratch_dir() / "plot";
    fs::create_directories(dir);
    const std::string en = kSamples + "/harbor.en.srt", de = kSamples + "/harbor.de.srt";
    const fs::path human_svg = dir / "human.svg", json_svg = dir / "json.svg";
    Outcome human = run({"sync", en, de, "--plot", human_svg.string()});
    ASSERT_EQ(human.code, 0) << human.err;
    EXPECT_EQ(human.err, "");
    EXPECT_EQ(human.out, run({"sync", en, de}).out + "plot:       " + human_svg.string() +
                             "  (SVG: the reference, the track before and after, the segments)\n");
    const std::string svg = slurp(human_svg);
    EXPECT_NE(svg.find(">harbor.de.srt aligned to harbor.en.srt</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find(">verdict: matched (confidence 1.000)</text>"), std::string::npos);
    EXPECT_EQ(count_of(svg, "<g class=\"segment\">"), 1u);
    EXPECT_NE(svg.find(">+1500 ms</text>"), std::string::npos);
    EXPECT_EQ(count_of(svg, "<g class=\"doubt\">"), 0u);
    // The picture's runs: the sample's 22 cues stand apart at this scale.
    EXPECT_EQ(count_of(svg, "class=\"reference\""), 22u);
    EXPECT_EQ(count_of(svg, "class=\"after\""), 22u);
    expect_lanes_drawn(human_svg);

    // With --json the line is the only output; with --write both files come out.
    const fs::path out = dir / "out.srt";
    Outcome json = run({"sync", "--json", en, de, "--plot", json_svg.string(), "--write", out.string()});
    ASSERT_EQ(json.code, 0) << json.err;
    EXPECT_EQ(json.out, run({"sync", "--json", en, de}).out);
    EXPECT_EQ(slurp(json_svg), svg);
    EXPECT_EQ(tool::text_cues(tool::read_srt(slurp(out))).front().start_ms, 1000);

    // Against the movie's speech: the reference lane shows the stretches found.
    const fs::path audio_svg = dir / "audio.svg";
    Outcome audio = run({"sync", "--json", "--reference", "audio", CUEMGR_SAMPLE_MKV, de, "--plot", audio_svg.string()});
    ASSERT_EQ(audio.code, 0) << audio.err;
    const std::string heard = slurp(audio_svg);
    EXPECT_NE(heard.find(">harbor.de.srt aligned to the speech in harbor.mkv #3</text>"), std::string::npos) << heard;
    EXPECT_NE(heard.find(">speech found in harbor.mkv #3</text>"), std::string::npos);
    EXPECT_NE(heard.find(">+" + std::to_string(int_of(Json(audio.out).root(), "delay_ms")) + " ms</text>"),
              std::string::npos);
    expect_lanes_drawn(audio_svg);

    // No reliable match: the picture says so and is drawn all the same, while --write refuses.
    const fs::path other_svg = dir / "other.svg";
    fs::remove(out);
    Outcome other = run({"sync", en, kSamples + "/lantern.en.srt", "--write", out.string(), "--plot", other_svg.string()});
    EXPECT_EQ(other.code, 1);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_NE(slurp(other_svg).find(">verdict: no reliable match (confidence "), std::string::npos);
}

// A two-hour film cut for an ad break, as a user would plot it: one labelled segment per
// segment of the result, the split where the result puts it, every lane drawn.
TEST(ToolSync, ATwoHourFilmWithABreakIsPlotted) {
    const fs::path dir = scratch_dir() / "plot-two-hours";
    fs::create_directories(dir);
    const std::vector<Cue> ref = reference(1400, 21);
    ASSERT_GT(ref.back().end_ms, 6600000);
    const Derived file = derive(ref, {1.0, 700, 3600000, 90000, 150}, 22);
    write_file(dir / "film.srt", tool::write_srt(ref));
    write_file(dir / "late.srt", tool::write_srt(file.cues));
    const fs::path svg_path = dir / "two-hours.svg";
    Outcome r = run({"sync", "--json", (dir / "film.srt").string(), (dir / "late.srt").string(), "--plot",
                     svg_path.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    Json j(r.out);
    yyjson_val *segments = yyjson_obj_get(j.root(), "segments");
    ASSERT_EQ(yyjson_arr_size(segments), 2u) << r.out;
    const std::string svg = slurp(svg_path);
    EXPECT_EQ(count_of(svg, "<g class=\"segment\">"), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const int64_t delay = int_of(yyjson_arr_get(segments, i), "delay_ms");
        EXPECT_NE(svg.find(">+" + std::to_string(delay) + " ms</text>"), std::string::npos) << delay;
    }
    EXPECT_EQ(count_of(svg, "class=\"split\""), 1u);
    for (const char *tick : {">1:00<", ">2:00<"}) EXPECT_NE(svg.find(tick), std::string::npos) << tick;
    expect_lanes_drawn(svg_path);
}


// The verdict says why there is no match: a few cues are too few to tell, and a stretch that
// sits behind a break the offset alone cannot follow is named, in the JSON and for people.
TEST(ToolSync, TheVerdictSaysWhy) {
    const fs::path dir = scratch_dir() / "why";
    fs::create_directories(dir);
    const std::vector<Cue> ref = reference(700, 7);
    const fs::path ref_path = dir / "ref.srt", few = dir / "few.srt", late = dir / "late.srt";
    write_file(ref_path, tool::write_srt(ref));
    const std::vector<Cue> all = derive(ref, {1.0, 1500, INT32_MAX, 0, 100}, 3).cues;
    write_file(few, tool::write_srt(std::vector<Cue>(all.begin() + 100, all.begin() + 105)));
    Outcome human = run({"sync", ref_path.string(), few.string()});
    ASSERT_EQ(human.code, 0) << human.err;
    EXPECT_NE(human.out.find("verdict:    no reliable match (confidence 0.000): too few cues to tell"), std::string::npos)
        << human.out;
    Outcome json = run({"sync", "--json", ref_path.string(), few.string()});
    ASSERT_EQ(json.code, 0) << json.err;
    EXPECT_EQ(yyjson_get_str(yyjson_obj_get(Json(json.out).root(), "reason")), std::string("too few cues")) << json.out;

    // 100 s more from two thirds of the film on, searched as a constant offset only.
    const int32_t at = ref[ref.size() * 2 / 3].start_ms;
    write_file(late, tool::write_srt(derive(ref, {1.0, 1500, at, 100000, 100}, 4).cues));
    json = run({"sync", "--json", "--search", "offset", ref_path.string(), late.string()});
    ASSERT_EQ(json.code, 0) << json.err;
    expect_shape(json.out, 0, INT32_MAX);
    Json j(json.out);
    EXPECT_EQ(yyjson_get_str(yyjson_obj_get(j.root(), "reason")), std::string("part in doubt")) << json.out;
    yyjson_val *doubt = yyjson_obj_get(j.root(), "doubt");
    ASSERT_GE(yyjson_arr_size(doubt), 1u) << json.out;
    yyjson_val *first = yyjson_arr_get(doubt, 0);
    EXPECT_GE(int_of(first, "from_ms"), at + 100000 - 60000) << json.out;
    EXPECT_NEAR(static_cast<double>(int_of(first, "delay_ms")), 101500, 300) << json.out;
    human = run({"sync", "--search", "offset", ref_path.string(), late.string()});
    ASSERT_EQ(human.code, 0) << human.err;
    EXPECT_NE(human.out.find(": a part of the track fits no better than chance where the map puts it"), std::string::npos)
        << human.out;
    EXPECT_NE(human.out.find("\nin doubt:   "), std::string::npos) << human.out;
    EXPECT_NE(human.out.find("of the track, which fits best at delay +101"), std::string::npos) << human.out;
    // The picture marks the same stretch, with the delay it would rather have.
    const fs::path picture = dir / "late.svg";
    ASSERT_EQ(run({"sync", "--search", "offset", ref_path.string(), late.string(), "--plot", picture.string()}).code, 0);
    const std::string svg = slurp(picture);
    EXPECT_NE(svg.find("<g class=\"doubt\">"), std::string::npos);
    EXPECT_NE(svg.find("would rather have +101"), std::string::npos);
    // With segments the map follows the break, and the track matches.
    json = run({"sync", "--json", ref_path.string(), late.string()});
    EXPECT_EQ(yyjson_get_str(yyjson_obj_get(Json(json.out).root(), "reason")), std::string("matched")) << json.out;
}

}  // namespace
