package org.cuemgr;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.Test;

/** Aligning a track to a reference through the binding: the search, the getters, apply, errors. */
class AlignTest extends LibraryReset {
    // A dialogue track of 400 cues from a fixed sequence, moved by delayMs and scaled by num/den.
    private static int track(String parent, int num, int den, int delayMs) {
        return track(parent, num, den, delayMs, 12345);
    }

    // The same from another sequence: seed 12345 is the film above, others are other films.
    private static int track(String parent, int num, int den, int delayMs, long seed) {
        int id = Cuemgr.create(parent, 0, 0, 0, 0, null);
        long t = 20000, x = seed;
        for (int i = 0; i < 400; i++) {
            x = (x * 1103515245L + 12345L) & 0x7fffffffL;
            long duration = 1000 + x % 5000, gap = 200 + (x / 5000) % 3000;
            int start = (int) (t * num / den + delayMs), end = (int) ((t + duration) * num / den + delayMs);
            int cue = Cuemgr.addCue(id, start, end);
            Cuemgr.addCueLine(id, cue, "line " + i);
            t += duration + gap;
        }
        assertEquals(Cuemgr.OK, Cuemgr.finalize(id));
        return id;
    }

    @Test
    void offsetRateAndApply() {
        int ref = track("ref.mkv", 1, 1, 0);
        int late = track("late.srt", 1, 1, 1500);
        assertEquals(Cuemgr.OK, Cuemgr.align(late, ref, 0, 0), Cuemgr.lastError());
        assertEquals(1500, Cuemgr.alignDelayMs(late));
        assertEquals(1.0, Cuemgr.alignRate(late));
        assertEquals(1, Cuemgr.alignSegmentCount(late));
        assertEquals(20000, Cuemgr.alignSegmentFromMs(late, 0));
        assertEquals(1500, Cuemgr.alignSegmentDelayMs(late, 0));
        assertEquals(1.0, Cuemgr.alignScoreAfter(late));
        assertTrue(Cuemgr.alignScoreBefore(late) < 0.9);
        assertEquals(1, Cuemgr.alignMatched(late));
        assertTrue(Cuemgr.alignConfidence(late) > 0.9, "confidence " + Cuemgr.alignConfidence(late));

        // Another film: a result all the same, but no match.
        int other = track("other.srt", 1, 1, 0, 777);
        assertEquals(Cuemgr.OK, Cuemgr.align(other, ref, Cuemgr.ALIGN_RATE | Cuemgr.ALIGN_SEGMENTS, 0));
        assertEquals(1, Cuemgr.alignSegmentCount(other));
        assertEquals(0, Cuemgr.alignMatched(other));
        assertTrue(Cuemgr.alignConfidence(other) < 0.3, "confidence " + Cuemgr.alignConfidence(other));

        int fast = track("pal.srt", 23976, 25000, -800);
        assertEquals(Cuemgr.OK, Cuemgr.align(fast, ref, Cuemgr.ALIGN_RATE | Cuemgr.ALIGN_SEGMENTS, 60000));
        assertEquals(23976.0 / 25000.0, Cuemgr.alignRate(fast), 1e-15);
        assertEquals(-800, Cuemgr.alignSegmentDelayMs(fast, 0), 2);
        assertTrue(Cuemgr.alignScoreAfter(fast) > 0.95);
        assertEquals(Cuemgr.OK, Cuemgr.applyAlignment(fast));
        assertEquals(0, Cuemgr.alignSegmentCount(fast));
        assertEquals(Cuemgr.cueStartMs(ref, 7), Cuemgr.cueStartMs(fast, 7), 2);
        assertEquals(7, Cuemgr.cueAt(fast, Cuemgr.cueStartMs(ref, 7) + 100));
    }

    @Test
    void errorsAndNeutralValues() {
        int ref = track("ref.mkv", 1, 1, 0);
        assertEquals(Cuemgr.NO_SUCH_ID, Cuemgr.align(ref, 63, 0, 0));
        assertEquals("no such id", Cuemgr.lastError());
        assertEquals(Cuemgr.BAD_STATE, Cuemgr.align(ref, ref, 0, 0));
        assertEquals("aligned to itself", Cuemgr.lastError());
        int open = Cuemgr.create("open.srt", 0, 0, 0, 0, null);
        assertEquals(Cuemgr.BAD_STATE, Cuemgr.align(open, ref, 0, 0));
        assertEquals("not finalized", Cuemgr.lastError());
        assertEquals(Cuemgr.OK, Cuemgr.finalize(open));
        assertEquals(Cuemgr.BAD_STATE, Cuemgr.align(open, ref, 0, 0));
        assertEquals("empty", Cuemgr.lastError());
        assertEquals(Cuemgr.BAD_STATE, Cuemgr.align(ref, open, 8, 0));
        assertEquals("bad options", Cuemgr.lastError());
        assertEquals(Cuemgr.BAD_STATE, Cuemgr.applyAlignment(ref));
        assertEquals("no alignment", Cuemgr.lastError());
        assertEquals(0, Cuemgr.alignDelayMs(ref));
        assertEquals(0.0, Cuemgr.alignRate(ref));
        assertEquals(0, Cuemgr.alignSegmentCount(ref));
        assertEquals(0, Cuemgr.alignSegmentFromMs(ref, 0));
        assertEquals(0.0, Cuemgr.alignScoreAfter(63));
        assertEquals(0, Cuemgr.alignMatched(ref));
        assertEquals(0.0, Cuemgr.alignConfidence(63));
        assertEquals(Cuemgr.ALIGN_NO_RESULT, Cuemgr.alignReason(ref));
        assertEquals(0, Cuemgr.alignDoubtCount(-1));
        assertEquals(0, Cuemgr.alignDoubtFromMs(ref, 0));
        assertEquals(0, Cuemgr.alignDoubtToMs(63, 0));
        assertEquals(0, Cuemgr.alignDoubtDelayMs(ref, -1));
    }

    // A finalised track of the cues {start, end} given, each with one line.
    private static int cues(String parent, int[][] times) {
        int id = Cuemgr.create(parent, 0, 0, 0, 0, null);
        for (int[] t : times) Cuemgr.addCueLine(id, Cuemgr.addCue(id, t[0], t[1]), "line");
        assertEquals(Cuemgr.OK, Cuemgr.finalize(id));
        return id;
    }

    private static int[][] times(int id, int from, int to, int delayMs) {
        int[][] out = new int[to - from][];
        for (int i = from; i < to; i++) out[i - from] = new int[] {Cuemgr.cueStartMs(id, i) + delayMs, Cuemgr.cueEndMs(id, i) + delayMs};
        return out;
    }

    @Test
    void verdictSaysWhy() {
        int ref = track("ref.mkv", 1, 1, 0);
        // Five of the film's cues: too few to tell, however well they fit.
        int few = cues("few.srt", times(ref, 100, 105, 1500));
        assertEquals(Cuemgr.OK, Cuemgr.align(few, ref, Cuemgr.ALIGN_RATE | Cuemgr.ALIGN_SEGMENTS, 0));
        assertEquals(1500, Cuemgr.alignDelayMs(few));
        assertEquals(0, Cuemgr.alignMatched(few));
        assertEquals(Cuemgr.ALIGN_TOO_FEW, Cuemgr.alignReason(few));

        // 800 ms every second, against a slice of itself moved 3,217 ms: every second fits alike.
        int[][] beat = new int[600][], slice = new int[300][];
        for (int i = 0; i < 600; i++) beat[i] = new int[] {10000 + 1000 * i, 10800 + 1000 * i};
        for (int i = 0; i < 300; i++) slice[i] = new int[] {beat[i + 200][0] + 3217, beat[i + 200][1] + 3217};
        int periodic = cues("beat.mkv", beat), moved = cues("slice.srt", slice);
        assertEquals(Cuemgr.OK, Cuemgr.align(moved, periodic, Cuemgr.ALIGN_RATE | Cuemgr.ALIGN_SEGMENTS, 0));
        assertEquals(0, Cuemgr.alignMatched(moved));
        assertEquals(Cuemgr.ALIGN_AMBIGUOUS, Cuemgr.alignReason(moved));
        assertTrue(Cuemgr.alignConfidence(moved) < 0.2, "confidence " + Cuemgr.alignConfidence(moved));

        // The film's first half, then another film's second half: the second half is in doubt.
        int other = track("other.srt", 1, 1, 0, 777);
        int[][] first = times(ref, 0, 200, 1500), second = times(other, 200, 400, 1500);
        int[][] both = new int[400][];
        System.arraycopy(first, 0, both, 0, 200);
        System.arraycopy(second, 0, both, 200, 200);
        int half = cues("half.srt", both);
        assertEquals(Cuemgr.OK, Cuemgr.align(half, ref, 0, 0));
        assertEquals(1500, Cuemgr.alignDelayMs(half));
        assertEquals(0, Cuemgr.alignMatched(half));
        assertEquals(Cuemgr.ALIGN_IN_DOUBT, Cuemgr.alignReason(half));
        assertTrue(Cuemgr.alignDoubtCount(half) >= 1);
        for (int i = 0; i < Cuemgr.alignDoubtCount(half); i++) {
            assertTrue(Cuemgr.alignDoubtFromMs(half, i) >= first[150][0], "doubt from " + Cuemgr.alignDoubtFromMs(half, i));
            assertTrue(Cuemgr.alignDoubtToMs(half, i) > Cuemgr.alignDoubtFromMs(half, i));
        }
        assertEquals(0, Cuemgr.alignDoubtFromMs(half, Cuemgr.alignDoubtCount(half)));
        // The film's own track is matched, and says so.
        int late = track("late.srt", 1, 1, 1500);
        assertEquals(Cuemgr.OK, Cuemgr.align(late, ref, 0, 0));
        assertEquals(Cuemgr.ALIGN_MATCHED, Cuemgr.alignReason(late));
        assertEquals(0, Cuemgr.alignDoubtCount(late));
    }

    @Test
    void spansGiveTheTrackResult() {
        int ref = track("ref.mkv", 1, 1, 0);
        int late = track("late.srt", 1, 1, 1500);
        int n = 400;
        // The reference's cues as spans, last first.
        int[] starts = new int[n], ends = new int[n];
        for (int i = 0; i < n; i++) {
            starts[n - 1 - i] = Cuemgr.cueStartMs(ref, i);
            ends[n - 1 - i] = Cuemgr.cueEndMs(ref, i);
        }
        assertEquals(Cuemgr.OK, Cuemgr.align(late, ref, Cuemgr.ALIGN_RATE | Cuemgr.ALIGN_SEGMENTS, 0));
        double after = Cuemgr.alignScoreAfter(late);
        assertEquals(Cuemgr.OK, Cuemgr.alignSpans(late, starts, ends, Cuemgr.ALIGN_RATE | Cuemgr.ALIGN_SEGMENTS, 0),
                Cuemgr.lastError());
        assertEquals("", Cuemgr.lastError());
        assertEquals(1500, Cuemgr.alignDelayMs(late));
        assertEquals(1, Cuemgr.alignSegmentCount(late));
        assertEquals(20000, Cuemgr.alignSegmentFromMs(late, 0));
        assertEquals(after, Cuemgr.alignScoreAfter(late));
        assertEquals(Cuemgr.OK, Cuemgr.applyAlignment(late));
        assertEquals(Cuemgr.cueStartMs(ref, 9), Cuemgr.cueStartMs(late, 9));

        assertEquals(Cuemgr.BAD_STATE, Cuemgr.alignSpans(late, starts, new int[n - 1], 0, 0));
        assertEquals("bad count", Cuemgr.lastError());
        assertEquals(Cuemgr.BAD_STATE, Cuemgr.alignSpans(late, null, ends, 0, 0));
        assertEquals("null", Cuemgr.lastError());
        assertEquals(Cuemgr.BAD_STATE, Cuemgr.alignSpans(late, null, null, 0, 0));
        assertEquals("empty", Cuemgr.lastError());
        assertEquals(Cuemgr.BAD_STATE, Cuemgr.alignSpans(late, ends, starts, 0, 0));
        assertEquals("bad span", Cuemgr.lastError());
        assertEquals(Cuemgr.NO_SUCH_ID, Cuemgr.alignSpans(64, starts, ends, 0, 0));
        assertEquals("no such id", Cuemgr.lastError());
        assertEquals(0, Cuemgr.alignSegmentCount(late));
    }
}
