// Test-only natives for org.cuemgr.RawText: hand raw bytes to the C API, the way a native
// subtitle parser in the same application could, so that the tests can put bytes that are not
// valid UTF-8 into the library and read them back through the binding.
#include <jni.h>

#include <cuemgr/cuemgr.h>

#include <cstdlib>

namespace {

// The array's bytes with a NUL added, in a buffer of exactly that size; null for a null array.
char *terminated_copy(JNIEnv *env, jbyteArray bytes) {
    if (bytes == nullptr) return nullptr;
    const jsize n = env->GetArrayLength(bytes);
    auto *text = static_cast<char *>(std::malloc(static_cast<size_t>(n) + 1));
    if (text == nullptr) std::abort();
    env->GetByteArrayRegion(bytes, 0, n, reinterpret_cast<jbyte *>(text));
    text[n] = '\0';
    return text;
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL Java_org_cuemgr_RawText_addCueLine(JNIEnv *env, jclass, jint id,
                                                                     jint cue, jbyteArray bytes) {
    char *text = terminated_copy(env, bytes);
    const jint status = cuemgr_add_cue_line(id, cue, text);
    std::free(text);
    return status;
}

extern "C" JNIEXPORT jint JNICALL Java_org_cuemgr_RawText_setEncoding(JNIEnv *env, jclass, jint id,
                                                                      jbyteArray bytes) {
    char *text = terminated_copy(env, bytes);
    const jint status = cuemgr_set_encoding(id, text);
    std::free(text);
    return status;
}
