/*
 * Copies text between Java strings and the library's UTF-8, in both directions. Going in, the
 * constructor sizes a malloc buffer for the worst case, borrows the UTF-16 units and encodes them;
 * the destructor frees the buffer unless release() has handed it over. Going out, to_java decodes
 * into UTF-16 units and makes a new Java string from them. A failure leaves a Java exception
 * pending, so callers test ok() or return at once.
 */
#include "jni_text.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "utf_convert.h"

namespace cuemgr_jni {

static_assert(sizeof(jchar) == sizeof(uint16_t), "jchar is one UTF-16 unit");

void throw_out_of_memory(JNIEnv *env, const char *what) noexcept {
    if (env->ExceptionCheck()) return;
    jclass oom = env->FindClass("java/lang/OutOfMemoryError");
    if (oom == nullptr) return;  // FindClass left its own error pending
    env->ThrowNew(oom, what);
    env->DeleteLocalRef(oom);
}

JavaUtf8::JavaUtf8(JNIEnv *env, jstring text) noexcept {
    if (text == nullptr) return;
    // A conversion just before this one may have failed; no JNI call is allowed then.
    if (env->ExceptionCheck()) {
        ok_ = false;
        return;
    }
    const jsize n = env->GetStringLength(text);
    const size_t units = static_cast<size_t>(n);
    // Tested by division, since units * kUtf8PerUnit + 1 could itself wrap around and lead to a
    // buffer that is too small.
    if (units > (SIZE_MAX - 1) / kUtf8PerUnit) {
        ok_ = false;
        throw_out_of_memory(env, "text too long for UTF-8");
        return;
    }
    text_ = static_cast<char *>(std::malloc(units * kUtf8PerUnit + 1));
    if (text_ == nullptr) {
        ok_ = false;
        throw_out_of_memory(env, "no memory for a UTF-8 text");
        return;
    }
    const jchar *chars = env->GetStringChars(text, nullptr);
    if (chars == nullptr) {  // the JVM has thrown OutOfMemoryError
        std::free(text_);
        text_ = nullptr;
        ok_ = false;
        return;
    }
    const size_t len = utf8_from_utf16(reinterpret_cast<const uint16_t *>(chars), units, text_);
    env->ReleaseStringChars(text, chars);
    text_[len] = '\0';
}

JavaUtf8::~JavaUtf8() { std::free(text_); }

char *JavaUtf8::release() noexcept {
    char *text = text_;
    text_ = nullptr;
    return text;
}

jstring to_java(JNIEnv *env, const char *text) noexcept {
    if (text == nullptr) return nullptr;
    const size_t bytes = std::strlen(text);
    if (bytes > static_cast<size_t>(INT32_MAX)) {
        throw_out_of_memory(env, "text too long for a Java string");
        return nullptr;
    }
    // Short texts, the usual case, are decoded on the stack.
    uint16_t small[256];
    uint16_t *units = small;
    // Units never outnumber bytes, so a text of 256 bytes still fits the array and one of 257 goes
    // to the heap.
    if (bytes > sizeof small / sizeof small[0]) {
        units = static_cast<uint16_t *>(std::malloc(bytes * sizeof(uint16_t)));
        if (units == nullptr) {
            throw_out_of_memory(env, "no memory for a Java string");
            return nullptr;
        }
    }
    const size_t n = utf16_from_utf8(text, bytes, units);
    jstring result = env->NewString(reinterpret_cast<const jchar *>(units), static_cast<jsize>(n));
    // NewString has copied the units, so the heap buffer can go even when result is null.
    if (units != small) std::free(units);
    return result;
}

}  // namespace cuemgr_jni
