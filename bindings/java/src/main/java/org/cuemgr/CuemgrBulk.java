package org.cuemgr;

/**
 * The native side of the bulk calls of {@link Cuemgr}, which have no C function of their own
 * and so live apart from the one-per-function natives. Called only by Cuemgr, under its lock,
 * with arguments it has checked.
 */
final class CuemgrBulk {
    private CuemgrBulk() {}

    /** The active list into out (at least MAX_ACTIVE long); its count, or -1. */
    static native int activeCuesInto(int id, int tMs, int[] out);

    /** The cue's first out.length lines into out; the cue's line count. */
    static native int cueLinesInto(int id, int cue, String[] out);

    /**
     * The lines come as their characters one after another in {@code text}, with each line's
     * length in {@code lengths} (-1 for a null line).
     */
    static native int addCues(int id, int[] startsMs, int[] endsMs, int[] lineCounts, char[] text,
                              int[] lengths);
}
