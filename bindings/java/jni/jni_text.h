// Java strings in and out of the library, through the conversions of utf_convert.h.
#pragma once
#include <jni.h>

namespace cuemgr_jni {

// Throws java.lang.OutOfMemoryError with the given message unless an exception is pending.
void throw_out_of_memory(JNIEnv *env, const char *what) noexcept;

// A Java string as NUL-terminated UTF-8, owned for the life of this object. A null string
// gives a null pointer. When the conversion fails (no memory), ok() is false and an
// OutOfMemoryError is pending. A U+0000 in the string ends the C text there.
class JavaUtf8 {
public:
    JavaUtf8(JNIEnv *env, jstring text) noexcept;
    ~JavaUtf8();
    JavaUtf8(const JavaUtf8 &) = delete;
    JavaUtf8 &operator=(const JavaUtf8 &) = delete;

    bool ok() const noexcept { return ok_; }
    const char *get() const noexcept { return text_; }
    // Hands the buffer (allocated with malloc) to the caller, who then frees it.
    char *release() noexcept;

private:
    char *text_ = nullptr;
    bool ok_ = true;
};

// A new local reference to a Java string holding the UTF-8 text, or null for a null text.
// Returns null with an exception pending when the string cannot be made.
jstring to_java(JNIEnv *env, const char *text) noexcept;

}  // namespace cuemgr_jni
