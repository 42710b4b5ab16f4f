package org.cuemgr;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import org.junit.jupiter.api.Test;

/**
 * The bulk calls against the one-at-a-time calls they stand for, and the playback helpers
 * (the next change, the active list copied out) against the active list they describe.
 */
class BulkTest extends LibraryReset {
    // Texts that test the conversion: outside the BMP, an unpaired surrogate, a U+0000 that
    // ends the C text, blank and null lines, and a line longer than any before it.
    private static final String[] TEXTS = {
        "Hello", "Café crème", "字幕です", "😀🎬", "bad \uD800 half", "cut\u0000here", "", " ", null,
        "x".repeat(3000), "{\\i1}styled{\\i0}",
    };

    private static final class Cues {
        final List<Integer> starts = new ArrayList<>();
        final List<Integer> ends = new ArrayList<>();
        final List<Integer> counts = new ArrayList<>();
        final List<String> lines = new ArrayList<>();

        int[] ints(List<Integer> list) {
            return list.stream().mapToInt(Integer::intValue).toArray();
        }
    }

    // Dialogue with overlaps, equal starts, empty and negative cues, and lines of every kind.
    private static Cues randomCues(Random rng, int n) {
        Cues c = new Cues();
        int t = 0;
        for (int i = 0; i < n; i++) {
            t += rng.nextInt(1500);
            int start = rng.nextInt(20) == 0 ? -rng.nextInt(500) : t;
            c.starts.add(start);
            c.ends.add(start + rng.nextInt(20) == 0 ? start : start + rng.nextInt(6000) - 50);
            int lines = rng.nextInt(4);
            c.counts.add(lines);
            for (int k = 0; k < lines; k++) c.lines.add(TEXTS[rng.nextInt(TEXTS.length)]);
        }
        return c;
    }

    private static int oneByOne(Cues c) {
        int id = Cuemgr.create("movie.mkv", 0, 0, 0, 0, null);
        assertTrue(id >= 0, Cuemgr.lastError());
        int line = 0;
        for (int i = 0; i < c.starts.size(); i++) {
            assertEquals(i, Cuemgr.addCue(id, c.starts.get(i), c.ends.get(i)));
            for (int k = 0; k < c.counts.get(i); k++) {
                assertEquals(Cuemgr.OK, Cuemgr.addCueLine(id, i, c.lines.get(line++)));
            }
        }
        return id;
    }

    private static int inBulk(Cues c) {
        int id = Cuemgr.create("movie.mkv", 0, 0, 0, 0, null);
        assertTrue(id >= 0, Cuemgr.lastError());
        assertEquals(c.starts.size(), Cuemgr.addCues(id, c.ints(c.starts), c.ints(c.ends),
                c.ints(c.counts), c.lines.toArray(new String[0])), Cuemgr.lastError());
        assertEquals("", Cuemgr.lastError());
        return id;
    }

    private static int[] activeOneByOne(int id, int t) {
        if (Cuemgr.activeCues(id, t) != Cuemgr.OK) return null;
        int[] out = new int[Cuemgr.activeCount()];
        for (int i = 0; i < out.length; i++) out[i] = Cuemgr.activeIndex(i);
        return out;
    }

    @Test
    void bulkCallsGiveWhatTheOneAtATimeCallsGive() {
        Random rng = new Random(0x5eed15);
        for (int round = 0; round < 12; round++) {
            // No cues, then three groups of the bulk call and a part of one, then any number.
            Cues c = randomCues(rng, round == 0 ? 0 : round == 1 ? 700 : 1 + rng.nextInt(300));
            int single = oneByOne(c);
            int bulk = inBulk(c);
            for (int id : new int[] {single, bulk}) {
                assertEquals(Cuemgr.OK, Cuemgr.finalize(id), Cuemgr.lastError());
            }
            assertEquals(Cuemgr.fileHash(single), Cuemgr.fileHash(bulk));
            for (int cue = 0; cue <= c.starts.size(); cue++) {
                String[] lines = Cuemgr.cueLines(bulk, cue);
                assertEquals(Cuemgr.cueLineCount(single, cue), lines.length);
                for (int k = 0; k < lines.length; k++) {
                    assertEquals(Cuemgr.cueLine(single, cue, k), lines[k], "cue " + cue);
                }
            }
            // Playback: frames 16 ms apart with seeks, where the active list read one entry at
            // a time, the array, the copy and the next change must all agree.
            int t = -40;
            int end = 0;
            for (int e : c.ends) end = Math.max(end, e);
            int[] previous = null;
            int previousT = 0;
            long holdsUntil = Long.MIN_VALUE;
            for (int frame = 0; frame < 3000 && t <= end + 100; frame++) {
                int[] want = activeOneByOne(single, t);
                assertArrayEquals(want, Cuemgr.activeCueList(bulk, t), "t=" + t);
                int[] copied = new int[300];
                int[] count = {copied.length};
                assertEquals(Cuemgr.OK, Cuemgr.activeCuesInto(bulk, t, copied, count));
                assertEquals(want.length, count[0]);
                for (int i = 0; i < want.length; i++) assertEquals(want[i], copied[i]);
                // From the last time up to the next change it promised, nothing changed.
                if (t >= previousT && t < holdsUntil) assertArrayEquals(previous, want, "held at t=" + t);
                long next = Cuemgr.nextChangeMs(bulk, t);
                assertTrue(next > t, "t=" + t + " next=" + next);
                assertEquals(Cuemgr.nextChangeMs(single, t), next);
                previous = want;
                previousT = t;
                holdsUntil = next;
                t += rng.nextInt(60) == 0 ? rng.nextInt(4000) - 2000 : 16; // a frame, or a seek
            }
            Cuemgr.clear();
        }
    }

    @Test
    void nextChangeMsOnEdgesAndAfterTheLastCue() {
        int id = finalisedTrack("one", "two"); // 0-900 and 1000-1900
        assertEquals(0L, Cuemgr.nextChangeMs(id, -5));
        assertEquals(900L, Cuemgr.nextChangeMs(id, 0));
        assertEquals(1000L, Cuemgr.nextChangeMs(id, 900));
        assertEquals(1900L, Cuemgr.nextChangeMs(id, 1899));
        assertEquals(Cuemgr.NEVER_MS, Cuemgr.nextChangeMs(id, 1900));
        assertEquals(Long.MAX_VALUE, Cuemgr.NEVER_MS);
        int open = Cuemgr.create("open.mkv", 0, 0, 0, 0, null);
        assertEquals(-1L, Cuemgr.nextChangeMs(open, 0));
        assertNull(Cuemgr.activeCueList(open, 0));
        int[] count = {1};
        assertEquals(Cuemgr.NO_SUCH_ID, Cuemgr.activeCuesInto(open, 0, new int[1], count));
        assertEquals(0, count[0]);
    }

    @Test
    void activeCuesIntoChecksItsArraysAndLeavesTheLibraryListAlone() {
        int id = finalisedTrack("one", "two");
        assertEquals(Cuemgr.OK, Cuemgr.activeCues(id, 1500));
        int[] out = {-7, -7};
        assertEquals(Cuemgr.BAD_STATE, Cuemgr.activeCuesInto(id, 100, out, null));
        assertEquals(Cuemgr.BAD_STATE, Cuemgr.activeCuesInto(id, 100, out, new int[0]));
        assertEquals(Cuemgr.BAD_STATE, Cuemgr.activeCuesInto(id, 100, out, new int[] {3}));
        assertEquals(Cuemgr.BAD_STATE, Cuemgr.activeCuesInto(id, 100, out, new int[] {-1}));
        assertEquals(Cuemgr.BAD_STATE, Cuemgr.activeCuesInto(id, 100, null, new int[] {1}));
        assertArrayEquals(new int[] {-7, -7}, out);
        int[] none = {0};
        assertEquals(Cuemgr.OK, Cuemgr.activeCuesInto(id, 100, null, none));
        assertEquals(0, none[0]);
        int[] count = {2};
        assertEquals(Cuemgr.OK, Cuemgr.activeCuesInto(id, 100, out, count));
        assertEquals(1, count[0]);
        assertEquals(0, out[0]);
        // The library's own list still answers for 1500.
        assertEquals(1, Cuemgr.activeCount());
        assertEquals(1, Cuemgr.activeIndex(0));
    }

    @Test
    void addCuesRefusesInconsistentArraysBeforeAddingAnything() {
        int id = Cuemgr.create("movie.mkv", 0, 0, 0, 0, null);
        int[] two = {0, 10};
        String[] lines = {"a", "b"};
        assertThrows(IllegalArgumentException.class, () -> Cuemgr.addCues(id, null, two, two, lines));
        assertThrows(IllegalArgumentException.class, () -> Cuemgr.addCues(id, two, new int[1], two, lines));
        assertThrows(IllegalArgumentException.class,
                () -> Cuemgr.addCues(id, two, two, new int[] {1, -1}, new String[0]));
        assertThrows(IllegalArgumentException.class,
                () -> Cuemgr.addCues(id, two, two, new int[] {1, 2}, lines));
        assertEquals(Cuemgr.OK, Cuemgr.finalize(id));
        assertEquals(Cuemgr.NEVER_MS, Cuemgr.nextChangeMs(id, 0)); // still without cues
    }

    @Test
    void addCuesRefusesWithItsMessageAndAddsNothing() {
        int id = finalisedTrack("one");
        assertEquals(-Cuemgr.BAD_STATE, Cuemgr.addCues(id, new int[] {5}, new int[] {9},
                new int[] {1}, new String[] {"late"}));
        assertEquals("already finalized", Cuemgr.lastError());
        assertEquals(-Cuemgr.NO_SUCH_ID, Cuemgr.addCues(63, new int[] {5}, new int[] {9},
                new int[] {0}, new String[0]));
        assertEquals("no such id", Cuemgr.lastError());
        // An empty call adds nothing and, its id accepted, empties the message buffer.
        int open = Cuemgr.create("open.mkv", 0, 0, 0, 0, null);
        assertEquals(-Cuemgr.NO_SUCH_ID, Cuemgr.addCues(63, new int[0], new int[0], new int[0], new String[0]));
        assertEquals(0, Cuemgr.addCues(open, new int[0], new int[0], new int[0], new String[0]));
        assertEquals("", Cuemgr.lastError());
        assertEquals(0, Cuemgr.cueLines(open, 0).length);
    }

    @Test
    void readsGiveArraysOfTheirOwnForAnyNumberOfLines() {
        // Line counts around the eight the binding reads in one go, each a cue of its own.
        int[] counts = {0, 1, 7, 8, 9, 20};
        List<String> all = new ArrayList<>();
        int[] starts = new int[counts.length];
        int[] ends = new int[counts.length];
        for (int i = 0; i < counts.length; i++) {
            starts[i] = 1000 * i;
            ends[i] = 1000 * i + 5000;  // overlapping, so that several cues are active at once
            for (int k = 0; k < counts[i]; k++) all.add("cue " + i + " line " + k);
        }
        int id = Cuemgr.create("lines.mkv", 0, 0, 0, 0, null);
        assertEquals(counts.length, Cuemgr.addCues(id, starts, ends, counts, all.toArray(new String[0])));
        assertEquals(Cuemgr.OK, Cuemgr.finalize(id), Cuemgr.lastError());
        List<String[]> kept = new ArrayList<>();
        for (int cue = 0; cue < counts.length; cue++) {
            String[] lines = Cuemgr.cueLines(id, cue);
            assertEquals(Cuemgr.cueLineCount(id, cue), lines.length);
            for (int k = 0; k < lines.length; k++) assertEquals(Cuemgr.cueLine(id, cue, k), lines[k]);
            kept.add(lines);
        }
        // A later call leaves the arrays handed out before as they were, and changing one
        // changes nothing the next call returns.
        for (int cue = 0; cue < counts.length; cue++) {
            String[] lines = kept.get(cue);
            for (int k = 0; k < lines.length; k++) assertEquals(Cuemgr.cueLine(id, cue, k), lines[k]);
            if (lines.length > 0) lines[0] = "changed";
        }
        assertEquals(Cuemgr.cueLine(id, 3, 0), Cuemgr.cueLines(id, 3)[0]);
        int[] active = Cuemgr.activeCueList(id, 4500);
        assertArrayEquals(new int[] {0, 1, 2, 3, 4}, active);
        active[0] = 99;
        assertArrayEquals(new int[] {0, 1, 2, 3, 4}, Cuemgr.activeCueList(id, 4500));
        assertArrayEquals(new int[] {5}, Cuemgr.activeCueList(id, 9500));
    }
}
