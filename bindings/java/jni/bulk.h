// The native methods of org.cuemgr.CuemgrBulk: the bulk calls of the binding, which cross into
// the library once for a whole active list, a cue's lines or a track's cues.
#pragma once
#include <jni.h>

namespace cuemgr_jni {

// Registers the methods and keeps a global reference to java.lang.String; false (with an
// exception pending) when that fails.
bool register_bulk(JNIEnv *env) noexcept;

// Drops the global reference taken by register_bulk.
void release_bulk(JNIEnv *env) noexcept;

}  // namespace cuemgr_jni
