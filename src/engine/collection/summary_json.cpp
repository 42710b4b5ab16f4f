// The JSON summary of the collection and the selection, built with yyjson's mutable document
// and printed compactly. This is the only file that uses yyjson.
#include <yyjson.h>

#include <cstring>

#include "engine/tracks/state.h"

namespace cuemgr {
namespace {

constexpr const char *kFailed = "{}";

void add_item(yyjson_mut_doc *doc, yyjson_mut_val *items, int32_t id, const TrackHandle &h) {
    yyjson_mut_val *item = yyjson_mut_obj(doc);
    if (item == nullptr) return;
    // A member whose key or value cannot be allocated is left out; the rest go on.
    yyjson_mut_obj_add_int(doc, item, "id", id);
    yyjson_mut_obj_add_int(doc, item, "index", h.index);
    yyjson_mut_obj_add_str(doc, item, "file_hash", h.file_hash.data());
    yyjson_mut_obj_add_strcpy(doc, item, "parent",
                              h.parent_file_hash ? h.parent_file_hash.get() : "");
    yyjson_mut_obj_add_int(doc, item, "cues", h.cue_count());
    yyjson_mut_obj_add_str(doc, item, "lang1", h.lang1.data());
    yyjson_mut_obj_add_str(doc, item, "lang2", h.lang2.data());
    yyjson_mut_obj_add_int(doc, item, "delay_ms", h.delay_ms);
    yyjson_mut_arr_append(items, item);
}

// Prints the summary, or returns null when the document cannot be printed.
char *print_summary(yyjson_mut_doc *doc) noexcept {
    yyjson_mut_val *root = yyjson_mut_obj(doc);
    if (root != nullptr) {
        yyjson_mut_doc_set_root(doc, root);
        yyjson_mut_obj_add_int(doc, root, "collection_count", g_coll_n);
        yyjson_mut_obj_add_int(doc, root, "primary", g_primary);
        yyjson_mut_obj_add_int(doc, root, "secondary", g_secondary);
        yyjson_mut_val *items = yyjson_mut_arr(doc);
        if (items != nullptr && yyjson_mut_obj_add_val(doc, root, "items", items)) {
            for (int32_t i = 0; i < g_coll_n; ++i) {
                const int32_t id = g_coll[static_cast<size_t>(i)];
                if (static_cast<uint32_t>(id) > 63u) continue;
                const TrackHandle &h = g_h[static_cast<size_t>(id)];
                if (!h.in_use) continue;
                add_item(doc, items, id, h);
            }
        }
    }
    // Without a root the writer fails, which gives the "{}" copy below. The writer also fails
    // on any string that is not valid UTF-8.
    return yyjson_mut_write_opts(doc, 0, nullptr, nullptr, nullptr);
}

}  // namespace

}  // namespace cuemgr

using namespace cuemgr;

extern "C" CUEMGR_API const char *cuemgr_result_json(void) noexcept {
    std::free(g_json);
    g_json = nullptr;
    yyjson_mut_doc *doc = yyjson_mut_doc_new(nullptr);
    if (doc == nullptr) return kFailed;
    char *text = print_summary(doc);
    yyjson_mut_doc_free(doc);
    if (text == nullptr) text = strdup(kFailed);
    g_json = text;
    return g_json != nullptr ? g_json : kFailed;
}
