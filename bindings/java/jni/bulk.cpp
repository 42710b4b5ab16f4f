// The bulk calls: one JNI crossing for a whole active list, all lines of a cue, or all cues of
// a track with their lines. Texts follow the same rules as the one-at-a-time calls (the
// conversions of utf_convert.h).
#include "bulk.h"

#include <cuemgr/cuemgr.h>

#include <cstdint>
#include <cstdlib>

#include "jni_text.h"
#include "utf_convert.h"

namespace cuemgr_jni {
namespace {

jclass g_string_class = nullptr;

// A block reused from group to group of a bulk add, grown when a group needs more, so that a
// long list costs a few allocations and its text passes through memory that stays in cache.
template <class T>
class Scratch {
public:
    Scratch() = default;
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    ~Scratch() { std::free(data_); }

    // Room for n elements (at least one), or null when memory runs out.
    T *room(size_t n) noexcept {
        if (n == 0) n = 1;
        if (n > cap_) {
            if (n > SIZE_MAX / sizeof(T)) return nullptr;
            void *more = std::realloc(data_, n * sizeof(T));
            if (more == nullptr) return nullptr;
            data_ = static_cast<T *>(more);
            cap_ = n;
        }
        return data_;
    }

private:
    T *data_ = nullptr;
    size_t cap_ = 0;
};

jintArray active_cue_list(JNIEnv *env, jclass, jint id, jint t_ms) {
    int32_t entries[CUEMGR_MAX_ACTIVE];
    int32_t n = CUEMGR_MAX_ACTIVE;
    if (cuemgr_active_cues_into(id, t_ms, entries, &n) != CUEMGR_OK) return nullptr;
    jintArray out = env->NewIntArray(n);
    if (out != nullptr && n > 0) env->SetIntArrayRegion(out, 0, n, reinterpret_cast<const jint *>(entries));
    return out;
}

jobjectArray cue_lines(JNIEnv *env, jclass, jint id, jint cue) {
    const int32_t n = cuemgr_cue_line_count(id, cue);
    jobjectArray out = env->NewObjectArray(n, g_string_class, nullptr);
    if (out == nullptr) return nullptr;
    for (int32_t i = 0; i < n; ++i) {
        jstring line = to_java(env, cuemgr_cue_line(id, cue, i));
        if (env->ExceptionCheck()) return nullptr;
        env->SetObjectArrayElement(out, i, line);
        env->DeleteLocalRef(line);
    }
    return out;
}

// Cues per group of a bulk add.
constexpr jsize kGroupCues = 256;

// The arrays' lengths, the line counts and the lines' lengths were checked and made on the
// Java side. Room for every cue is made first; then the cues go to the library in groups, each
// group's numbers and characters copied out of the Java arrays, its lines converted to UTF-8
// and handed over in one cuemgr_add_cues call.
jint add_cues(JNIEnv *env, jclass, jint id, jintArray starts, jintArray ends, jintArray counts,
              jcharArray text, jintArray lengths) {
    const jsize n = env->GetArrayLength(starts);
    if (n == 0) {
        const int32_t first = cuemgr_add_cues(id, 0, nullptr, nullptr, nullptr, nullptr);
        return first < 0 ? first : 0;
    }
    const int32_t reserved = cuemgr_reserve_cues(id, n);
    if (reserved != CUEMGR_OK) return -reserved;
    static_assert(sizeof(jchar) == sizeof(uint16_t), "jchar is one UTF-16 unit");
    static_assert(sizeof(jint) == sizeof(int32_t), "jint is an int32_t");
    jint s[kGroupCues], e[kGroupCues], c[kGroupCues];
    Scratch<jint> line_lengths;
    Scratch<jchar> units;
    Scratch<char> utf8;
    Scratch<const char *> lines;
    jsize line_at = 0, unit_at = 0;
    for (jsize i = 0; i < n;) {
        const jsize m = n - i < kGroupCues ? n - i : kGroupCues;
        env->GetIntArrayRegion(starts, i, m, s);
        env->GetIntArrayRegion(ends, i, m, e);
        env->GetIntArrayRegion(counts, i, m, c);
        jsize line_count = 0;  // the Java side checked that all counts add up within an int
        for (jsize k = 0; k < m; ++k) line_count += c[k];
        jint *len = line_lengths.room(static_cast<size_t>(line_count));
        const char **line = lines.room(static_cast<size_t>(line_count));
        if (len == nullptr || line == nullptr) {
            throw_out_of_memory(env, "no memory for a UTF-8 text");
            return -CUEMGR_NO_MEMORY;
        }
        env->GetIntArrayRegion(lengths, line_at, line_count, len);
        size_t unit_count = 0;
        for (jsize k = 0; k < line_count; ++k) unit_count += len[k] > 0 ? static_cast<size_t>(len[k]) : 0;
        jchar *u = units.room(unit_count);
        char *out = unit_count <= (SIZE_MAX - static_cast<size_t>(line_count)) / kUtf8PerUnit
                        ? utf8.room(unit_count * kUtf8PerUnit + static_cast<size_t>(line_count))
                        : nullptr;
        if (u == nullptr || out == nullptr) {
            throw_out_of_memory(env, "no memory for a UTF-8 text");
            return -CUEMGR_NO_MEMORY;
        }
        env->GetCharArrayRegion(text, unit_at, static_cast<jsize>(unit_count), u);
        if (env->ExceptionCheck()) return -CUEMGR_BAD_STATE;  // the arrays do not match
        const auto *next = reinterpret_cast<const uint16_t *>(u);
        for (jsize k = 0; k < line_count; ++k) {
            if (len[k] < 0) {
                line[k] = nullptr;  // a null line stays the C null pointer
                continue;
            }
            line[k] = out;
            out += utf8_from_utf16(next, static_cast<size_t>(len[k]), out);
            *out++ = '\0';
            next += len[k];
        }
        const int32_t first = cuemgr_add_cues(id, m, s, e, c, line);
        if (first < 0) return first;
        i += m;
        line_at += line_count;
        unit_at += static_cast<jsize>(unit_count);
    }
    return n;
}

#define NATIVE(name, sig, fn) {const_cast<char *>(name), const_cast<char *>(sig), reinterpret_cast<void *>(fn)}

const JNINativeMethod kBulkMethods[] = {
    NATIVE("activeCueList", "(II)[I", active_cue_list),
    NATIVE("cueLines", "(II)[Ljava/lang/String;", cue_lines),
    NATIVE("addCues", "(I[I[I[I[C[I)I", add_cues),
};

#undef NATIVE

}  // namespace

bool register_bulk(JNIEnv *env) noexcept {
    jclass cls = env->FindClass("org/cuemgr/CuemgrBulk");
    if (cls == nullptr) return false;
    const jint count = static_cast<jint>(sizeof kBulkMethods / sizeof kBulkMethods[0]);
    const jint registered = env->RegisterNatives(cls, kBulkMethods, count);
    env->DeleteLocalRef(cls);
    if (registered != 0) return false;
    jclass string_class = env->FindClass("java/lang/String");
    if (string_class == nullptr) return false;
    g_string_class = static_cast<jclass>(env->NewGlobalRef(string_class));
    env->DeleteLocalRef(string_class);
    return g_string_class != nullptr;
}

void release_bulk(JNIEnv *env) noexcept {
    if (g_string_class != nullptr) env->DeleteGlobalRef(g_string_class);
    g_string_class = nullptr;
}

}  // namespace cuemgr_jni
