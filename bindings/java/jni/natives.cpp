// The native methods of org.cuemgr.Cuemgr, one per exported function, registered by
// JNI_OnLoad. Each converts its texts, calls the library and converts the result; the three
// that can run a Java callback open a CallScope around the library call.
#include <jni.h>

#include <cuemgr/cuemgr.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include "bulk.h"
#include "callbacks.h"
#include "jni_text.h"

using cuemgr_jni::CallScope;
using cuemgr_jni::JavaUtf8;
using cuemgr_jni::to_java;

namespace {

// Throws IllegalStateException and returns true when a detector is running, for the four
// calls that a detector must not make; the library is not called then.
bool refused_inside_detector(JNIEnv *env, const char *method) noexcept {
    // The count behind this is thread-local and raised only around the Java detect call, so the
    // answer concerns this thread alone.
    if (!cuemgr_jni::detector_running()) return false;
    jclass cls = env->FindClass("java/lang/IllegalStateException");
    // When the class cannot be found, FindClass leaves its own exception pending, so the call is
    // still refused and Java still sees a throw.
    if (cls != nullptr) {
        // The fixed words take 42 characters and the longest name passed, detectLanguages, 15, so
        // 58 bytes with the terminator; snprintf would cut a longer name short, not overrun the
        // buffer.
        char message[96];
        std::snprintf(message, sizeof message, "Cuemgr.%s must not be called from a detector", method);
        // ThrowNew only marks the exception as pending and native code runs on, so the callers
        // must return at once. DeleteLocalRef is among the few JNI calls allowed in that state.
        env->ThrowNew(cls, message);
        env->DeleteLocalRef(cls);
    }
    return true;
}

// The inverse of handle_of in callbacks.cpp. A pointer that went to Java as a long comes back
// unchanged, and going through intptr_t drops only the sign extension where pointers are 32 bits
// wide.
void *pointer_of(jlong handle) noexcept {
    return reinterpret_cast<void *>(static_cast<intptr_t>(handle));
}

// ---------------------------------------------------------------- tracks and the message buffer

jint create(JNIEnv *env, jclass, jstring parent, jint index, jint delay_ms, jint bracketed,
            jint extra_flag, jstring extension) {
    // Both buffers belong to these locals and are freed when the method returns, after the library
    // call. A null string stays a null pointer.
    JavaUtf8 p(env, parent);
    JavaUtf8 e(env, extension);
    // The result is otherwise a track id, so the error code is negated to keep it apart from one.
    // The calls that return a plain status give the same code unnegated.
    if (!p.ok() || !e.ok()) return -CUEMGR_NO_MEMORY;
    return cuemgr_create(p.get(), index, delay_ms, bracketed, extra_flag, e.get());
}

jint destroy(JNIEnv *env, jclass, jint id) {
    // The exception is already pending here, so Java sees the throw and the returned status only
    // fills the native signature.
    if (refused_inside_detector(env, "destroy")) return CUEMGR_BAD_STATE;
    return cuemgr_destroy(id);
}
void clear(JNIEnv *env, jclass) {
    // With no status to return, the pending exception is the caller's only sign that nothing was
    // cleared.
    if (refused_inside_detector(env, "clear")) return;
    cuemgr_clear();
}
// As in the other text getters, Java receives a new string made from the library's text, so it
// holds no pointer into library memory; a null text arrives as a Java null.
jstring file_hash(JNIEnv *env, jclass, jint id) { return to_java(env, cuemgr_file_hash(id)); }
jint index(JNIEnv *, jclass, jint id) { return cuemgr_index(id); }
jstring parent_file_hash(JNIEnv *env, jclass, jint id) {
    return to_java(env, cuemgr_parent_file_hash(id));
}
jint set_talvero_server_file(JNIEnv *, jclass, jint id, jint server_file) {
    return cuemgr_set_talvero_server_file(id, server_file);
}
jint set_encoding(JNIEnv *env, jclass, jint id, jstring encoding) {
    JavaUtf8 e(env, encoding);
    if (!e.ok()) return CUEMGR_NO_MEMORY;
    // The converted name lives only for this call; e frees it on return.
    return cuemgr_set_encoding(id, e.get());
}
jstring encoding(JNIEnv *env, jclass, jint id) { return to_java(env, cuemgr_encoding(id)); }
jstring last_error(JNIEnv *env, jclass) { return to_java(env, cuemgr_last_error()); }

// ---------------------------------------------------------------- cues and finalisation

jint add_cue(JNIEnv *, jclass, jint id, jint start_ms, jint end_ms) {
    return cuemgr_add_cue(id, start_ms, end_ms);
}
jint reserve_cues(JNIEnv *, jclass, jint id, jint count) { return cuemgr_reserve_cues(id, count); }
jint add_cue_line(JNIEnv *env, jclass, jint id, jint cue, jstring text) {
    JavaUtf8 t(env, text);
    if (!t.ok()) return CUEMGR_NO_MEMORY;
    // An embedded U+0000 shortens the line: the Java string "ab", U+0000, "cd" is added as "ab".
    return cuemgr_add_cue_line(id, cue, t.get());
}
// Java knows this method as finalize with an int argument, which overloads Object.finalize() and
// does not override it, so the garbage collector does not call it.
jint finalize_track(JNIEnv *, jclass, jint id) { return cuemgr_finalize(id); }

// ---------------------------------------------------------------- lookup and timing

jint cue_at(JNIEnv *, jclass, jint id, jint t_ms) { return cuemgr_cue_at(id, t_ms); }
jint cue_at_linear(JNIEnv *, jclass, jint id, jint t_ms) { return cuemgr_cue_at_linear(id, t_ms); }
jint active_cues(JNIEnv *, jclass, jint id, jint t_ms) { return cuemgr_active_cues(id, t_ms); }
jint active_count(JNIEnv *, jclass) { return cuemgr_active_count(); }
jint active_index(JNIEnv *, jclass, jint i) { return cuemgr_active_index(i); }
jint cue_start_ms(JNIEnv *, jclass, jint id, jint cue) { return cuemgr_cue_start_ms(id, cue); }
jint cue_end_ms(JNIEnv *, jclass, jint id, jint cue) { return cuemgr_cue_end_ms(id, cue); }
jint cue_line_count(JNIEnv *, jclass, jint id, jint cue) { return cuemgr_cue_line_count(id, cue); }
jstring cue_line(JNIEnv *env, jclass, jint id, jint cue, jint line) {
    return to_java(env, cuemgr_cue_line(id, cue, line));
}
jint cue_char_score(JNIEnv *, jclass, jint id, jint cue) { return cuemgr_cue_char_score(id, cue); }
jint cue_set_consumed(JNIEnv *, jclass, jint id, jint cue, jint flag) {
    return cuemgr_cue_set_consumed(id, cue, flag);
}
jint cue_consumed(JNIEnv *, jclass, jint id, jint cue) { return cuemgr_cue_consumed(id, cue); }
jint set_delay_ms(JNIEnv *, jclass, jint id, jint delay_ms) { return cuemgr_set_delay_ms(id, delay_ms); }
jint delay_ms(JNIEnv *, jclass, jint id) { return cuemgr_delay_ms(id); }
jint effective_ms(JNIEnv *, jclass, jint id, jint ms1, jint ms2, jint ms3, jint ms4) {
    return cuemgr_effective_ms(id, ms1, ms2, ms3, ms4);
}

// ---------------------------------------------------------------- playback helpers

jlong next_change_ms(JNIEnv *, jclass, jint id, jint t_ms) { return cuemgr_next_change_ms(id, t_ms); }

// A null or empty count array stands for the C null pointer; a room larger than out is refused
// before the library is called, as the library would write past the array.
jint active_cues_into(JNIEnv *env, jclass, jint id, jint t_ms, jintArray out, jintArray count) {
    // The null test must come first, since GetArrayLength may not be given a null array.
    if (count == nullptr || env->GetArrayLength(count) < 1) return CUEMGR_BAD_STATE;
    jint room = 0;
    // The first element of count works both ways: it brings in the room in out and takes back the
    // number the library reports.
    env->GetIntArrayRegion(count, 0, 1, &room);
    // A null out goes only with a room of 0. With an out of 10 elements, a room of 12 is refused
    // and count keeps its 12, while a room of 10 passes.
    if (room < 0 || (out == nullptr && room > 0) ||
        (out != nullptr && room > env->GetArrayLength(out)))
        return CUEMGR_BAD_STATE;
    // No more than the 256 entries of the list can be written.
    int32_t entries[CUEMGR_MAX_ACTIVE];
    // The room told to the library is also capped by the local buffer: 300 becomes 256, and 10
    // stays 10.
    int32_t n = room < CUEMGR_MAX_ACTIVE ? room : CUEMGR_MAX_ACTIVE;
    // The library writes into the stack buffer and not into the Java array, so no array has to be
    // pinned during the call. A room of 0 is passed on as a null pointer.
    const int32_t status = cuemgr_active_cues_into(id, t_ms, n > 0 ? entries : nullptr, &n);
    if (n > 0) env->SetIntArrayRegion(out, 0, n, reinterpret_cast<const jint *>(entries));
    const jint written = n;
    // The count goes back whatever the status is, so a caller must look at the status before using
    // it. If the library leaves n alone, this stores the capped room.
    env->SetIntArrayRegion(count, 0, 1, &written);
    return status;
}

// ---------------------------------------------------------------- stable hash

// An empty or null array stands for the C function's null out pointer.
jint stable_hash_utf8(JNIEnv *env, jclass, jstring text, jintArray out) {
    JavaUtf8 t(env, text);
    // The failed conversion has left an OutOfMemoryError pending, which is what the Java caller
    // sees in place of this status.
    if (!t.ok()) return CUEMGR_BAD_STATE;
    const bool has_out = out != nullptr && env->GetArrayLength(out) > 0;
    int32_t hash = 0;
    const int32_t status = cuemgr_stable_hash_utf8(t.get(), has_out ? &hash : nullptr);
    // Only the status is tested here, not has_out, so this relies on the library not answering
    // CUEMGR_OK for a null out pointer.
    if (status == CUEMGR_OK) {
        const jint value = hash;
        env->SetIntArrayRegion(out, 0, 1, &value);
    }
    return status;
}

// ---------------------------------------------------------------- line cleaning

jint clean_line(JNIEnv *env, jclass, jstring text) {
    // The refusal comes before the text is converted, so no JNI string call is made with the
    // exception pending and no buffer is allocated for nothing.
    if (refused_inside_detector(env, "cleanLine")) return CUEMGR_BAD_STATE;
    JavaUtf8 t(env, text);
    if (!t.ok()) return CUEMGR_NO_MEMORY;
    return cuemgr_clean_line(t.get());
}
jint clean_part_count(JNIEnv *, jclass) { return cuemgr_clean_part_count(); }
jstring clean_part(JNIEnv *env, jclass, jint i) { return to_java(env, cuemgr_clean_part(i)); }

// ---------------------------------------------------------------- language detection

void set_detector(JNIEnv *env, jclass, jobject detector) { cuemgr_jni::set_detector(env, detector); }
void set_bilingual_threshold(JNIEnv *, jclass, jdouble threshold) {
    cuemgr_set_bilingual_threshold(threshold);
}
jint detect_languages(JNIEnv *env, jclass, jint id) {
    // A detector that calls this gets the exception inside its own Java code. If it lets it
    // escape, the trampoline hands it to the scope of the outer detectLanguages, which throws it
    // again to that method's caller.
    if (refused_inside_detector(env, "detectLanguages")) return CUEMGR_BAD_STATE;
    // The scope must be open before the library runs, or the trampoline finds none and returns no
    // answer without entering Java. Its destructor runs after the result is computed, frees the
    // kept answers and rethrows the first exception a detector threw.
    CallScope scope(env);
    return cuemgr_detect_languages(id);
}
jstring language1(JNIEnv *env, jclass, jint id) { return to_java(env, cuemgr_language1(id)); }
jstring language2(JNIEnv *env, jclass, jint id) { return to_java(env, cuemgr_language2(id)); }
jint language1_lines(JNIEnv *, jclass, jint id) { return cuemgr_language1_lines(id); }
jint language2_lines(JNIEnv *, jclass, jint id) { return cuemgr_language2_lines(id); }
jdouble confidence(JNIEnv *, jclass, jint id) { return cuemgr_confidence(id); }
jint is_bilingual(JNIEnv *, jclass, jint id) { return cuemgr_is_bilingual(id); }

// ---------------------------------------------------------------- display names

void set_translator(JNIEnv *env, jclass, jobject translator) {
    // The qualifier selects the two-argument function of callbacks.cpp, as the bare name means
    // this native method. That function takes a global reference, so the translator outlives the
    // local reference passed in here; null unregisters it.
    cuemgr_jni::set_translator(env, translator);
}
jstring display_name(JNIEnv *env, jclass, jint id) {
    CallScope scope(env);
    // The Java string is made before the scope closes, while the translations it keeps are still
    // allocated. If the translator threw, the scope has already taken the exception off the
    // thread, so making the string is allowed; the destructor then rethrows and Java never sees
    // the result.
    return to_java(env, cuemgr_display_name(id));
}

// ---------------------------------------------------------------- collection, selection, warnings

jint collection_add(JNIEnv *, jclass, jint id) { return cuemgr_collection_add(id); }
jint collection_remove(JNIEnv *, jclass, jint id) { return cuemgr_collection_remove(id); }
jint collection_count(JNIEnv *, jclass) { return cuemgr_collection_count(); }
jint collection_at(JNIEnv *, jclass, jint i) { return cuemgr_collection_at(i); }
jint set_primary(JNIEnv *, jclass, jint id) { return cuemgr_set_primary(id); }
jint set_secondary(JNIEnv *, jclass, jint id) { return cuemgr_set_secondary(id); }
jint primary(JNIEnv *, jclass) { return cuemgr_primary(); }
jint secondary(JNIEnv *, jclass) { return cuemgr_secondary(); }
void close_tracks(JNIEnv *, jclass) { cuemgr_close_tracks(); }
jint warning_count(JNIEnv *, jclass) { return cuemgr_warning_count(); }
jstring warning(JNIEnv *env, jclass, jint i) { return to_java(env, cuemgr_warning(i)); }

// ---------------------------------------------------------------- JSON summary and encoding names

jstring result_json(JNIEnv *env, jclass) { return to_java(env, cuemgr_result_json()); }
jint codepage_count(JNIEnv *, jclass) { return cuemgr_codepage_count(); }
jstring codepage(JNIEnv *env, jclass, jint i) { return to_java(env, cuemgr_codepage(i)); }

// ---------------------------------------------------------------- download pass-through

void set_download_fn(JNIEnv *env, jclass, jobject backend) {
    cuemgr_jni::set_download_backend(env, backend);
}
jint download(JNIEnv *env, jclass, jlong first, jlong second, jlong third) {
    // The backend may itself call a method that opens a scope, such as detectLanguages. That inner
    // scope becomes current and puts this one back when it closes, so each exception reaches the
    // Java code that made the matching call.
    CallScope scope(env);
    // The three handles are opaque here: they become pointers, pass through the library and reach
    // the Java backend as longs again, without being dereferenced in the binding.
    return cuemgr_download(pointer_of(first), pointer_of(second), pointer_of(third));
}

// ---------------------------------------------------------------- alignment to a reference track

jint align(JNIEnv *, jclass, jint id, jint ref_id, jint options, jint range_ms) {
    return cuemgr_align(id, ref_id, options, range_ms);
}
// Each array is copied once into native memory before the library call, which reads the copies;
// a null array stands for the C null pointer, and arrays of different lengths are passed as
// the count -1, which the library refuses as "bad count".
jint align_spans(JNIEnv *env, jclass, jint id, jintArray starts, jintArray ends, jint options, jint range_ms) {
    // A null array counts as length 0 here, because GetArrayLength may not be called on it; the
    // pointer tests below keep null apart from empty.
    const jsize ns = starts != nullptr ? env->GetArrayLength(starts) : 0;
    const jsize ne = ends != nullptr ? env->GetArrayLength(ends) : 0;
    if (starts != nullptr && ends != nullptr && ns != ne)
        return cuemgr_align_spans(id, -1, nullptr, nullptr, options, range_ms);
    // The count comes from whichever array is present. With null starts and four ends, n is 4 and
    // the library gets a null starts pointer beside four copied ends; with both null, n is 0.
    const jsize n = starts != nullptr ? ns : ne;
    // The nothrow form matters because a C++ exception must not unwind into the JVM. An empty
    // array allocates nothing and so also reaches the library as a null pointer, with the count 0.
    std::unique_ptr<jint[]> s(starts != nullptr && n > 0 ? new (std::nothrow) jint[n] : nullptr);
    std::unique_ptr<jint[]> e(ends != nullptr && n > 0 ? new (std::nothrow) jint[n] : nullptr);
    // An empty pointer means failure only where a copy was wanted. No Java exception is pending in
    // this case, so the caller really does receive this status.
    if ((starts != nullptr && n > 0 && !s) || (ends != nullptr && n > 0 && !e)) return CUEMGR_NO_MEMORY;
    // The length of a Java array is fixed, so copying n elements stays within bounds, and writes
    // by other Java threads after the copy do not reach the library.
    if (s) env->GetIntArrayRegion(starts, 0, n, s.get());
    if (e) env->GetIntArrayRegion(ends, 0, n, e.get());
    // The casts below reread the copies as int32_t, which needs equal sizes; jint may be a
    // different type of the same width, such as long on Windows.
    static_assert(sizeof(jint) == sizeof(int32_t), "jint is an int32_t");
    return cuemgr_align_spans(id, n, reinterpret_cast<const int32_t *>(s.get()), reinterpret_cast<const int32_t *>(e.get()),
                              options, range_ms);
}
// None of the alignment calls from here to apply_alignment opens a CallScope, so one that came to
// run a Java callback would need one, as detect_languages does.
jint align_delay_ms(JNIEnv *, jclass, jint id) { return cuemgr_align_delay_ms(id); }
jdouble align_rate(JNIEnv *, jclass, jint id) { return cuemgr_align_rate(id); }
jint align_segment_count(JNIEnv *, jclass, jint id) { return cuemgr_align_segment_count(id); }
jint align_segment_from_ms(JNIEnv *, jclass, jint id, jint i) { return cuemgr_align_segment_from_ms(id, i); }
jint align_segment_delay_ms(JNIEnv *, jclass, jint id, jint i) { return cuemgr_align_segment_delay_ms(id, i); }
jdouble align_score_before(JNIEnv *, jclass, jint id) { return cuemgr_align_score_before(id); }
jdouble align_score_after(JNIEnv *, jclass, jint id) { return cuemgr_align_score_after(id); }
jint align_matched(JNIEnv *, jclass, jint id) { return cuemgr_align_matched(id); }
jdouble align_confidence(JNIEnv *, jclass, jint id) { return cuemgr_align_confidence(id); }
jint align_reason(JNIEnv *, jclass, jint id) { return cuemgr_align_reason(id); }
jint align_doubt_count(JNIEnv *, jclass, jint id) { return cuemgr_align_doubt_count(id); }
jint align_doubt_from_ms(JNIEnv *, jclass, jint id, jint i) { return cuemgr_align_doubt_from_ms(id, i); }
jint align_doubt_to_ms(JNIEnv *, jclass, jint id, jint i) { return cuemgr_align_doubt_to_ms(id, i); }
jint align_doubt_delay_ms(JNIEnv *, jclass, jint id, jint i) { return cuemgr_align_doubt_delay_ms(id, i); }
jint apply_alignment(JNIEnv *, jclass, jint id) { return cuemgr_apply_alignment(id); }

// The const_casts suit JNI headers that declare these fields as plain char pointers. Casting the
// function to void * hides its type, so the compiler cannot check it against sig: "(III)I" must be
// matched by hand to three jint parameters after the JNIEnv and jclass, and a jint result.
#define NATIVE(name, sig, fn) {const_cast<char *>(name), const_cast<char *>(sig), reinterpret_cast<void *>(fn)}
// Adjacent literals join, so "(" STR "[I)I" becomes "(Ljava/lang/String;[I)I", a string and an int
// array returning an int.
#define STR "Ljava/lang/String;"

// A new native method needs a row here. The functions take a jclass, so the Java methods must be
// static, and a name or signature that the Java class lacks makes RegisterNatives fail and with it
// the loading of the library.
const JNINativeMethod kMethods[] = {
    NATIVE("create", "(" STR "IIII" STR ")I", create),
    NATIVE("destroy", "(I)I", destroy),
    NATIVE("clear", "()V", clear),
    NATIVE("fileHash", "(I)" STR, file_hash),
    NATIVE("index", "(I)I", index),
    NATIVE("parentFileHash", "(I)" STR, parent_file_hash),
    NATIVE("setTalveroServerFile", "(II)I", set_talvero_server_file),
    NATIVE("setEncoding", "(I" STR ")I", set_encoding),
    NATIVE("encoding", "(I)" STR, encoding),
    NATIVE("lastError", "()" STR, last_error),
    NATIVE("addCue", "(III)I", add_cue),
    NATIVE("addCueLine", "(II" STR ")I", add_cue_line),
    NATIVE("reserveCues", "(II)I", reserve_cues),
    NATIVE("finalize", "(I)I", finalize_track),
    NATIVE("cueAt", "(II)I", cue_at),
    NATIVE("cueAtLinear", "(II)I", cue_at_linear),
    NATIVE("activeCues", "(II)I", active_cues),
    NATIVE("activeCount", "()I", active_count),
    NATIVE("activeIndex", "(I)I", active_index),
    NATIVE("cueStartMs", "(II)I", cue_start_ms),
    NATIVE("cueEndMs", "(II)I", cue_end_ms),
    NATIVE("cueLineCount", "(II)I", cue_line_count),
    NATIVE("cueLine", "(III)" STR, cue_line),
    NATIVE("cueCharScore", "(II)I", cue_char_score),
    NATIVE("cueSetConsumed", "(III)I", cue_set_consumed),
    NATIVE("cueConsumed", "(II)I", cue_consumed),
    NATIVE("setDelayMs", "(II)I", set_delay_ms),
    NATIVE("delayMs", "(I)I", delay_ms),
    NATIVE("effectiveMs", "(IIIII)I", effective_ms),
    NATIVE("nextChangeMs", "(II)J", next_change_ms),
    NATIVE("activeCuesInto", "(II[I[I)I", active_cues_into),
    NATIVE("stableHashUtf8", "(" STR "[I)I", stable_hash_utf8),
    NATIVE("cleanLine", "(" STR ")I", clean_line),
    NATIVE("cleanPartCount", "()I", clean_part_count),
    NATIVE("cleanPart", "(I)" STR, clean_part),
    NATIVE("setDetector", "(Lorg/cuemgr/Detector;)V", set_detector),
    NATIVE("setBilingualThreshold", "(D)V", set_bilingual_threshold),
    NATIVE("detectLanguages", "(I)I", detect_languages),
    NATIVE("language1", "(I)" STR, language1),
    NATIVE("language2", "(I)" STR, language2),
    NATIVE("language1Lines", "(I)I", language1_lines),
    NATIVE("language2Lines", "(I)I", language2_lines),
    NATIVE("confidence", "(I)D", confidence),
    NATIVE("isBilingual", "(I)I", is_bilingual),
    NATIVE("setTranslator", "(Lorg/cuemgr/Translator;)V", set_translator),
    NATIVE("displayName", "(I)" STR, display_name),
    NATIVE("collectionAdd", "(I)I", collection_add),
    NATIVE("collectionRemove", "(I)I", collection_remove),
    NATIVE("collectionCount", "()I", collection_count),
    NATIVE("collectionAt", "(I)I", collection_at),
    NATIVE("setPrimary", "(I)I", set_primary),
    NATIVE("setSecondary", "(I)I", set_secondary),
    NATIVE("primary", "()I", primary),
    NATIVE("secondary", "()I", secondary),
    NATIVE("closeTracks", "()V", close_tracks),
    NATIVE("warningCount", "()I", warning_count),
    NATIVE("warning", "(I)" STR, warning),
    NATIVE("resultJson", "()" STR, result_json),
    NATIVE("codepageCount", "()I", codepage_count),
    NATIVE("codepage", "(I)" STR, codepage),
    NATIVE("setDownloadFn", "(Lorg/cuemgr/DownloadBackend;)V", set_download_fn),
    NATIVE("download", "(JJJ)I", download),
    NATIVE("align", "(IIII)I", align),
    NATIVE("alignSpans", "(I[I[III)I", align_spans),
    NATIVE("alignDelayMs", "(I)I", align_delay_ms),
    NATIVE("alignRate", "(I)D", align_rate),
    NATIVE("alignSegmentCount", "(I)I", align_segment_count),
    NATIVE("alignSegmentFromMs", "(II)I", align_segment_from_ms),
    NATIVE("alignSegmentDelayMs", "(II)I", align_segment_delay_ms),
    NATIVE("alignScoreBefore", "(I)D", align_score_before),
    NATIVE("alignScoreAfter", "(I)D", align_score_after),
    NATIVE("alignMatched", "(I)I", align_matched),
    NATIVE("alignConfidence", "(I)D", align_confidence),
    NATIVE("alignReason", "(I)I", align_reason),
    NATIVE("alignDoubtCount", "(I)I", align_doubt_count),
    NATIVE("alignDoubtFromMs", "(II)I", align_doubt_from_ms),
    NATIVE("alignDoubtToMs", "(II)I", align_doubt_to_ms),
    NATIVE("alignDoubtDelayMs", "(II)I", align_doubt_delay_ms),
    NATIVE("applyAlignment", "(I)I", apply_alignment),
};

#undef STR
#undef NATIVE

}  // namespace

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM *vm, void *) {
    JNIEnv *env = nullptr;
    // The thread that loads the library is already attached to the JVM, so its JNIEnv is only
    // fetched and needs no attaching or detaching.
    if (vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
    // During JNI_OnLoad, FindClass searches with the class loader of the class that loads the
    // library, so the binding's own classes are looked up now and not later from a callback.
    jclass cls = env->FindClass("org/cuemgr/Cuemgr");
    if (cls == nullptr) return JNI_ERR;
    const jint count = static_cast<jint>(sizeof kMethods / sizeof kMethods[0]);
    const jint registered = env->RegisterNatives(cls, kMethods, count);
    // The reference is dropped before the result is tested, so the failure path releases it too;
    // this call is allowed even when RegisterNatives has left an exception pending.
    env->DeleteLocalRef(cls);
    // The steps stop at the first failure, so no further class or method lookup runs with an
    // exception pending. Returning JNI_ERR makes the JVM reject the library.
    if (registered != 0 || !cuemgr_jni::register_bulk(env) || !cuemgr_jni::init_callbacks(env))
        return JNI_ERR;
    return JNI_VERSION_1_6;
}

extern "C" JNIEXPORT void JNICALL JNI_OnUnload(JavaVM *vm, void *) {
    JNIEnv *env = nullptr;
    // Without a JNIEnv the global references cannot be deleted, so nothing is attempted.
    if (vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_6) != JNI_OK) return;
    // This takes the trampolines out of the library before their code is unloaded, then releases
    // the Java objects. The cached method IDs are not references and need no release.
    cuemgr_jni::release_callbacks(env);
}
