package org.cuemgr;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.invoke.MethodHandles;
import java.lang.invoke.VarHandle;
import org.junit.jupiter.api.Test;

/**
 * A caller's line counts raised by another thread while addCues runs: the call either refuses
 * the counts it read or stores exactly the lines it was given, one per cue, never a line the
 * caller did not pass.
 */
class ArrayRaceTest extends LibraryReset {
    // Volatile stores, so that the compiler keeps every one of the racing thread's writes.
    private static final VarHandle INTS = MethodHandles.arrayElementVarHandle(int[].class);

    @Test
    void lineCountRaisedDuringAddCuesAddsNoLine() throws InterruptedException {
        final int n = 20000;
        int[] starts = new int[n];
        int[] ends = new int[n];
        int[] counts = new int[n];
        String[] lines = new String[n];
        for (int i = 0; i < n; i++) {
            starts[i] = i * 100;
            ends[i] = i * 100 + 90;
            counts[i] = 1;
            lines[i] = "line " + i;
        }
        // Each round, the racing thread raises lineCounts[0] at a moment spread over the time
        // a call takes (measured on one call first), from its very start to its end: a count
        // of 2 would take the next cue's line, one of 1000 would walk far past the lines.
        long callNanos = timedCall(starts, ends, counts, lines);
        for (int raised : new int[] {2, 1000}) {
            Raiser raiser = new Raiser(counts, raised);
            raiser.start();
            int stored = 0;
            int refused = 0;
            try {
                for (int round = 0; round < 60; round++) {
                    int id = Cuemgr.create("race.mkv", 0, 0, 0, 0, null);
                    assertTrue(id >= 0, Cuemgr.lastError());
                    raiser.raiseAfter(callNanos * (round % 20) / 20);
                    int added;
                    try {
                        added = Cuemgr.addCues(id, starts, ends, counts, lines);
                    } catch (IllegalArgumentException e) {
                        // The counts read did not add up to the lines: nothing may be added.
                        added = -1;
                    }
                    raiser.awaitRaised();
                    counts[0] = 1;
                    if (added < 0) {
                        refused++;
                        assertEquals(0, Cuemgr.cueLineCount(id, 0));
                    } else {
                        assertEquals(n, added, Cuemgr.lastError());
                        stored++;
                        for (int cue = 0; cue < n; cue++) {
                            assertEquals(1, Cuemgr.cueLineCount(id, cue), "raised to " + raised + ", cue " + cue);
                            assertEquals(lines[cue], Cuemgr.cueLine(id, cue, 0));
                        }
                        assertEquals(0, Cuemgr.cueLineCount(id, n));
                    }
                    assertEquals(Cuemgr.OK, Cuemgr.destroy(id));
                }
            } finally {
                raiser.finish();
            }
            System.out.println("raised to " + raised + ": " + stored + " calls stored, " + refused + " refused");
            assertTrue(stored > 0, "raised to " + raised + ": no call stored its cues");
        }
    }

    // The time of one call without a race, the JIT warmed up by a few before it.
    private static long timedCall(int[] starts, int[] ends, int[] counts, String[] lines) {
        long best = Long.MAX_VALUE;
        for (int i = 0; i < 5; i++) {
            int id = Cuemgr.create("race.mkv", 0, 0, 0, 0, null);
            long t0 = System.nanoTime();
            assertEquals(starts.length, Cuemgr.addCues(id, starts, ends, counts, lines));
            best = Math.min(best, System.nanoTime() - t0);
            assertEquals(Cuemgr.OK, Cuemgr.destroy(id));
        }
        return best;
    }

    // The second thread: told a delay, it waits that long, then stores the raised count once.
    private static final class Raiser extends Thread {
        private final int[] counts;
        private final int raised;
        private volatile long delay = -1;  // -1: nothing to do
        private volatile boolean done = true;
        private volatile boolean stop;

        Raiser(int[] counts, int raised) {
            this.counts = counts;
            this.raised = raised;
            setDaemon(true);
        }

        void raiseAfter(long nanos) {
            done = false;
            delay = nanos;
        }

        void awaitRaised() {
            while (!done) Thread.onSpinWait();
        }

        void finish() throws InterruptedException {
            stop = true;
            join();
        }

        @Override
        public void run() {
            while (!stop) {
                long d = delay;
                if (d < 0) {
                    Thread.onSpinWait();
                    continue;
                }
                delay = -1;
                final long at = System.nanoTime() + d;
                while (System.nanoTime() < at && !stop) Thread.onSpinWait();
                INTS.setVolatile(counts, 0, raised);
                done = true;
            }
        }
    }
}
