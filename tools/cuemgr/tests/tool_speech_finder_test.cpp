// The speech finder against the known placement of recorded human speech over music and
// babble at 20 dB and 5 dB: how much of the speech it finds (recall) and how much of what it
// finds is speech (precision), with the detector version this build uses. A found stretch may
// run up to kCollarMs past an utterance's ends without counting against it: the voiced ends of
// a recording are where its level crosses 5 % of its peak, and a syllable fades out below that.
//
// The films are made once per build folder (see speech_voices.h), by `tool_speech_finder_test
// --make-media` as ctest's fixture and by the tests when they are missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "host/speech.h"
#include "host/vad.h"
#include "speech_voices.h"

namespace {

using speechtest::Bed;
using speechtest::VoicesFilm;

const std::vector<VoicesFilm> kFilms = speechtest::voices_films();
constexpr int kCollarMs = 100;

std::filesystem::path media_dir() { return SPEECH_MEDIA_DIR; }

struct Measure {
    double recall, precision;
};

Measure measure(const std::vector<std::pair<int32_t, int32_t>> &truth, const tool::Speech &found) {
    int32_t end = 0;
    for (const auto &t : truth) end = std::max(end, t.second + kCollarMs);
    for (int32_t e : found.ends_ms) end = std::max(end, e);
    std::vector<uint8_t> is_speech(static_cast<size_t>(end) + 1, 0), near(is_speech.size(), 0), got(is_speech.size(), 0);
    for (const auto &[a, b] : truth) {
        for (int32_t t = std::max(0, a - kCollarMs); t < b + kCollarMs; ++t) near[static_cast<size_t>(t)] = 1;
        for (int32_t t = a; t < b; ++t) is_speech[static_cast<size_t>(t)] = 1;
    }
    for (size_t i = 0; i < found.starts_ms.size(); ++i) {
        for (int32_t t = std::max(0, found.starts_ms[i]); t < found.ends_ms[i]; ++t) got[static_cast<size_t>(t)] = 1;
    }
    double speech = 0, hit = 0, found_ms = 0, right = 0;
    for (size_t t = 0; t < got.size(); ++t) {
        speech += is_speech[t];
        hit += is_speech[t] & got[t];
        found_ms += got[t];
        right += near[t] & got[t];
    }
    return {speech > 0 ? hit / speech : 0.0, found_ms > 0 ? right / found_ms : 0.0};
}

class SpeechFinder : public ::testing::TestWithParam<VoicesFilm> {
protected:
    static void SetUpTestSuite() { speechtest::make_voices_media(media_dir(), kFilms); }
};

TEST_P(SpeechFinder, FindsTheSpeechAndLittleElse) {
    const VoicesFilm &f = GetParam();
    const std::vector<std::pair<int32_t, int32_t>> truth = speechtest::voices_truth(media_dir(), f);
    ASSERT_GE(truth.size(), 60u);
    const tool::Speech found = tool::find_speech((media_dir() / speechtest::voices_film_name(f)).string(), -1, false);
    const Measure m = measure(truth, found);
    std::cout << "[ figure ] " << tool::VoiceDetector::library() << ", " << speechtest::voices_film_name(f)
              << ": recall " << m.recall * 100 << " %, precision " << m.precision * 100 << " %, "
              << found.starts_ms.size() << " stretches for " << truth.size() << " utterances\n";
    EXPECT_GE(m.recall, f.snr_db >= 20 ? 0.85 : 0.70);
    EXPECT_GE(m.precision, 0.95);
}

INSTANTIATE_TEST_SUITE_P(Films, SpeechFinder, ::testing::ValuesIn(kFilms), [](const auto &info) {
    return std::string(info.param.bed == Bed::music ? "Music" : "Babble") + std::to_string(info.param.snr_db) + "dB";
});

}  // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::string(argv[1]) == "--make-media") {
        try {
            speechtest::make_voices_media(media_dir(), kFilms);
        } catch (const std::exception &e) {
            std::cerr << "tool_speech_finder_test: " << e.what() << '\n';
            return 1;
        }
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
