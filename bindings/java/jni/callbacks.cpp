#include "callbacks.h"

#include <cuemgr/cuemgr.h>

#include <cstdint>
#include <cstdlib>

#include "jni_text.h"

namespace cuemgr_jni {

namespace {

thread_local CallScope *t_current = nullptr;
thread_local int t_detectors_running = 0;

jmethodID g_detect_method = nullptr;
jmethodID g_translate_method = nullptr;
jmethodID g_download_method = nullptr;

// The registered Java objects. Each is also the context pointer handed to the library, so a
// trampoline finds its object without a lookup.
jobject g_detector = nullptr;
jobject g_translator = nullptr;
jobject g_backend = nullptr;

// Local references made during one callback: the text, the answer and a caught exception. A
// frame per call keeps a detection of many lines at a constant count of local references.
constexpr jint kCallbackLocals = 4;

// Calls a Java callback of the form String f(String) with the library's text, in a local frame
// of its own, and hands a non-null answer to `keep`, which converts it and keeps it alive. A
// callback runs only inside a native method that opened a scope; should the library call one
// from anywhere else, or after a throw in this scope, it gets no answer without entering Java.
template <typename Keep>
const char *call_text_callback(jobject callback, jmethodID method, const char *text, Keep keep,
                               int *running = nullptr) noexcept {
    CallScope *scope = CallScope::current();
    if (scope == nullptr || scope->failed()) return nullptr;
    JNIEnv *env = scope->env();
    if (env->PushLocalFrame(kCallbackLocals) != 0) {
        scope->catch_pending();
        return nullptr;
    }
    const char *answer = nullptr;
    jstring jtext = to_java(env, text);
    if (!env->ExceptionCheck()) {
        if (running != nullptr) ++*running;
        auto result = static_cast<jstring>(env->CallObjectMethod(callback, method, jtext));
        if (running != nullptr) --*running;
        if (!env->ExceptionCheck() && result != nullptr) answer = keep(*scope, result);
    }
    scope->catch_pending();
    env->PopLocalFrame(nullptr);
    return answer;
}

const char *detect_trampoline(void *ctx, const char *text) noexcept {
    return call_text_callback(
        static_cast<jobject>(ctx), g_detect_method, text,
        [](CallScope &scope, jstring answer) { return scope.keep_detector_answer(answer); },
        &t_detectors_running);
}

const char *translate_trampoline(void *ctx, const char *english_name) noexcept {
    return call_text_callback(
        static_cast<jobject>(ctx), g_translate_method, english_name,
        [](CallScope &scope, jstring answer) { return scope.keep_translation(answer); });
}

jlong handle_of(void *p) noexcept { return static_cast<jlong>(reinterpret_cast<intptr_t>(p)); }

int32_t download_trampoline(void *ctx, void *first, void *second, void *third) noexcept {
    CallScope *scope = CallScope::current();
    if (scope == nullptr || scope->failed()) return CUEMGR_BAD_STATE;
    JNIEnv *env = scope->env();
    const jint result = env->CallIntMethod(static_cast<jobject>(ctx), g_download_method,
                                           handle_of(first), handle_of(second), handle_of(third));
    if (env->ExceptionCheck()) {
        scope->catch_pending();
        return CUEMGR_BAD_STATE;
    }
    return result;
}

// Makes a global reference for the new object (none for null), lets `install` hand it to the
// library, then releases the reference it replaces. The old object may be running right now
// (a detector that registers another); its Java frame holds it, and no trampoline touches its
// context after the Java method has returned.
template <typename Install>
void replace(JNIEnv *env, jobject &slot, jobject object, Install install) noexcept {
    jobject fresh = nullptr;
    if (object != nullptr) {
        fresh = env->NewGlobalRef(object);
        if (fresh == nullptr) {
            throw_out_of_memory(env, "no memory for a callback reference");
            return;
        }
    }
    install(fresh);
    if (slot != nullptr) env->DeleteGlobalRef(slot);
    slot = fresh;
}

jmethodID find_method(JNIEnv *env, const char *cls, const char *name, const char *sig) noexcept {
    jclass c = env->FindClass(cls);
    if (c == nullptr) return nullptr;
    jmethodID m = env->GetMethodID(c, name, sig);
    env->DeleteLocalRef(c);
    return m;
}

}  // namespace

CallScope::CallScope(JNIEnv *env) noexcept : env_(env), outer_(t_current) { t_current = this; }

CallScope::~CallScope() {
    t_current = outer_;
    std::free(detector_answer_);
    for (size_t i = 0; i < translation_count_; ++i) std::free(translations_[i]);
    std::free(translations_);
    if (thrown_ != nullptr) {
        auto local = static_cast<jthrowable>(env_->NewLocalRef(thrown_));
        env_->DeleteGlobalRef(thrown_);
        if (local != nullptr) env_->Throw(local);
    } else if (failed_) {
        throw_out_of_memory(env_, "no memory to keep a callback's exception");
    }
}

CallScope *CallScope::current() noexcept { return t_current; }

bool detector_running() noexcept { return t_detectors_running > 0; }

void CallScope::catch_pending() noexcept {
    jthrowable pending = env_->ExceptionOccurred();
    if (pending == nullptr) return;
    env_->ExceptionClear();
    const bool first = !failed_;
    failed_ = true;
    if (first) {
        thrown_ = static_cast<jthrowable>(env_->NewGlobalRef(pending));
        if (thrown_ == nullptr) env_->ExceptionClear();
    }
    env_->DeleteLocalRef(pending);
}

const char *CallScope::keep_detector_answer(jstring answer) noexcept {
    JavaUtf8 text(env_, answer);
    if (!text.ok()) return nullptr;
    std::free(detector_answer_);
    detector_answer_ = text.release();
    return detector_answer_;
}

const char *CallScope::keep_translation(jstring answer) noexcept {
    JavaUtf8 text(env_, answer);
    if (!text.ok()) return nullptr;
    if (translation_count_ == translation_capacity_) {
        const size_t capacity = translation_capacity_ == 0 ? 2 : translation_capacity_ * 2;
        void *grown = std::realloc(translations_, capacity * sizeof(char *));
        if (grown == nullptr) {
            throw_out_of_memory(env_, "no memory to keep a translation");
            return nullptr;
        }
        translations_ = static_cast<char **>(grown);
        translation_capacity_ = capacity;
    }
    translations_[translation_count_] = text.release();
    return translations_[translation_count_++];
}

bool init_callbacks(JNIEnv *env) noexcept {
    g_detect_method = find_method(env, "org/cuemgr/Detector", "detect",
                                  "(Ljava/lang/String;)Ljava/lang/String;");
    if (g_detect_method == nullptr) return false;
    g_translate_method = find_method(env, "org/cuemgr/Translator", "translate",
                                     "(Ljava/lang/String;)Ljava/lang/String;");
    if (g_translate_method == nullptr) return false;
    g_download_method = find_method(env, "org/cuemgr/DownloadBackend", "download", "(JJJ)I");
    return g_download_method != nullptr;
}

void set_detector(JNIEnv *env, jobject detector) noexcept {
    replace(env, g_detector, detector, [](jobject ref) {
        cuemgr_set_detector(ref != nullptr ? detect_trampoline : nullptr, ref);
    });
}

void set_translator(JNIEnv *env, jobject translator) noexcept {
    replace(env, g_translator, translator, [](jobject ref) {
        cuemgr_set_translator(ref != nullptr ? translate_trampoline : nullptr, ref);
    });
}

void set_download_backend(JNIEnv *env, jobject backend) noexcept {
    replace(env, g_backend, backend, [](jobject ref) {
        cuemgr_set_download_fn(ref != nullptr ? download_trampoline : nullptr, ref);
    });
}

void release_callbacks(JNIEnv *env) noexcept {
    set_detector(env, nullptr);
    set_translator(env, nullptr);
    set_download_backend(env, nullptr);
}

}  // namespace cuemgr_jni
