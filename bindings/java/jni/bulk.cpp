// The bulk calls: one JNI crossing for a whole active list, all lines of a cue, or all cues of
// a track with their lines. Texts follow the same rules as the one-at-a-time calls (the
// conversions of utf_convert.h), and the library is called exactly as those calls would.
#include "bulk.h"

#include <cuemgr/cuemgr.h>

#include <cstdint>
#include <cstdlib>

#include "jni_text.h"
#include "utf_convert.h"

namespace cuemgr_jni {
namespace {

jclass g_string_class = nullptr;

// A buffer for one line as UTF-8, reused from line to line, so that a line costs no allocation
// of its own once it has grown to the longest line.
class Utf8Scratch {
public:
    Utf8Scratch() = default;
    Utf8Scratch(const Utf8Scratch &) = delete;
    Utf8Scratch &operator=(const Utf8Scratch &) = delete;
    ~Utf8Scratch() { std::free(bytes_); }

    // The n units as NUL-terminated UTF-8, valid until the next call; null when the buffer
    // cannot grow.
    const char *convert(const uint16_t *units, size_t n) noexcept {
        if (n > (SIZE_MAX - 1) / kUtf8PerUnit) return nullptr;
        const size_t need = n * kUtf8PerUnit + 1;
        if (need > cap_) {
            void *more = std::realloc(bytes_, need);
            if (more == nullptr) return nullptr;
            bytes_ = static_cast<char *>(more);
            cap_ = need;
        }
        const size_t len = utf8_from_utf16(units, n, bytes_);
        bytes_[len] = '\0';
        return bytes_;
    }

private:
    char *bytes_ = nullptr;
    size_t cap_ = 0;
};

// The elements of an int or char array, released without copying back.
template <class Array, class Element, Element *(JNIEnv::*get_fn)(Array, jboolean *),
          void (JNIEnv::*release_fn)(Array, Element *, jint)>
class Elements {
public:
    Elements(JNIEnv *env, Array array) noexcept : env_(env), array_(array), data_((env->*get_fn)(array, nullptr)) {}
    ~Elements() {
        if (data_ != nullptr) (env_->*release_fn)(array_, data_, JNI_ABORT);
    }
    Elements(const Elements &) = delete;
    Elements &operator=(const Elements &) = delete;
    const Element *get() const noexcept { return data_; }

private:
    JNIEnv *env_;
    Array array_;
    Element *data_;
};

using IntElements = Elements<jintArray, jint, &JNIEnv::GetIntArrayElements, &JNIEnv::ReleaseIntArrayElements>;
using CharElements = Elements<jcharArray, jchar, &JNIEnv::GetCharArrayElements, &JNIEnv::ReleaseCharArrayElements>;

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

// The arrays' lengths, the line counts and the lines' lengths were checked and made on the
// Java side. Once the arrays are in hand, no JNI call is made until the end.
jint add_cues(JNIEnv *env, jclass, jint id, jintArray starts, jintArray ends, jintArray counts,
              jcharArray text, jintArray lengths) {
    const jsize n = env->GetArrayLength(starts);
    IntElements s(env, starts), e(env, ends), c(env, counts), len(env, lengths);
    CharElements chars(env, text);
    if (s.get() == nullptr || e.get() == nullptr || c.get() == nullptr || len.get() == nullptr ||
        chars.get() == nullptr)
        return -CUEMGR_NO_MEMORY;  // the JVM has thrown OutOfMemoryError
    static_assert(sizeof(jchar) == sizeof(uint16_t), "jchar is one UTF-16 unit");
    const auto *units = reinterpret_cast<const uint16_t *>(chars.get());
    Utf8Scratch scratch;
    size_t next_line = 0, at = 0;
    for (jsize i = 0; i < n; ++i) {
        const int32_t cue = cuemgr_add_cue(id, s.get()[i], e.get()[i]);
        if (cue < 0) return cue;
        for (jint k = 0; k < c.get()[i]; ++k) {
            const jint length = len.get()[next_line++];
            const char *line = nullptr;  // a null line stays the C null pointer
            if (length >= 0) {
                line = scratch.convert(units + at, static_cast<size_t>(length));
                at += static_cast<size_t>(length);
                if (line == nullptr) {
                    throw_out_of_memory(env, "no memory for a UTF-8 text");
                    return -CUEMGR_NO_MEMORY;
                }
            }
            const int32_t status = cuemgr_add_cue_line(id, cue, line);
            if (status != CUEMGR_OK) return -status;
        }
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
