import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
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
    private static final int ROUNDS = 11;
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

    private static double timeLoad(Load load) {
        long[] ns = new long[ROUNDS];
        for (int r = 0; r < WARMUP + ROUNDS; r++) {
            Cuemgr.clear();
            long t0 = System.nanoTime();
            load.run();
            long t1 = System.nanoTime();
            if (r >= WARMUP) ns[r - WARMUP] = t1 - t0;
        }
        Cuemgr.clear();
        return median(ns);
    }

    private double timeRead(int id, Read read, long expect) {
        long[] ns = new long[ROUNDS];
        for (int r = 0; r < WARMUP + ROUNDS; r++) {
            long t0 = System.nanoTime();
            long chars = read.run(id);
            long t1 = System.nanoTime();
            if (chars != expect) throw new IllegalStateException("read " + chars + " characters, not " + expect);
            if (r >= WARMUP) ns[r - WARMUP] = t1 - t0;
        }
        return median(ns) / frames.length;
    }

    public static void main(String[] args) {
        JniTiming j = new JniTiming();
        double oneByOne = timeLoad(j::loadOneByOne);
        double bulk = timeLoad(j::loadInBulk);
        int id = j.loadInBulk();
        if (Cuemgr.finalize(id) != Cuemgr.OK) throw new IllegalStateException(Cuemgr.lastError());
        long expect = j.readOneByOne(id);
        double readOld = j.timeRead(id, j::readOneByOne, expect);
        double readBulk = j.timeRead(id, j::readInBulk, expect);
        double readHeld = j.timeRead(id, j::readWhenChanged, expect);
        System.out.printf("%nJava binding, medians of %d rounds after %d warm-up rounds%n", ROUNDS, WARMUP);
        System.out.printf("| operation | one at a time | bulk | ratio (one at a time / bulk) |%n|---|---:|---:|---:|%n");
        System.out.printf("| load %d cues (%d lines), ms | %.1f | %.1f | %.2f |%n", CUES, j.lines.length,
                oneByOne / 1e6, bulk / 1e6, oneByOne / bulk);
        System.out.printf("| read the active cues' lines at 60 Hz, ns per frame | %.0f | %.0f | %.2f |%n",
                readOld, readBulk, readOld / readBulk);
        System.out.printf("| the same, bulk calls only when nextChangeMs passes, ns per frame | %.0f | %.0f | %.2f |%n",
                readOld, readHeld, readOld / readHeld);
    }
}
