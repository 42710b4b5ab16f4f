// Shared test helpers: a fixture that takes the process-wide library state back to the state
// after load, and small builders for tracks.
#pragma once
#include <cuemgr/cuemgr.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

class CuemgrTest : public ::testing::Test {
protected:
    void SetUp() override { reset_library(); }
    void TearDown() override { reset_library(); }

    static void reset_library() {
        cuemgr_clear();
        cuemgr_set_detector(nullptr, nullptr);
        cuemgr_set_translator(nullptr, nullptr);
        cuemgr_set_download_fn(nullptr, nullptr);
        cuemgr_set_bilingual_threshold(0.7);
    }
};

struct CueSpec {
    int32_t start_ms;
    int32_t end_ms;
    std::vector<std::string> lines;
};

// Creates a track with the given cues; finalises it when asked. Returns the id.
inline int32_t make_track(const std::vector<CueSpec> &cues, bool finalize = true,
                          const char *parent = "movie.mkv", int32_t index = 0,
                          const char *extension = nullptr) {
    int32_t id = cuemgr_create(parent, index, 0, 0, 0, extension);
    EXPECT_GE(id, 0) << cuemgr_last_error();
    for (const CueSpec &c : cues) {
        int32_t cue = cuemgr_add_cue(id, c.start_ms, c.end_ms);
        EXPECT_GE(cue, 0);
        for (const std::string &line : c.lines) EXPECT_EQ(cuemgr_add_cue_line(id, cue, line.c_str()), 0);
    }
    if (finalize) {
        EXPECT_EQ(cuemgr_finalize(id), 0) << cuemgr_last_error();
    }
    return id;
}
