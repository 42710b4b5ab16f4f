// A TTML document's cues: each paragraph's text pieces (its text runs and line breaks, each
// with the time it shows) cut into the stretches in which the same pieces show, a stretch
// whose lines equal the one before it joining it. Pictures make cues without lines.
#include <algorithm>
#include <cstdint>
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

// A line: in the document's text when it is one run of it as written, else in the store of
// the paragraph's changed lines.
struct LineRef {
    size_t at, size;
    bool in_text;
};

class LineMaker {
public:
    LineMaker(const TtmlTree &tree, const std::string &text, std::string &store, std::vector<LineRef> &lines)
        : tree_(tree), text_(text), store_(store), lines_(lines) {}

    void write(const Piece *pieces, size_t count) {
        begin_line();
        for (size_t p = 0; p < count; ++p) {
            const TtmlNode &n = tree_.nodes[pieces[p].node];
            if (n.kind == TtmlKind::br) {
                end_line();
                begin_line();
                continue;
            }
            const char *c = text_.data() + n.text;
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
    // Whether the text has no white space but single spaces between words. Eight bytes at a
    // time: none below a space, and no space next to another.
    static bool single_spaced(const char *c, const char *end) {
        if (c == end || static_cast<unsigned char>(*c) <= ' ' || static_cast<unsigned char>(end[-1]) <= ' ') return false;
        constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u, kLow = 0x7F7F7F7F7F7F7F7Fu;
        const char *p = c + 1;
        for (; end - p >= 8; p += 8) {
            if (p[-1] == ' ' && p[0] == ' ') return false;
            uint64_t w;
            std::memcpy(&w, p, 8);
            if (((w - kOnes * 0x20) & ~w & kHigh) != 0) return false;  // a byte below a space
            const uint64_t y = w ^ (kOnes * 0x20);
            const uint64_t spaces = ~(((y & kLow) + kLow) | y) & kHigh;  // exactly the spaces
            if ((spaces & (spaces >> 8)) != 0) return false;
        }
        for (; p < end; ++p) {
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
                lines_.push_back({static_cast<size_t>(run_ - text_.data()), static_cast<size_t>(run_end_ - run_), true});
            }
            run_ = nullptr;
            return;
        }
        while (store_.size() > line_start_ && static_cast<unsigned char>(store_.back()) <= ' ') store_.pop_back();
        if (store_.size() > line_start_) lines_.push_back({line_start_, store_.size() - line_start_, false});
    }

    const TtmlTree &tree_;
    const std::string &text_;
    std::string &store_;
    std::vector<LineRef> &lines_;
    size_t line_start_ = 0;
    bool space_ = false;
    const char *run_ = nullptr;  // the line's stretch of the text, while it is one
    const char *run_end_ = nullptr;
};

// Adds each paragraph's cues to the list as it goes. A line that is one run of the document's
// text is a view into it (the text the list keeps); a changed line is a string of its own.
class CueMaker {
public:
    CueMaker(const TtmlTree &tree, std::shared_ptr<const std::string> text, double last_stated, size_t budget,
             CueList &cues)
        : tree_(tree), text_(std::move(text)), last_stated_(last_stated), budget_(budget), cues_(cues),
          maker_(tree, *text_, store_, lines_) {
        cues_.source = text_;
    }

    void paragraph(size_t p) {
        pieces_.clear();
        for (size_t k = p + 1; k <= static_cast<size_t>(tree_.nodes[p].last_child); ++k) {
            const TtmlNode &n = tree_.nodes[k];
            if (n.kind != TtmlKind::text && n.kind != TtmlKind::br) continue;
            const int32_t b = ttml_begin_ms(n), e = ttml_end_ms(n, last_stated_);
            if (b < e) pieces_.push_back({b, e, static_cast<uint32_t>(k)});
        }
        if (pieces_.empty()) return;
        const bool uniform = std::all_of(pieces_.begin(), pieces_.end(), [&](const Piece &x) {
            return x.begin == pieces_[0].begin && x.end == pieces_[0].end;
        });
        if (!uniform) return stretches();
        write(pieces_.data(), pieces_.size());
        if (lines_.empty()) return;
        for (const LineRef &r : lines_) {
            if (r.in_text) {
                cues_.add_line(view(r));
            } else {
                cues_.add_own_line(std::string(view(r)));
            }
        }
        cues_.add_cue(pieces_[0].begin, pieces_[0].end);
    }

    bool failed() const { return failed_; }

private:
    void write(const Piece *pieces, size_t count) {
        store_.clear();
        lines_.clear();
        maker_.write(pieces, count);
        spent_ += store_.size();
        for (const LineRef &r : lines_) spent_ += r.in_text ? r.size : 0;
        failed_ = failed_ || spent_ > budget_;
    }

    std::string_view view(const LineRef &r) const {
        return std::string_view((r.in_text ? *text_ : store_).data() + r.at, r.size);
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
        int32_t held_begin = 0, held_end = 0;
        std::vector<std::string> held;  // the lines of the stretch before, not yet a cue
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
            write(shown_.data(), shown_.size());
            const bool same = !held.empty() && held_end == t && held.size() == lines_.size() &&
                              std::equal(held.begin(), held.end(), lines_.begin(),
                                         [&](const std::string &h, const LineRef &r) { return h == view(r); });
            if (same) {
                held_end = next;
                continue;
            }
            flush(held, held_begin, held_end);
            for (const LineRef &r : lines_) held.emplace_back(view(r));
            held_begin = t;
            held_end = next;
        }
        flush(held, held_begin, held_end);
    }

    void flush(std::vector<std::string> &lines, int32_t begin, int32_t end) {
        if (lines.empty()) return;
        for (std::string &l : lines) cues_.add_own_line(std::move(l));
        cues_.add_cue(begin, end);
        lines.clear();
    }

    const TtmlTree &tree_;
    std::shared_ptr<const std::string> text_;
    double last_stated_;
    size_t budget_;
    size_t spent_ = 0;
    bool failed_ = false;
    CueList &cues_;
    std::string store_;  // the changed lines of the paragraph being read
    std::vector<LineRef> lines_;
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
    const double last_stated = resolve_ttml_times(tree);
    const size_t budget = text.size() < (SIZE_MAX - (8u << 20)) / 4 ? text.size() * 4 + (8u << 20) : SIZE_MAX;
    {
        CueMaker maker(tree, std::make_shared<const std::string>(std::move(tree.text)), last_stated, budget, doc.cues);
        for (size_t i = 0; i < tree.nodes.size() && !maker.failed(); ++i) {
            if (tree.nodes[i].kind == TtmlKind::p) maker.paragraph(i);
        }
        if (maker.failed()) {
            doc.cues = CueList();
            doc.error = "TTML not read: its spans, as they come and go, make more text than the document could hold";
            return doc;
        }
    }
    if (!doc.cues.empty()) return doc;
    // A document of pictures only (SMPTE-TT, IMSC image profile): one cue per picture shown.
    doc.cues = CueList();
    for (const TtmlNode &n : tree.nodes) {
        if (!n.image) continue;
        const int32_t b = ttml_begin_ms(n), e = ttml_end_ms(n, last_stated);
        if (b < e) doc.cues.add_cue(b, e);
    }
    doc.pictures = !doc.cues.empty();
    return doc;
}

}  // namespace tool
