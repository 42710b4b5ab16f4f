// The bulk calls: one JNI crossing for a whole active list, all lines of a cue (two for a cue
// of more than eight lines), or all cues of a track with their lines. Texts follow the same
// rules as the one-at-a-time calls (the conversions of utf_convert.h).
#include "bulk.h"

#include <cuemgr/cuemgr.h>

#include <cstdint>

#include "jni_text.h"

namespace cuemgr_jni {
namespace {

// The elements of a primitive array read in place (no JNI call may be made while any is held),
// released without copying back.
class Critical {
public:
    Critical(JNIEnv *env, jarray array) noexcept
        : env_(env), array_(array), data_(env->GetPrimitiveArrayCritical(array, nullptr)) {}
    ~Critical() {
        if (data_ != nullptr) env_->ReleasePrimitiveArrayCritical(array_, data_, JNI_ABORT);
    }
    Critical(const Critical &) = delete;
    Critical &operator=(const Critical &) = delete;
    template <class T>
    const T *get() const noexcept { return static_cast<const T *>(data_); }

private:
    JNIEnv *env_;
    jarray array_;
    void *data_;
};

// The active list into an array the Java side made (and keeps), which is at least
// CUEMGR_MAX_ACTIVE long: making a Java array here would cost more than the copy the Java side
// takes of it. Returns the count, or -1 for no such track or one that is not finalised.
jint active_cues_into(JNIEnv *env, jclass, jint id, jint t_ms, jintArray out) {
    int32_t entries[CUEMGR_MAX_ACTIVE];
    int32_t n = CUEMGR_MAX_ACTIVE;
    if (cuemgr_active_cues_into(id, t_ms, entries, &n) != CUEMGR_OK) return -1;
    if (n > 0) env->SetIntArrayRegion(out, 0, n, reinterpret_cast<const jint *>(entries));
    return n;
}

// The cue's first out.length lines into out, which the Java side made; returns the cue's
// line count (0 for no such track or cue), which may be more than it stored.
jint cue_lines_into(JNIEnv *env, jclass, jint id, jint cue, jobjectArray out) {
    const int32_t n = cuemgr_cue_line_count(id, cue);
    const jsize room = env->GetArrayLength(out);
    for (int32_t i = 0; i < n && i < room; ++i) {
        jstring line = to_java(env, cuemgr_cue_line(id, cue, i));
        if (env->ExceptionCheck()) return 0;
        env->SetObjectArrayElement(out, i, line);
        env->DeleteLocalRef(line);
    }
    return n;
}

// The line counts, the lines' characters and their lengths come in arrays the Java side made
// and owns, the counts copied from the caller's and checked there, so no other thread changes
// them; the times are the caller's own arrays, of which the library reads each value once.
// Array lengths cannot change, so the ones the library relies on are checked here once more.
// The arrays are read in place and the library takes the lines as UTF-16, with the binding's
// own rules (an unpaired surrogate becomes U+FFFD, a U+0000 ends a line), in one call.
jint add_cues(JNIEnv *env, jclass, jint id, jintArray starts, jintArray ends, jintArray counts,
              jcharArray text, jintArray lengths) {
    const jsize n = env->GetArrayLength(starts);
    if (env->GetArrayLength(ends) < n || env->GetArrayLength(counts) < n) return -CUEMGR_BAD_STATE;
    static_assert(sizeof(jchar) == sizeof(uint16_t), "jchar is one UTF-16 unit");
    static_assert(sizeof(jint) == sizeof(int32_t), "jint is an int32_t");
    int32_t first = 0;
    {
        const Critical s(env, starts), e(env, ends), c(env, counts), len(env, lengths), units(env, text);
        if (s.get<jint>() == nullptr || e.get<jint>() == nullptr || c.get<jint>() == nullptr ||
            len.get<jint>() == nullptr || units.get<jchar>() == nullptr)
            return -CUEMGR_NO_MEMORY;  // the JVM has thrown OutOfMemoryError
        first = cuemgr_add_cues_utf16(id, n, s.get<jint>(), e.get<jint>(), c.get<jint>(),
                                      units.get<uint16_t>(), len.get<jint>());
    }
    return first < 0 ? first : n;
}

#define NATIVE(name, sig, fn) {const_cast<char *>(name), const_cast<char *>(sig), reinterpret_cast<void *>(fn)}

const JNINativeMethod kBulkMethods[] = {
    NATIVE("activeCuesInto", "(II[I)I", active_cues_into),
    NATIVE("cueLinesInto", "(II[Ljava/lang/String;)I", cue_lines_into),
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
    return registered == 0;
}

}  // namespace cuemgr_jni
