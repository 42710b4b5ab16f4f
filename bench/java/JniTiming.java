import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
import java.util.function.IntToLongFunction;
import org.cuemgr.Cuemgr;

/**
 * Times the Java binding's one-at-a-time calls against its bulk calls (no JMH: warm-up rounds,
 * then the median of measured rounds): loading a track of 100k cues (addCue and addCueLine per
 * cue and line, against one addCues), and reading the cues at 60 Hz over 10 minutes of
 * playback with a seek every 20 s (activeCues, activeCount, activeIndex and cueLine per
 * entry, against activeCueList and cueLines, and against the bulk calls made only when
 * nextChangeMs says the list can change). Run by scripts/bench-java.
 */
public final class JniTiming {
    private static final int CUES = 100_000;
    // A bulk load runs its Java loops once per round, so the JIT needs many rounds before they
    // run compiled: with 5 warm-up rounds the bulk load was still timed at about 1.3 times its
    // settled time.
    private static final int WARMUP = 30;
    private static final String[] LINES = {
        "Where are you going?", "I told you already, twice.", "- Wait!", "- No.",
        "Ça déjà été fâché", "字幕です。日本語の字幕", "We leave at dawn 🌅", "Hmm",
    };

    private final int[] starts = new int[CUES];
    private final int[] ends = new int[CUES];
    private final int[] counts = new int[CUES];
    private final String[] lines;
    private final int[] frames;

    private JniTiming() {
        Random rng = new Random(0x15);
        List<String> all = new ArrayList<>();
        int t = 0;
        for (int i = 0; i < CUES; i++) {
            t += 500 + rng.nextInt(2500);
            starts[i] = t;
            ends[i] = t + 1000 + rng.nextInt(4000);
            counts[i] = 1 + rng.nextInt(2);
            for (int k = 0; k < counts[i]; k++) all.add(LINES[rng.nextInt(LINES.length)]);
        }
        lines = all.toArray(new String[0]);
        frames = new int[60 * 60 * 10];
        int now = rng.nextInt(t);
        for (int i = 0; i < frames.length; i++) {
            if (i % 1200 == 0) now = rng.nextInt(t);
            frames[i] = now;
            now += i % 3 == 0 ? 16 : 17;
        }
    }

    private static int newTrack() {
        int id = Cuemgr.create("timing.mkv", 0, 0, 0, 0, null);
        if (id < 0) throw new IllegalStateException(Cuemgr.lastError());
        return id;
    }

    private int loadOneByOne() {
        int id = newTrack();
        int line = 0;
        for (int i = 0; i < CUES; i++) {
            int cue = Cuemgr.addCue(id, starts[i], ends[i]);
            for (int k = 0; k < counts[i]; k++) Cuemgr.addCueLine(id, cue, lines[line++]);
        }
        return id;
    }

    private int loadInBulk() {
        int id = newTrack();
        if (Cuemgr.addCues(id, starts, ends, counts, lines) != CUES) throw new IllegalStateException(Cuemgr.lastError());
        return id;
    }

    // Each reader returns the number of characters it read, so both can be checked alike.
    private long readOneByOne(int id) {
        long chars = 0;
        for (int t : frames) {
            Cuemgr.activeCues(id, t);
            int n = Cuemgr.activeCount();
            for (int i = 0; i < n; i++) {
                int cue = Cuemgr.activeIndex(i);
                int lineCount = Cuemgr.cueLineCount(id, cue);
                for (int k = 0; k < lineCount; k++) chars += Cuemgr.cueLine(id, cue, k).length();
            }
        }
        return chars;
    }

    private long readInBulk(int id) {
        long chars = 0;
        for (int t : frames) {
            for (int cue : Cuemgr.activeCueList(id, t)) {
                for (String line : Cuemgr.cueLines(id, cue)) chars += line.length();
            }
        }
        return chars;
    }

    private long readWhenChanged(int id) {
        long chars = 0;
        long from = 1, until = 0;
        long shown = 0;
        for (int t : frames) {
            if (t < from || t >= until) {
                shown = 0;
                for (int cue : Cuemgr.activeCueList(id, t)) {
                    for (String line : Cuemgr.cueLines(id, cue)) shown += line.length();
                }
                from = t;
                until = Cuemgr.nextChangeMs(id, t);
            }
            chars += shown;
        }
        return chars;
    }

    private interface Load {
        int run();
    }

    private interface Read {
        long run(int id);
    }

    private static double median(long[] ns) {
        long[] sorted = ns.clone();
        Arrays.sort(sorted);
        return sorted[sorted.length / 2];
    }

    // The ways of doing one thing take turns in blocks of rounds, so that every median comes
    // from the same stretch of time: on a shared machine the speed can change by half from one
    // second to the next, and timing one way only after the other would put that change into
    // the ratio. The first round of a block is not timed: it would pay for what the other way
    // left behind (the heap's freed pages and the JVM's garbage), which a single load does not.
    private static final int BLOCKS = 6;
    private static final int PER_BLOCK = 5;

    private static double[] timeTurns(int ways, IntToLongFunction run) {
        long[][] ns = new long[ways][BLOCKS * PER_BLOCK];
        for (int k = 0; k < ways; k++) {
            for (int r = 0; r < WARMUP; r++) run.applyAsLong(k);
        }
        for (int block = 0; block < BLOCKS; block++) {
            for (int k = 0; k < ways; k++) {
                run.applyAsLong(k);
                for (int r = 0; r < PER_BLOCK; r++) ns[k][block * PER_BLOCK + r] = run.applyAsLong(k);
            }
        }
        double[] medians = new double[ways];
        for (int k = 0; k < ways; k++) medians[k] = median(ns[k]);
        return medians;
    }

    private static double[] timeLoads(Load... loads) {
        double[] ms = timeTurns(loads.length, k -> {
            Cuemgr.clear();
            long t0 = System.nanoTime();
            loads[k].run();
            return System.nanoTime() - t0;
        });
        Cuemgr.clear();
        return ms;
    }

    // The same for reading, in ns per frame; every way must read `expect` characters.
    private double[] timeReads(int id, long expect, Read... reads) {
        double[] perFrame = timeTurns(reads.length, k -> {
            long t0 = System.nanoTime();
            long chars = reads[k].run(id);
            long t1 = System.nanoTime();
            if (chars != expect) throw new IllegalStateException("read " + chars + " characters, not " + expect);
            return t1 - t0;
        });
        for (int k = 0; k < reads.length; k++) perFrame[k] /= frames.length;
        return perFrame;
    }

    public static void main(String[] args) {
        JniTiming j = new JniTiming();
        double[] load = timeLoads(j::loadOneByOne, j::loadInBulk);
        double oneByOne = load[0], bulk = load[1];
        int id = j.loadInBulk();
        if (Cuemgr.finalize(id) != Cuemgr.OK) throw new IllegalStateException(Cuemgr.lastError());
        long expect = j.readOneByOne(id);
        double[] read = j.timeReads(id, expect, j::readOneByOne, j::readInBulk, j::readWhenChanged);
        double readOld = read[0], readBulk = read[1], readHeld = read[2];
        System.out.printf("%nJava binding, medians of %d rounds after %d warm-up rounds, the ways taking turns%n",
                BLOCKS * PER_BLOCK, WARMUP);
        System.out.printf("| operation | one at a time | bulk | ratio (one at a time / bulk) |%n|---|---:|---:|---:|%n");
        System.out.printf("| load %d cues (%d lines), ms | %.1f | %.1f | %.2f |%n", CUES, j.lines.length,
                oneByOne / 1e6, bulk / 1e6, oneByOne / bulk);
        System.out.printf("| read the active cues' lines at 60 Hz, ns per frame | %.0f | %.0f | %.2f |%n",
                readOld, readBulk, readOld / readBulk);
        System.out.printf("| the same, bulk calls only when nextChangeMs passes, ns per frame | %.0f | %.0f | %.2f |%n",
                readOld, readHeld, readOld / readHeld);
    }
}
