// A TTML document's cues: each paragraph's text pieces (its text runs and line breaks, each
// with the time it shows) cut into the stretches in which the same pieces show, a stretch
// whose lines equal the one before it joining it. Pictures make cues without lines. Every
// line is written into one store that the cue list keeps, rather than a string of its own.
#include <algorithm>
#include <memory>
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

// A line in the store every line of the document is written into.
struct LineRef {
    size_t at, size;
};

struct CueRef {
    int32_t begin, end;
    size_t first, count;  // its lines in the list of line references
};

// Writes the lines that pieces show together into the store. Outside xml:space="preserve"
// every run of white space is one space, and none stands at either end of a line; with it,
// spaces stay and a line feed breaks the line. <br/> breaks it in both. Blank lines are left
// out.
class LineMaker {
public:
    LineMaker(const TtmlTree &tree, std::string &store, std::vector<LineRef> &lines)
        : tree_(tree), store_(store), lines_(lines) {}

    void write(const Piece *pieces, size_t count) {
        begin_line();
        for (size_t p = 0; p < count; ++p) {
            const TtmlNode &n = tree_.nodes[pieces[p].node];
            if (n.kind == TtmlKind::br) {
                end_line();
                begin_line();
                continue;
            }
            const char *c = tree_.text.data() + n.text;
            const char *const end = c + n.text_size;
            while (c < end) {
                if (n.preserve) {
                    const char *stop = c;
                    while (stop < end && *stop != '\n') ++stop;
                    put(c, stop);
                    if (stop < end) {
                        end_line();
                        begin_line();
                        ++stop;
                    }
                    c = stop;
                } else if (xml_space(*c)) {
                    space_ = store_.size() > line_start_;
                    ++c;
                } else {
                    const char *stop = c;
                    while (stop < end && !xml_space(*stop)) ++stop;
                    put(c, stop);
                    c = stop;
                }
            }
        }
        end_line();
    }

private:
    void begin_line() {
        line_start_ = store_.size();
        space_ = false;
    }
    void put(const char *from, const char *to) {
        if (from == to) return;
        if (space_) store_.push_back(' ');
        space_ = false;
        store_.append(from, static_cast<size_t>(to - from));
    }
    void end_line() {
        while (store_.size() > line_start_ && xml_space(store_.back())) store_.pop_back();
        if (store_.size() > line_start_) lines_.push_back({line_start_, store_.size() - line_start_});
    }

    const TtmlTree &tree_;
    std::string &store_;
    std::vector<LineRef> &lines_;
    size_t line_start_ = 0;
    bool space_ = false;
};

class CueMaker {
public:
    CueMaker(const TtmlTree &tree, const TtmlTimes &times, size_t budget)
        : tree_(tree), times_(times), budget_(budget), maker_(tree, store_, lines_) {
        store_.reserve(tree.text.size() + tree.text.size() / 8);
    }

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
        if (!uniform) return stretches();
        const size_t first = lines_.size();
        maker_.write(pieces_.data(), pieces_.size());
        if (lines_.size() > first) cues_.push_back({pieces_[0].begin, pieces_[0].end, first, lines_.size() - first});
        check_budget();
    }

    bool failed() const { return failed_; }
    bool empty() const { return cues_.empty(); }

    // The cues, their lines views into the store, which the list keeps.
    CueList take() {
        CueList list;
        auto store = std::make_shared<std::string>(std::move(store_));
        list.reserve(cues_.size(), lines_.size());
        for (const CueRef &c : cues_) {
            for (size_t l = c.first; l < c.first + c.count; ++l) {
                list.add_line(std::string_view(store->data() + lines_[l].at, lines_[l].size));
            }
            list.add_cue(c.begin, c.end);
        }
        list.source = std::move(store);
        return list;
    }

private:
    void check_budget() {
        if (store_.size() > budget_) failed_ = true;
    }

    bool same_lines(const CueRef &a, size_t first, size_t count) const {
        if (a.count != count) return false;
        for (size_t i = 0; i < count; ++i) {
            const LineRef &x = lines_[a.first + i], &y = lines_[first + i];
            if (x.size != y.size || store_.compare(x.at, x.size, store_, y.at, y.size) != 0) return false;
        }
        return true;
    }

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
        CueRef hold{};
        size_t i = 0;
        while (i < events_.size() && !failed_) {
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
            const size_t store_mark = store_.size(), first = lines_.size();
            maker_.write(shown_.data(), shown_.size());
            const size_t count = lines_.size() - first;
            if (held && hold.end == t && same_lines(hold, first, count)) {
                hold.end = next;  // the same lines go on: the new copy is dropped
                store_.resize(store_mark);
                lines_.resize(first);
                continue;
            }
            if (held) cues_.push_back(hold);
            held = count > 0;
            hold = {t, next, first, count};
            check_budget();
        }
        if (held) cues_.push_back(hold);
    }

    const TtmlTree &tree_;
    const TtmlTimes &times_;
    size_t budget_;
    bool failed_ = false;
    std::string store_;
    std::vector<LineRef> lines_;
    std::vector<CueRef> cues_;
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
    CueMaker maker(tree, times, budget);
    for (size_t i = 0; i < tree.nodes.size() && !maker.failed(); ++i) {
        if (tree.nodes[i].kind == TtmlKind::p) maker.paragraph(i);
    }
    if (maker.failed()) {
        doc.error = "TTML not read: its spans, as they come and go, make more text than the document could hold";
        return doc;
    }
    if (!maker.empty()) {
        doc.cues = maker.take();
        return doc;
    }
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
