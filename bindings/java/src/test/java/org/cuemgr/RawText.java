package org.cuemgr;

/** Puts raw bytes into the library through the C API, bypassing the binding's encoder. */
final class RawText {
    static {
        System.loadLibrary("cuemgr_jni_test");
    }

    private RawText() {}

    /** cuemgr_add_cue_line with the bytes as they are (a NUL is added at the end). */
    static native int addCueLine(int id, int cue, byte[] bytes);

    /** cuemgr_set_encoding with the bytes as they are (a NUL is added at the end). */
    static native int setEncoding(int id, byte[] bytes);

    static byte[] bytes(int... values) {
        byte[] out = new byte[values.length];
        for (int i = 0; i < values.length; i++) out[i] = (byte) values[i];
        return out;
    }
}
