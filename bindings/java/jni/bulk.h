// The native methods of org.cuemgr.CuemgrBulk: the bulk calls of the binding, which cross into
// the library once for a whole active list, a cue's lines or a track's cues. The arrays they
// fill are made on the Java side.
#pragma once
#include <jni.h>

namespace cuemgr_jni {

// Registers the methods; false (with an exception pending) when that fails.
bool register_bulk(JNIEnv *env) noexcept;

}  // namespace cuemgr_jni
