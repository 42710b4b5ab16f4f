// A TTML document's cues: each paragraph's text pieces (its text runs and line breaks, each
// with the time it shows) cut into the stretches in which the same pieces show, a stretch
// whose lines equal the one before it joining it. Pictures make cues without lines. A line is a
// view into the document's text when it is one run of it as written, else into one store of
// changed lines; the cue list keeps both, and no line is a string of its own.
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include "read/ttml.h"
#include "read/ttml_timing.h"
#include "read/ttml_tree.h"

namespace tool {
namespace {


struct Piece {
    int32_t begin, end;
    uint32_t node;
};

// A line: in the document's text when it is one run of it as written, else in the store the
// reader writes changed lines into.
struct LineRef {
    size_t at, size;
    bool in_text;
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
            if (n.preserve) {
                while (c < end) {
                    const char *stop = static_cast<const char *>(std::memchr(c, '\n', static_cast<size_t>(end - c)));
                    put(c, stop != nullptr ? stop : end);
                    if (stop == nullptr) break;
                    end_line();
                    begin_line();
                    c = stop + 1;
                }
                continue;
            }
            // XML delivers no control character but tab, line feed and carriage return, so
            // every byte up to a space is white space. Text with single spaces between words
            // and none at its ends, most text, goes in whole.
            if (single_spaced(c, end)) {
                put(c, end);
                continue;
            }
            while (c < end) {
                const char *stop = c;
                while (stop < end && static_cast<unsigned char>(*stop) > ' ') ++stop;
                put(c, stop);
                if (stop == end) break;
                while (stop < end && static_cast<unsigned char>(*stop) <= ' ') ++stop;
                space_ = line_started();
                c = stop;
            }
        }
        end_line();
    }

private:
    static bool single_spaced(const char *c, const char *end) {
        if (c == end || static_cast<unsigned char>(*c) <= ' ' || static_cast<unsigned char>(end[-1]) <= ' ') return false;
        for (const char *p = c + 1; p < end; ++p) {
            if (static_cast<unsigned char>(*p) <= ' ' && (*p != ' ' || p[-1] == ' ')) return false;
        }
        return true;
    }

    void begin_line() {
        line_start_ = store_.size();
        space_ = false;
        run_ = nullptr;
    }
    // Adds characters of the text to the line. While the line is one stretch of the text as
    // written it is only marked there; it is copied into the store once it is not.
    void put(const char *from, const char *to) {
        if (from == to) return;
        if (run_ != nullptr) {
            const bool joins = space_ ? from == run_end_ + 1 && *run_end_ == ' ' : from == run_end_;
            if (joins) {
                run_end_ = to;
                space_ = false;
                return;
            }
            store_.append(run_, static_cast<size_t>(run_end_ - run_));
            run_ = nullptr;
        } else if (store_.size() == line_start_) {
            run_ = from;
            run_end_ = to;
            space_ = false;
            return;
        }
        if (space_) store_.push_back(' ');
        space_ = false;
        store_.append(from, static_cast<size_t>(to - from));
    }
    bool line_started() const { return run_ != nullptr || store_.size() > line_start_; }
    void end_line() {
        if (run_ != nullptr) {
            while (run_end_ > run_ && static_cast<unsigned char>(run_end_[-1]) <= ' ') --run_end_;
            if (run_end_ > run_) {
                lines_.push_back({static_cast<size_t>(run_ - tree_.text.data()), static_cast<size_t>(run_end_ - run_), true});
            }
            run_ = nullptr;
            return;
        }
        while (store_.size() > line_start_ && static_cast<unsigned char>(store_.back()) <= ' ') store_.pop_back();
        if (store_.size() > line_start_) lines_.push_back({line_start_, store_.size() - line_start_, false});
    }

    const TtmlTree &tree_;
    std::string &store_;
    std::vector<LineRef> &lines_;
    size_t line_start_ = 0;
    bool space_ = false;
    const char *run_ = nullptr;  // the line's stretch of the text, while it is one
    const char *run_end_ = nullptr;
};

class CueMaker {
public:
    CueMaker(const TtmlTree &tree, const TtmlTimes &times, size_t budget)
        : tree_(tree), times_(times), budget_(budget), maker_(tree, store_, lines_) {
        store_.reserve(tree.text.size() / 4);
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

    // The cues, their lines views into the document's text and the store, which the list keeps.
    CueList take(std::string text) {
        struct Texts {
            std::string text, store;
        };
        auto kept = std::make_shared<Texts>(Texts{std::move(text), std::move(store_)});
        CueList list;
        list.reserve(cues_.size(), lines_.size());
        for (const CueRef &c : cues_) {
            for (size_t l = c.first; l < c.first + c.count; ++l) {
                const LineRef &r = lines_[l];
                list.add_line(std::string_view((r.in_text ? kept->text : kept->store).data() + r.at, r.size));
            }
            list.add_cue(c.begin, c.end);
        }
        list.source = std::move(kept);
        return list;
    }

private:
    void check_budget() {
        if (store_.size() > budget_) failed_ = true;
    }

    std::string_view view(const LineRef &r) const {
        return std::string_view((r.in_text ? tree_.text : store_).data() + r.at, r.size);
    }

    bool same_lines(const CueRef &a, size_t first, size_t count) const {
        if (a.count != count) return false;
        for (size_t i = 0; i < count; ++i) {
            if (view(lines_[a.first + i]) != view(lines_[first + i])) return false;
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
        doc.cues = maker.take(std::move(tree.text));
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
