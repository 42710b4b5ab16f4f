// A TTML document's cues: each paragraph's text pieces (its text runs and line breaks, each
// with the time it shows) cut into the stretches in which the same pieces show, a stretch
// whose lines equal the one before it joining it. Pictures make cues without lines.
#include <algorithm>
#include <set>
#include <utility>

#include "read/ttml.h"
#include "read/ttml_timing.h"
#include "read/ttml_tree.h"

namespace tool {
namespace {

bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct Piece {
    int32_t begin, end;
    uint32_t node;
};

// The lines the pieces show together. Outside xml:space="preserve" every run of white space
// is one space, and none stands at either end of a line; with it, spaces stay and a line feed
// breaks the line. <br/> breaks it in both. Blank lines are left out.
class LineMaker {
public:
    LineMaker(const TtmlTree &tree) : tree_(tree) {}

    const std::vector<std::string> &lines(const Piece *pieces, size_t count) {
        lines_.clear();
        line_.clear();
        space_ = false;
        for (size_t p = 0; p < count; ++p) {
            const TtmlNode &n = tree_.nodes[pieces[p].node];
            if (n.kind == TtmlKind::br) {
                end_line();
                continue;
            }
            const std::string_view s(tree_.text.data() + n.text, n.text_size);
            for (char c : s) {
                if (n.preserve) {
                    if (c == '\n') {
                        end_line();
                    } else {
                        put(c);
                    }
                } else if (xml_space(c)) {
                    space_ = !line_.empty();
                } else {
                    put(c);
                }
            }
        }
        end_line();
        return lines_;
    }

private:
    void put(char c) {
        if (space_) line_.push_back(' ');
        space_ = false;
        line_.push_back(c);
    }
    void end_line() {
        while (!line_.empty() && xml_space(line_.back())) line_.pop_back();
        if (!line_.empty()) lines_.push_back(line_);
        line_.clear();
        space_ = false;
    }

    const TtmlTree &tree_;
    std::vector<std::string> lines_;
    std::string line_;
    bool space_ = false;
};

class CueMaker {
public:
    CueMaker(const TtmlTree &tree, const TtmlTimes &times, size_t budget, TtmlDocument &doc)
        : tree_(tree), times_(times), budget_(budget), doc_(doc), maker_(tree) {}

    void paragraph(size_t p) {
        pieces_.clear();
        for (size_t k = p + 1; k <= static_cast<size_t>(times_.last[p]); ++k) {
            const TtmlKind kind = tree_.nodes[k].kind;
            if (kind != TtmlKind::text && kind != TtmlKind::br) continue;
            const int32_t b = times_.begin_ms(k), e = times_.end_ms(k);
            if (b < e) pieces_.push_back({b, e, static_cast<uint32_t>(k)});
        }
        if (pieces_.empty()) return;
        const bool uniform = std::all_of(pieces_.begin(), pieces_.end(), [&](const Piece &x) {
            return x.begin == pieces_[0].begin && x.end == pieces_[0].end;
        });
        if (uniform) {
            add(pieces_[0].begin, pieces_[0].end, maker_.lines(pieces_.data(), pieces_.size()));
            return;
        }
        stretches();
    }

    bool failed() const { return !doc_.error.empty(); }

private:
    // The pieces change where one begins or ends: between two such times the same ones show.
    void stretches() {
        events_.clear();
        for (size_t j = 0; j < pieces_.size(); ++j) {
            events_.push_back({pieces_[j].begin, static_cast<int32_t>(j) + 1});
            events_.push_back({pieces_[j].end, -static_cast<int32_t>(j) - 1});
        }
        std::sort(events_.begin(), events_.end());
        std::set<int32_t> active;
        bool held = false;
        int32_t held_begin = 0, held_end = 0;
        std::vector<std::string> held_lines;
        size_t i = 0;
        while (i < events_.size() && !failed()) {
            const int32_t t = events_[i].first;
            for (; i < events_.size() && events_[i].first == t; ++i) {
                const int32_t e = events_[i].second;
                if (e > 0) {
                    active.insert(e - 1);
                } else {
                    active.erase(-e - 1);
                }
            }
            if (active.empty() || i == events_.size()) continue;
            const int32_t next = events_[i].first;
            shown_.clear();
            for (int32_t j : active) shown_.push_back(pieces_[static_cast<size_t>(j)]);
            const std::vector<std::string> &lines = maker_.lines(shown_.data(), shown_.size());
            if (held && held_end == t && lines == held_lines) {
                held_end = next;
                continue;
            }
            if (held) add(held_begin, held_end, held_lines);
            held = !lines.empty();
            held_begin = t;
            held_end = next;
            held_lines = lines;
        }
        if (held) add(held_begin, held_end, held_lines);
    }

    void add(int32_t begin, int32_t end, const std::vector<std::string> &lines) {
        if (lines.empty() || failed()) return;
        for (const std::string &l : lines) {
            if (l.size() > budget_) {
                doc_.error = "TTML not read: its spans, as they come and go, make more text than the document could hold";
                return;
            }
            budget_ -= l.size();
            doc_.cues.add_own_line(l);
        }
        doc_.cues.add_cue(begin, end);
    }

    const TtmlTree &tree_;
    const TtmlTimes &times_;
    size_t budget_;
    TtmlDocument &doc_;
    LineMaker maker_;
    std::vector<Piece> pieces_, shown_;
    std::vector<std::pair<int32_t, int32_t>> events_;
};

}  // namespace

TtmlDocument read_ttml(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    TtmlDocument doc;
    TtmlTree tree = parse_ttml_tree(text);
    if (!tree.error.empty()) {
        doc.error = std::move(tree.error);
        return doc;
    }
    doc.language = !tree.root_language.empty() ? tree.root_language : tree.content_language;
    const TtmlTimes times = resolve_ttml_times(tree);
    const size_t budget = text.size() < (SIZE_MAX - (8u << 20)) / 4 ? text.size() * 4 + (8u << 20) : SIZE_MAX;
    CueMaker maker(tree, times, budget, doc);
    for (size_t i = 0; i < tree.nodes.size() && !maker.failed(); ++i) {
        if (tree.nodes[i].kind == TtmlKind::p) maker.paragraph(i);
    }
    if (maker.failed()) {
        doc.cues = CueList();
        return doc;
    }
    if (!doc.cues.empty()) return doc;
    // A document of pictures only (SMPTE-TT, IMSC image profile): one cue per picture shown.
    for (size_t i = 0; i < tree.nodes.size(); ++i) {
        if (!tree.nodes[i].image) continue;
        const int32_t b = times.begin_ms(i), e = times.end_ms(i);
        if (b < e) doc.cues.add_cue(b, e);
    }
    doc.pictures = !doc.cues.empty();
    return doc;
}

}  // namespace tool
