// Namespaces are matched by URI: TTML's, the two DFXP drafts' and none for the elements; the
// parameter and styling namespaces as each of those writes them (`#parameter`, `#styling`,
// `#style`). Any prefix reads the same. The reader resolves prefixes itself rather than by
// a namespace-aware parser's, which refuses a whole document for a declaration that breaks the
// namespace rules but harms nothing (a prefix other than `xml` bound to the XML namespace, as
// some real files have); a prefix nothing binds makes a foreign name.
//
// The tree is built by walking pugixml's DOM of the document in document order, with a loop
// rather than recursion, so that no nesting depth the parser accepts can exhaust the stack.
#include "read/ttml_tree.h"

#include <cstring>
#include <limits>
#include <unordered_map>

#include "read/ttml_time.h"
#include "read/ttml_xml.h"

namespace tool {
namespace {

// The namespace of a name whose prefix no declaration binds: no TTML one, so such an element
// is foreign and such an attribute is not read.
constexpr std::string_view kUnbound = "\x01unbound";
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kTtmlNamespaces[] = {"http://www.w3.org/ns/ttml", "http://www.w3.org/2006/10/ttaf1",
                                                "http://www.w3.org/2006/04/ttaf1"};

struct Name {
    std::string_view uri;    // "" for none
    std::string_view local;
};

bool ttml_element(std::string_view uri) {
    if (uri.empty()) return true;
    for (std::string_view ns : kTtmlNamespaces) {
        if (uri == ns) return true;
    }
    return false;
}

// Whether `uri` is one of TTML's namespaces followed by `#suffix`, e.g. "#parameter".
bool ttml_sub_namespace(std::string_view uri, std::initializer_list<std::string_view> suffixes) {
    for (std::string_view ns : kTtmlNamespaces) {
        if (uri.size() <= ns.size() || uri.substr(0, ns.size()) != ns) continue;
        for (std::string_view suffix : suffixes) {
            if (uri.substr(ns.size()) == suffix) return true;
        }
    }
    return false;
}

bool styling(std::string_view uri) { return ttml_sub_namespace(uri, {"#styling", "#style"}); }

bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Ruby text, its containers and delimiters are not shown with the base text.
bool hidden_ruby(std::string_view role) { return role == "text" || role == "textContainer" || role == "delimiter"; }

enum class Where : uint8_t { root, head, content };

struct Open {
    Where where;
    int32_t node;   // the content node, -1 for the root and the head
    bool preserve;  // xml:space="preserve" in force
};

struct Builder {
    Builder(const TtmlXml &x, std::string_view text) : xml(x), original(text) {}

    const TtmlXml &xml;
    std::string_view original;  // the document as written, for line and column
    pugi::xml_node at;          // the element being read, for messages
    std::vector<std::pair<std::string, std::string>> bindings;  // prefix and URI, innermost last
    std::vector<size_t> marks;                                  // bindings in force outside each open element
    std::vector<std::pair<std::string_view, std::string_view>> attributes;  // the open element's, name and value
    TtmlTree tree;
    std::vector<Open> stack;
    size_t ignored = 0;  // depth inside an element whose content is left out
    bool root_seen = false;
    bool several_languages = false;
    TtmlRates rates;
    std::unordered_map<std::string, std::string> style_ruby;  // a style's tts:ruby, by its id

    // Takes the element's namespace declarations into force, until its end.
    void declare() {
        marks.push_back(bindings.size());
        for (const auto &[key, value] : attributes) {
            if (key == "xmlns") bindings.emplace_back("", value);
            if (key.substr(0, 6) == "xmlns:") bindings.emplace_back(key.substr(6), value);
        }
    }

    // The namespace URI and local part of an element's or attribute's name. An attribute
    // without a prefix is in no namespace; an element without one is in the default namespace.
    Name resolve(std::string_view qname, bool attribute) const {
        const size_t colon = qname.find(':');
        const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
        const std::string_view local = colon == std::string_view::npos ? qname : qname.substr(colon + 1);
        if (prefix == "xml") return {kXmlNamespace, local};
        if (attribute && prefix.empty()) return {{}, local};
        for (auto it = bindings.rbegin(); it != bindings.rend(); ++it) {
            if (it->first == prefix) return {it->second, local};
        }
        return {prefix.empty() ? std::string_view() : kUnbound, local};
    }

    void fail(const std::string &message, const char *what = "TTML not read") {
        if (!tree.error.empty()) return;
        tree.error = xml_position(original, xml.offset_of(at), what) + message;
    }

    // A string of the document (in its buffer) with its references decoded, "" at an error.
    std::string_view decoded(const char *s) {
        size_t size = std::strlen(s);
        if (std::memchr(s, '&', size) != nullptr && tree.error.empty()) {
            tree.error = xml.decode(const_cast<char *>(s), size);
        }
        return tree.error.empty() ? std::string_view(s, size) : std::string_view();
    }

    // The ruby role an element takes: its own tts:ruby, else the last of its styles that has one.
    std::string_view ruby_of(std::string_view own, std::string_view styles) const {
        if (!own.empty()) return own;
        std::string_view found;
        size_t i = 0;
        while (i < styles.size()) {
            while (i < styles.size() && xml_space(styles[i])) ++i;
            size_t j = i;
            while (j < styles.size() && !xml_space(styles[j])) ++j;
            if (j > i) {
                const auto it = style_ruby.find(std::string(styles.substr(i, j - i)));
                if (it != style_ruby.end() && !it->second.empty()) found = it->second;
            }
            i = j;
        }
        return found;
    }

    void note_language(std::string_view lang) {
        if (lang.empty() || several_languages) return;
        if (tree.content_language.empty()) {
            tree.content_language = lang;
        } else if (tree.content_language != lang) {
            several_languages = true;
        }
    }

    int32_t add_node(TtmlKind kind, int32_t parent) {
        if (tree.nodes.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
            fail("too many elements");
            return -1;
        }
        const int32_t id = static_cast<int32_t>(tree.nodes.size());
        TtmlNode &n = tree.nodes.emplace_back();
        n.kind = kind;
        if (parent >= 0) {
            TtmlNode &p = tree.nodes[static_cast<size_t>(parent)];
            if (p.last_child >= 0) {
                tree.nodes[static_cast<size_t>(p.last_child)].next = id;
            } else {
                p.first_child = id;
            }
            p.last_child = id;
        }
        return id;
    }

    void start_root(const Name &name) {
        root_seen = true;
        if (!ttml_element(name.uri) || name.local != "tt") {
            fail("the root element is <" + std::string(name.local) + ">, not TTML's <tt>", "not a TTML document");
            return;
        }
        bool preserve = false, frame_rate = false, tick_rate = false;
        for (const auto &[key, value] : attributes) {
            const Name an = resolve(key, true);
            if (an.uri == kXmlNamespace && an.local == "lang") tree.root_language = value;
            if (an.uri == kXmlNamespace && an.local == "space") preserve = std::string_view(value) == "preserve";
            if (ttml_sub_namespace(an.uri, {"#parameter"}) && set_ttml_rate(rates, an.local, value)) {
                frame_rate = frame_rate || an.local == "frameRate";
                tick_rate = tick_rate || an.local == "tickRate";
            }
        }
        finish_ttml_rates(rates, frame_rate, tick_rate);
        stack.push_back({Where::root, -1, preserve});
    }

    // A <style> of the head: its id and the ruby role it gives, its own or one it refers to.
    void add_style() {
        std::string_view id, own, refs;
        for (const auto &[key, value] : attributes) {
            const Name an = resolve(key, true);
            if (an.local == "id" && (an.uri.empty() || an.uri == kXmlNamespace)) id = value;
            if (an.uri.empty() && an.local == "style") refs = value;
            if (styling(an.uri) && an.local == "ruby") own = value;
        }
        if (!id.empty()) style_ruby[std::string(id)] = std::string(ruby_of(own, refs));
    }

    void start_content(const Name &name) {
        const Open &parent = stack.back();
        const TtmlKind parent_kind =
            parent.node >= 0 ? tree.nodes[static_cast<size_t>(parent.node)].kind : TtmlKind::text;
        const bool in_paragraph = parent.node >= 0 && (parent_kind == TtmlKind::p || parent_kind == TtmlKind::span);
        TtmlKind kind;
        if (parent.where == Where::root) {
            if (name.local != "body" || !tree.nodes.empty()) return ignore();
            kind = TtmlKind::body;
        } else if (name.local == "div" && !in_paragraph) {
            kind = TtmlKind::div;
        } else if (name.local == "p" || name.local == "span") {
            // A span outside a paragraph is one; a paragraph inside one is a span.
            kind = in_paragraph ? TtmlKind::span : TtmlKind::p;
        } else if (name.local == "br" && in_paragraph) {
            kind = TtmlKind::br;
        } else {
            // TTML2's <image> shows a picture for as long as the element around it shows.
            if (name.local == "image" && parent.node >= 0) tree.nodes[static_cast<size_t>(parent.node)].image = true;
            return ignore();
        }
        double times[3] = {NAN, NAN, NAN};
        bool seq = false, preserve = parent.preserve, image = false;
        std::string_view ruby, styles;
        for (const auto &[key, value] : attributes) {
            const Name an = resolve(key, true);
            if (an.uri.empty()) {
                const int slot = an.local == "begin" ? 0 : an.local == "end" ? 1 : an.local == "dur" ? 2 : -1;
                if (slot >= 0) {
                    const std::optional<double> t = parse_ttml_time(value, rates);
                    if (!t) return ignore();  // an invalid time drops the element and its content
                    times[slot] = *t;
                } else if (an.local == "timeContainer") {
                    seq = value == "seq";
                } else if (an.local == "style") {
                    styles = value;
                }
            } else if (an.uri == kXmlNamespace) {
                if (an.local == "space") preserve = value == "preserve";
                if (an.local == "lang") note_language(value);
            } else if (styling(an.uri) && an.local == "ruby") {
                ruby = value;
            } else if (an.local == "backgroundImage") {
                image = true;
            }
        }
        if (hidden_ruby(ruby_of(ruby, styles))) return ignore();
        const int32_t id = add_node(kind, parent.node);
        if (id < 0) return;
        TtmlNode &n = tree.nodes[static_cast<size_t>(id)];
        n.begin = times[0];
        n.end = times[1];
        n.dur = times[2];
        n.seq = seq;
        n.preserve = preserve;
        n.image = image;
        stack.push_back({Where::content, id, preserve});
    }

    void ignore() { ignored = 1; }

    void start(pugi::xml_node element) {
        at = element;
        attributes.clear();
        for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
            const std::string_view value = decoded(a.value());
            if (!tree.error.empty()) return;
            attributes.emplace_back(a.name(), value);
        }
        declare();
        if (marks.size() > kTtmlMaxDepth) return fail("elements nested deeper than " + std::to_string(kTtmlMaxDepth));
        if (ignored > 0) {
            ++ignored;
            return;
        }
        const Name n = resolve(element.name(), false);
        if (!root_seen) return start_root(n);
        if (!ttml_element(n.uri)) return ignore();  // a foreign element, with all inside it
        const Where where = stack.back().where;
        if (where == Where::root && n.local == "head") {
            stack.push_back({Where::head, -1, false});
        } else if (where == Where::head) {
            if (n.local == "style") add_style();
            if (n.local != "styling") return ignore();
            stack.push_back({Where::head, -1, false});
        } else {
            start_content(n);
        }
    }

    void end() {
        if (!marks.empty()) {
            bindings.resize(marks.back());
            marks.pop_back();
        }
        if (ignored > 0) {
            --ignored;
        } else if (!stack.empty()) {
            stack.pop_back();
        }
    }

    // Text or a CDATA section: a text node of its own, pointing into the document's buffer.
    void characters(pugi::xml_node node) {
        const std::string_view s = node.type() == pugi::node_pcdata ? decoded(node.value()) : node.value();
        if (!tree.error.empty() || ignored > 0 || stack.empty() || s.empty()) return;
        const Open &top = stack.back();
        if (top.node < 0) return;
        const TtmlKind kind = tree.nodes[static_cast<size_t>(top.node)].kind;
        if (kind != TtmlKind::p && kind != TtmlKind::span) return;  // white space between blocks
        const size_t offset = static_cast<size_t>(s.data() - tree.text.data());
        if (offset + s.size() > std::numeric_limits<uint32_t>::max()) return fail("too much text");
        const int32_t id = add_node(TtmlKind::text, top.node);
        if (id < 0) return;
        TtmlNode &t = tree.nodes[static_cast<size_t>(id)];
        t.text = static_cast<uint32_t>(offset);
        t.text_size = static_cast<uint32_t>(s.size());
        t.preserve = top.preserve;
    }

    // Every node of the root element's subtree in document order, each element's end after
    // its content.
    void walk(pugi::xml_node root) {
        pugi::xml_node n = root;
        while (tree.error.empty()) {
            const pugi::xml_node_type type = n.type();
            if (type == pugi::node_element) {
                start(n);
                if (!tree.error.empty()) return;
                if (pugi::xml_node child = n.first_child()) {
                    n = child;
                    continue;
                }
                end();
            } else if (type == pugi::node_pcdata || type == pugi::node_cdata) {
                characters(n);
            }
            pugi::xml_node next = n == root ? pugi::xml_node() : n.next_sibling();
            while (!next && n != root) {
                n = n.parent();
                end();
                if (n != root) next = n.next_sibling();
            }
            if (n == root && !next) return;
            n = next;
        }
    }
};

}  // namespace

TtmlTree parse_ttml_tree(std::string_view text) {
    TtmlXml xml;
    Builder b(xml, text);
    // The document is parsed in place in this copy of it, which the tree's text nodes then
    // point into: their characters are never copied again.
    b.tree.text.assign(text);
    b.tree.error = xml.load(b.tree.text, text);
    if (b.tree.error.empty()) {
        // Room for as many nodes as the document can hold, so that none is copied as it grows.
        b.tree.nodes.reserve(text.size() / 24 + 16);
        b.walk(xml.root());
    }
    if (b.several_languages) b.tree.content_language.clear();
    if (!b.tree.error.empty()) {
        b.tree.nodes.clear();
        b.tree.text.clear();
    }
    return std::move(b.tree);
}

}  // namespace tool
