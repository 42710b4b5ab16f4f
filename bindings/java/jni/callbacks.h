// The three Java callbacks behind the library's function pointers, and the scope that each
// native method opens while library code may call back into Java.
#pragma once
#include <jni.h>

#include <cstddef>

namespace cuemgr_jni {

// Open while one native method runs library code that may call a Java callback. It gives the
// callbacks their JNIEnv, keeps their answers alive until the library is done with them, and
// holds the first exception a callback threw, which it rethrows to the Java caller when the
// native method returns. Scopes nest: a download backend may call back into the library.
class CallScope {
public:
    explicit CallScope(JNIEnv *env) noexcept;
    ~CallScope();
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;

    // The innermost open scope of this thread, or null.
    static CallScope *current() noexcept;

    JNIEnv *env() const noexcept { return env_; }
    // True once a callback of this scope has thrown; later callbacks then answer at once
    // without entering Java, as Java code after a throw would not run either.
    bool failed() const noexcept { return failed_; }
    // Takes the pending exception, if any, off the thread and keeps the first one.
    void catch_pending() noexcept;
    // Converts a detector's answer and keeps it until the next one replaces it or the scope
    // ends; null when the conversion fails (with an exception pending).
    const char *keep_detector_answer(jstring answer) noexcept;
    // Converts a translator's answer and keeps it, with every other answer of this scope,
    // until the scope ends; null when the conversion fails (with an exception pending).
    const char *keep_translation(jstring answer) noexcept;

private:
    JNIEnv *env_;
    CallScope *outer_;
    jthrowable thrown_ = nullptr;  // global reference
    bool failed_ = false;
    char *detector_answer_ = nullptr;
    char **translations_ = nullptr;
    size_t translation_count_ = 0;
    size_t translation_capacity_ = 0;
};

// True while a Java detector runs on this thread. The library must not be asked to clean a
// line, detect, destroy or clear then, since the running detection walks what those free.
bool detector_running() noexcept;

// Looks up the callback interfaces' methods; false with an exception pending on failure.
bool init_callbacks(JNIEnv *env) noexcept;

// Register a Java callback (null unregisters), holding it by a global reference that the next
// registration replaces and releases.
void set_detector(JNIEnv *env, jobject detector) noexcept;
void set_translator(JNIEnv *env, jobject translator) noexcept;
void set_download_backend(JNIEnv *env, jobject backend) noexcept;

// Unregisters all three and releases their references.
void release_callbacks(JNIEnv *env) noexcept;

}  // namespace cuemgr_jni
