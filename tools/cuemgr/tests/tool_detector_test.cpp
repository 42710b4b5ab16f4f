// The detector's answers worked out ahead on worker threads: the same as CLD2 asked one text at
// a time, for every text of a long list of unique sentences, repeated short replies and texts
// CLD2 has no answer for, whichever thread took them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/detector.h"

namespace {

std::string code(const char *c) { return c == nullptr ? "(none)" : c; }

std::vector<std::string> mixed_texts(size_t n) {
    const char *const sentences[] = {
        "The harbour master waited by the quay until the lights went out, number ",
        "Le gardien du phare attendait sur le quai jusqu'à ce que les lumières s'éteignent, numéro ",
        "Der alte Fischer wartete am Kai, bis die Lichter ausgingen, Nummer ",
        "El viejo pescador esperó en el muelle hasta que se apagaron las luces, número ",
    };
    const char *const replies[] = {"Yes.", "Oui.", "Danke schön.", "What?", "...", "", "42"};
    std::vector<std::string> texts;
    texts.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (i % 5 == 0) {
            texts.emplace_back(replies[i / 5 % 7]);
        } else {
            texts.push_back(sentences[i % 4] + std::to_string(i) + ".");
        }
    }
    return texts;
}

TEST(ToolDetector, AnswersWorkedOutAheadAreCld2sOwn) {
    const std::vector<std::string> texts = mixed_texts(9000);
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    tool::DetectAhead ahead(views);
    ahead.finish();
    ASSERT_EQ(ahead.size(), texts.size());
    size_t answered = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(ahead.text(i), texts[i]);
        EXPECT_EQ(code(ahead.answer(i)), code(tool::cld2_language(texts[i]))) << texts[i];
        answered += ahead.answer(i) != nullptr ? 1 : 0;
    }
    EXPECT_GT(answered, texts.size() / 2);  // the sentences are answered, not just left empty

    // Through the callback in the library's order, then a text out of order, asked at once.
    tool::DetectorContext context;
    context.ahead = &ahead;
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(code(tool::detect_language(&context, texts[i].c_str())), code(ahead.answer(i)));
    }
    EXPECT_EQ(context.next, 10u);
    EXPECT_EQ(code(tool::detect_language(&context, texts[20].c_str())), code(tool::cld2_language(texts[20])));
    EXPECT_EQ(context.next, 10u);
    context.tag = "fr";
    EXPECT_EQ(code(tool::detect_language(&context, texts[10].c_str())), "fr");
}

TEST(ToolDetector, AShortListIsLeftToTheDetector) {
    const std::vector<std::string> texts = mixed_texts(100);
    tool::DetectAhead ahead(std::vector<std::string_view>(texts.begin(), texts.end()));
    ahead.finish();
    EXPECT_EQ(ahead.size(), 0u);
    tool::DetectorContext context;
    context.ahead = &ahead;
    EXPECT_EQ(code(tool::detect_language(&context, texts[1].c_str())), code(tool::cld2_language(texts[1])));
}

}  // namespace
