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

// Buffers reused from one text to the next while a track's lines are converted, so that a line
// costs no allocation of its own once the buffers have grown to the longest line.
class Utf8Scratch {
public:
    Utf8Scratch() = default;
    Utf8Scratch(const Utf8Scratch &) = delete;
    Utf8Scratch &operator=(const Utf8Scratch &) = delete;
    ~Utf8Scratch() {
        std::free(units_);
        std::free(bytes_);
    }

    // The string as NUL-terminated UTF-8, valid until the next call; null for a null string.
    // Sets *ok to false, with an OutOfMemoryError pending, when the buffers cannot grow.
    const char *convert(JNIEnv *env, jstring text, bool *ok) noexcept {
        *ok = true;
        if (text == nullptr) return nullptr;
        const size_t n = static_cast<size_t>(env->GetStringLength(text));
        if (n > (SIZE_MAX - 1) / kUtf8PerUnit || !grow(n)) {
            *ok = false;
            throw_out_of_memory(env, "no memory for a UTF-8 text");
            return nullptr;
        }
        env->GetStringRegion(text, 0, static_cast<jsize>(n), reinterpret_cast<jchar *>(units_));
        const size_t len = utf8_from_utf16(units_, n, bytes_);
        bytes_[len] = '\0';
        return bytes_;
    }

private:
    bool grow(size_t n) noexcept {
        if (n > units_cap_) {
            void *more = std::realloc(units_, (n > 0 ? n : 1) * sizeof(uint16_t));
            if (more == nullptr) return false;
            units_ = static_cast<uint16_t *>(more);
            units_cap_ = n;
        }
        const size_t need = n * kUtf8PerUnit + 1;
        if (need > bytes_cap_) {
            void *more = std::realloc(bytes_, need);
            if (more == nullptr) return false;
            bytes_ = static_cast<char *>(more);
            bytes_cap_ = need;
        }
        return true;
    }

    uint16_t *units_ = nullptr;
    size_t units_cap_ = 0;
    char *bytes_ = nullptr;
    size_t bytes_cap_ = 0;
};

// The elements of an int array, released without copying back.
class IntElements {
public:
    IntElements(JNIEnv *env, jintArray array) noexcept
        : env_(env), array_(array), data_(env->GetIntArrayElements(array, nullptr)) {}
    ~IntElements() {
        if (data_ != nullptr) env_->ReleaseIntArrayElements(array_, data_, JNI_ABORT);
    }
    IntElements(const IntElements &) = delete;
    IntElements &operator=(const IntElements &) = delete;
    const jint *get() const noexcept { return data_; }

private:
    JNIEnv *env_;
    jintArray array_;
    jint *data_;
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

// The arrays' lengths and line counts were checked on the Java side.
jint add_cues(JNIEnv *env, jclass, jint id, jintArray starts, jintArray ends, jintArray counts,
              jobjectArray lines) {
    const jsize n = env->GetArrayLength(starts);
    IntElements s(env, starts), e(env, ends), c(env, counts);
    if (s.get() == nullptr || e.get() == nullptr || c.get() == nullptr) return -CUEMGR_NO_MEMORY;
    Utf8Scratch scratch;
    jsize next_line = 0;
    for (jsize i = 0; i < n; ++i) {
        const int32_t cue = cuemgr_add_cue(id, s.get()[i], e.get()[i]);
        if (cue < 0) return cue;
        for (jint k = 0; k < c.get()[i]; ++k) {
            jstring line = static_cast<jstring>(env->GetObjectArrayElement(lines, next_line++));
            bool ok = true;
            const char *text = scratch.convert(env, line, &ok);
            env->DeleteLocalRef(line);
            if (!ok) return -CUEMGR_NO_MEMORY;
            const int32_t status = cuemgr_add_cue_line(id, cue, text);
            if (status != CUEMGR_OK) return -status;
        }
    }
    return n;
}

#define NATIVE(name, sig, fn) {const_cast<char *>(name), const_cast<char *>(sig), reinterpret_cast<void *>(fn)}

const JNINativeMethod kBulkMethods[] = {
    NATIVE("activeCueList", "(II)[I", active_cue_list),
    NATIVE("cueLines", "(II)[Ljava/lang/String;", cue_lines),
    NATIVE("addCues", "(I[I[I[I[Ljava/lang/String;)I", add_cues),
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
