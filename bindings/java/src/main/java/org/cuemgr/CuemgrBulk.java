package org.cuemgr;

/**
 * The native side of the bulk calls of {@link Cuemgr}, which have no C function of their own
 * and so live apart from the one-per-function natives. Called only by Cuemgr, under its lock,
 * with arguments it has checked.
 */
final class CuemgrBulk {
    private CuemgrBulk() {}

    static native int[] activeCueList(int id, int tMs);

    static native String[] cueLines(int id, int cue);

    /**
     * The lines come as their characters one after another in {@code text}, with each line's
     * length in {@code lengths} (-1 for a null line).
     */
    static native int addCues(int id, int[] startsMs, int[] endsMs, int[] lineCounts, char[] text,
                              int[] lengths);
}
