package org.cuemgr;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.invoke.MethodHandles;
import java.lang.invoke.VarHandle;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Random;
import java.util.concurrent.atomic.AtomicLong;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.Test;

/**
 * Several threads calling every native at once (loading, lookups, the bulk calls, detection
 * with a Java detector, names, the collection, alignment, hashing, cleaning, downloads) while
 * other threads keep changing the arrays they pass, for a few seconds. Nothing may crash, and
 * every result must be an error code or what some valid input gives: a bulk load stores the
 * cues of one consistent set of counts, with every line one that stood at its place; an
 * alignment to spans refuses them with the message of a fault they can have, or gives a result
 * whose first segment starts at a start that stood in them. The run is under -Xcheck:jni, and
 * ctest fails it on any JNI warning the JVM prints.
 */
class ConcurrencyTest extends LibraryReset {
    private static final long RUN_NANOS = 3_000_000_000L;
    private static final int CALLERS = 4;
    private static final int CUES = 120;  // per bulk load, with as many lines in all
    private static final int OWN_TRACKS = 5;  // per caller, so that the 64 slots never run out
    private static final int SPANS = 40;  // in the longest arrays of spans, 3 s apart
    private static final VarHandle INTS = MethodHandles.arrayElementVarHandle(int[].class);
    private static final VarHandle STRINGS = MethodHandles.arrayElementVarHandle(String[].class);

    // What may stand at line j, and so what may be stored for it (null is stored as "").
    private static String[] candidates(int j) {
        return new String[] {"L" + j, "Ł" + j + " 字幕 😀", null};
    }

    private static int startOf(int cue, int variant) {
        return cue * 1000 + variant * 7;
    }

    private static int endOf(int cue, int variant) {
        return cue * 1000 + (variant == 0 ? 1500 : 900);  // overlapping cues, or not
    }

    // What may stand in span i: two speech-like starts and ends, an end before both starts, and
    // the 32-bit extremes (a start at MAX_VALUE or an end at MIN_VALUE can never be valid).
    private static int[] spanStarts(int i) {
        return new int[] {i * 3000 + 100, i * 3000 + 600, Integer.MIN_VALUE, Integer.MAX_VALUE};
    }

    private static int[] spanEnds(int i) {
        return new int[] {i * 3000 + 1200, i * 3000 + 2500, i * 3000, Integer.MIN_VALUE, Integer.MAX_VALUE};
    }

    /** The arrays every caller passes, and the threads that change them. */
    private static final class Shared {
        final int[] starts = new int[CUES];
        final int[] ends = new int[CUES];
        final int[] counts = new int[CUES];
        final String[] lines = new String[CUES];
        final int[] room = {8};
        final int[] out = new int[8];
        final int[] hash = new int[1];
        // Spans in arrays of several lengths; the callers pass the two that stand in
        // spanStarts and spanEnds at the moment, which may differ in length for a while.
        final int[][] startArrays = {new int[SPANS], new int[SPANS / 4], new int[1], new int[0]};
        final int[][] endArrays = {new int[SPANS], new int[SPANS / 4], new int[1], new int[0]};
        volatile int[] spanStarts = startArrays[0];
        volatile int[] spanEnds = endArrays[0];

        Shared() {
            for (int i = 0; i < CUES; i++) {
                starts[i] = startOf(i, 0);
                ends[i] = endOf(i, 0);
                counts[i] = 1;
                lines[i] = candidates(i)[0];
            }
            for (int k = 0; k < startArrays.length; k++) {
                for (int i = 0; i < startArrays[k].length; i++) {
                    startArrays[k][i] = spanStarts(i)[0];
                    endArrays[k][i] = spanEnds(i)[0];
                }
            }
        }

        // The only writer of the counts: it moves lines from cue to cue (a moment of two
        // inconsistent counts) and now and then puts a hostile count in for a while.
        void changeCounts(Random rng, long until) {
            int[] model = counts.clone();
            while (System.nanoTime() < until) {
                int a = rng.nextInt(CUES);
                int b = rng.nextInt(CUES);
                if (rng.nextInt(8) == 0) {
                    int[] hostile = {-1, 2, 1000, 1 << 20, Integer.MAX_VALUE, Integer.MIN_VALUE};
                    INTS.setVolatile(counts, a, hostile[rng.nextInt(hostile.length)]);
                    pause(rng);
                    INTS.setVolatile(counts, a, model[a]);
                } else if (model[a] > 0) {
                    model[a]--;
                    model[b]++;
                    INTS.setVolatile(counts, a, model[a]);
                    INTS.setVolatile(counts, b, model[b]);
                }
                pause(rng);
            }
        }

        // Everything else the callers pass: lines, times, the room and output of the copied
        // active list, the hash's output, the spans and which arrays of them stand.
        void changeRest(Random rng, long until) {
            while (System.nanoTime() < until) {
                int i = rng.nextInt(CUES);
                switch (rng.nextInt(7)) {
                    case 0:
                        STRINGS.setVolatile(lines, i, candidates(i)[rng.nextInt(3)]);
                        break;
                    case 1:
                        INTS.setVolatile(starts, i, startOf(i, rng.nextInt(2)));
                        INTS.setVolatile(ends, i, endOf(i, rng.nextInt(2)));
                        break;
                    case 2:
                        INTS.setVolatile(room, 0, rng.nextInt(14) - 3);
                        break;
                    case 3:
                        INTS.setVolatile(out, rng.nextInt(out.length), rng.nextInt());
                        break;
                    case 4:
                        changeSpan(rng);
                        break;
                    case 5:
                        // A new length: the starts first, so that the two differ for a moment.
                        int k = rng.nextInt(startArrays.length);
                        spanStarts = startArrays[k];
                        pause(rng);
                        spanEnds = endArrays[rng.nextInt(4) == 0 ? rng.nextInt(endArrays.length) : k];
                        break;
                    default:
                        INTS.setVolatile(hash, 0, rng.nextInt());
                        break;
                }
                pause(rng);
            }
        }

        // One span of one array: its usual times most of the time, else any of its variants.
        private void changeSpan(Random rng) {
            int k = rng.nextInt(startArrays.length);
            if (startArrays[k].length == 0) return;
            int i = rng.nextInt(startArrays[k].length);
            boolean usual = rng.nextInt(3) != 0;
            int[] starts = spanStarts(i);
            int[] ends = spanEnds(i);
            INTS.setVolatile(startArrays[k], i, usual ? starts[rng.nextInt(2)] : starts[rng.nextInt(starts.length)]);
            INTS.setVolatile(endArrays[k], i, usual ? ends[rng.nextInt(2)] : ends[rng.nextInt(ends.length)]);
            if (!usual) {
                // The faults stay a while, then the span is put right.
                pause(rng);
                INTS.setVolatile(startArrays[k], i, starts[0]);
                INTS.setVolatile(endArrays[k], i, ends[0]);
            }
        }

        private static void pause(Random rng) {
            final long until = System.nanoTime() + rng.nextInt(2000);
            while (System.nanoTime() < until) Thread.onSpinWait();
        }
    }

    private static final Detector DETECTOR = text -> text.isEmpty() ? null : text.charAt(0) == 'L' ? "en" : "pl";
    private static final Translator TRANSLATOR = name -> name.equals("English") ? "Anglais" : null;
    private static final DownloadBackend BACKEND = (first, second, third) -> (int) (first + second + third);
    private static final String[] TEXTS = {"Hello", "{\\i1}styled{\\i0}\\Nsecond", "Café 字幕 😀", "", "bad \uD800"};

    /** One calling thread: its own tracks, its own random choices, the shared arrays. */
    private static final class Caller {
        final Shared shared;
        final Random rng;
        final Map<String, Integer> hashes;
        final String parent;
        final List<Integer> open = new ArrayList<>();
        final List<Integer> done = new ArrayList<>();  // finalised
        final int[] ownOut = new int[Cuemgr.MAX_ACTIVE];
        final int[] ownCount = new int[1];
        final int[] ownHash = new int[1];
        long stored;
        long refused;
        long spansAligned;
        long spansRefused;
        long calls;

        Caller(Shared shared, long seed, Map<String, Integer> hashes) {
            this.shared = shared;
            this.rng = new Random(seed);
            this.hashes = hashes;
            this.parent = "caller" + seed + ".mkv";
        }

        void run(long until) {
            while (System.nanoTime() < until) {
                calls++;
                switch (rng.nextInt(12)) {
                    case 0:
                    case 1:
                        load();
                        break;
                    case 2:
                        loadOneByOne();
                        break;
                    case 3:
                    case 4:
                        lookups();
                        break;
                    case 5:
                        languages();
                        break;
                    case 6:
                        collection();
                        break;
                    case 7:
                        alignment();
                        break;
                    case 8:
                        texts();
                        break;
                    case 9:
                        callbacksAndTables();
                        break;
                    case 10:
                        finalizeOne();
                        break;
                    default:
                        destroyOne();
                        break;
                }
            }
        }

        private int create() {
            if (open.size() + done.size() >= OWN_TRACKS) destroyOne();
            int id = Cuemgr.create(parent, 0, rng.nextInt(100), rng.nextInt(2), 0, "srt");
            assertTrue(id >= 0 && id < Cuemgr.MAX_TRACKS, "create gave " + id);
            assertEquals(parent, Cuemgr.parentFileHash(id));
            return id;
        }

        // A bulk load from the shared arrays: refused as a whole, or the cues of one
        // consistent set of counts, each time and line one that stood at its place.
        private void load() {
            int id = create();
            int added;
            try {
                added = Cuemgr.addCues(id, shared.starts, shared.ends, shared.counts, shared.lines);
            } catch (IllegalArgumentException e) {
                refused++;
                assertEquals(0, Cuemgr.cueLineCount(id, 0));
                assertEquals(-1, Cuemgr.cueAtLinear(id, 500));
                open.add(id);
                return;
            }
            assertEquals(CUES, added, Cuemgr.lastError());
            stored++;
            int line = 0;
            for (int cue = 0; cue < CUES; cue++) {
                int start = Cuemgr.cueStartMs(id, cue);
                int end = Cuemgr.cueEndMs(id, cue);
                assertTrue(start == startOf(cue, 0) || start == startOf(cue, 1), "start " + start);
                assertTrue(end == endOf(cue, 0) || end == endOf(cue, 1), "end " + end);
                String[] lines = Cuemgr.cueLines(id, cue);
                assertEquals(Cuemgr.cueLineCount(id, cue), lines.length);
                for (String text : lines) {
                    assertTrue(line < CUES, "more lines than were passed");
                    assertTrue(isCandidate(line, text), "line " + line + ": " + text);
                    line++;
                }
            }
            assertEquals(CUES, line, "the lines of the cues");
            assertEquals(0, Cuemgr.cueLineCount(id, CUES));
            open.add(id);
        }

        private static boolean isCandidate(int j, String text) {
            for (String c : candidates(j)) {
                if (text.equals(c == null ? "" : c)) return true;
            }
            return false;
        }

        private void loadOneByOne() {
            int id = create();
            assertEquals(Cuemgr.OK, Cuemgr.reserveCues(id, 10));
            for (int i = 0; i < 10; i++) {
                int cue = Cuemgr.addCue(id, startOf(i, 0), endOf(i, 1));
                assertEquals(i, cue);
                assertEquals(Cuemgr.OK, Cuemgr.addCueLine(id, cue, TEXTS[rng.nextInt(TEXTS.length)]));
            }
            assertEquals(-1, Cuemgr.cueAt(id, 500));  // not finalised
            assertEquals(Cuemgr.NO_SUCH_ID, Cuemgr.activeCues(id, 500));
            open.add(id);
        }

        private void finalizeOne() {
            if (open.isEmpty()) return;
            int id = open.remove(rng.nextInt(open.size()));
            assertEquals(Cuemgr.OK, Cuemgr.finalize(id), Cuemgr.lastError());
            assertTrue(Cuemgr.fileHash(id).matches("[0-9]+"));
            assertTrue(Cuemgr.index(id) >= 0);
            done.add(id);
        }

        private void destroyOne() {
            List<Integer> from = done.isEmpty() || (!open.isEmpty() && rng.nextBoolean()) ? open : done;
            if (from.isEmpty()) return;
            int id = from.remove(rng.nextInt(from.size()));
            assertEquals(Cuemgr.OK, Cuemgr.destroy(id));
            // Free, or already another caller's.
            String now = Cuemgr.parentFileHash(id);
            assertTrue(now == null || !now.equals(parent), now);
        }

        private int finalised() {
            if (done.isEmpty()) finalizeOne();
            return done.isEmpty() ? -1 : done.get(rng.nextInt(done.size()));
        }

        private void lookups() {
            int id = finalised();
            if (id < 0) return;
            final int count = cueCount(id);
            for (int k = 0; k < 20; k++) {
                int t = rng.nextInt(CUES * 1000 + 2000) - 1000;
                int shown = Cuemgr.cueAt(id, t);
                assertTrue(shown >= -1 && shown < count);
                if (shown >= 0) assertTrue(Cuemgr.cueStartMs(id, shown) <= t && t < Cuemgr.cueEndMs(id, shown));
                // The same choice, unless it falls on a cue that an alignment moved before 0,
                // which only the linear pass reports.
                int linear = Cuemgr.cueAtLinear(id, t);
                if (linear < 0 || Cuemgr.cueStartMs(id, linear) >= 0) assertEquals(shown, linear, "t=" + t);
                int[] active = Cuemgr.activeCueList(id, t);
                assertNotNull(active);
                for (int cue : active) {
                    assertTrue(Cuemgr.cueStartMs(id, cue) <= t && t < Cuemgr.cueEndMs(id, cue), "active " + cue);
                }
                long next = Cuemgr.nextChangeMs(id, t);
                assertTrue(next > t);
                // The library's own list is shared by every thread: only its bounds hold.
                assertEquals(Cuemgr.OK, Cuemgr.activeCues(id, t));
                int n = Cuemgr.activeCount();
                assertTrue(n >= 0 && n <= Cuemgr.MAX_ACTIVE);
                assertTrue(Cuemgr.activeIndex(rng.nextInt(4)) >= -1);
                // Into the caller's own arrays: exactly the list; into the shared ones, whose
                // room another thread keeps changing: a result code, never a write past them.
                ownCount[0] = ownOut.length;
                assertEquals(Cuemgr.OK, Cuemgr.activeCuesInto(id, t, ownOut, ownCount));
                assertEquals(active.length, ownCount[0]);
                for (int i = 0; i < active.length; i++) assertEquals(active[i], ownOut[i]);
                int status = Cuemgr.activeCuesInto(id, t, shared.out, shared.room);
                assertTrue(status == Cuemgr.OK || status == Cuemgr.BAD_STATE, "status " + status);
                if (shown >= 0) {
                    assertEquals(Cuemgr.cueLineCount(id, shown), Cuemgr.cueLines(id, shown).length);
                    assertTrue(Cuemgr.cueCharScore(id, shown) >= -1);
                    assertEquals(Cuemgr.OK, Cuemgr.cueSetConsumed(id, shown, 1));
                    assertEquals(1, Cuemgr.cueConsumed(id, shown));
                }
            }
            int delay = rng.nextInt(5000) - 2500;
            assertEquals(Cuemgr.OK, Cuemgr.setDelayMs(id, delay));
            assertEquals(delay, Cuemgr.delayMs(id));
            assertEquals(delay + 1 + 2 + 3 + 4, Cuemgr.effectiveMs(id, 1, 2, 3, 4));
        }

        // The cues of a track: every cue of these tracks ends after 0.
        private static int cueCount(int id) {
            int n = 0;
            while (Cuemgr.cueEndMs(id, n) != 0) n++;
            return n;
        }

        private void languages() {
            int id = finalised();
            if (id < 0) return;
            int status = Cuemgr.detectLanguages(id);
            assertTrue(status == Cuemgr.OK || status == Cuemgr.NO_LANGUAGE, "detect " + status);
            if (status == Cuemgr.OK) {
                assertTrue(Cuemgr.language1(id).equals("en") || Cuemgr.language1(id).equals("pl"));
                assertTrue(Cuemgr.language1Lines(id) > 0);
                double confidence = Cuemgr.confidence(id);
                assertTrue(confidence >= 0 && confidence <= 1);
                assertTrue(Cuemgr.isBilingual(id) == 0 || Cuemgr.isBilingual(id) == 1);
                assertTrue(Cuemgr.language2(id) != null && Cuemgr.language2Lines(id) >= 0);
            }
            assertNotNull(Cuemgr.displayName(id));
            assertEquals(Cuemgr.OK, Cuemgr.setEncoding(id, "windows-1250"));
            assertEquals("windows-1250", Cuemgr.encoding(id));
            assertEquals(Cuemgr.OK, Cuemgr.setTalveroServerFile(id, rng.nextInt(2)));
        }

        private void collection() {
            int id = finalised();
            if (id >= 0) {
                int status = Cuemgr.collectionAdd(id);
                assertTrue(status == Cuemgr.OK || status == Cuemgr.DUPLICATE || status == Cuemgr.NO_MEMORY,
                        "collectionAdd " + status);
                assertEquals(Cuemgr.OK, Cuemgr.setPrimary(id));
                assertEquals(Cuemgr.OK, Cuemgr.setSecondary(id));
                if (rng.nextBoolean()) {
                    int removed = Cuemgr.collectionRemove(id);
                    assertTrue(removed == Cuemgr.OK || removed == Cuemgr.NO_SUCH_ID);
                }
            }
            int n = Cuemgr.collectionCount();
            assertTrue(n >= 0 && n <= Cuemgr.MAX_COLLECTION);
            int at = Cuemgr.collectionAt(rng.nextInt(4));
            assertTrue(at >= -1 && at < Cuemgr.MAX_TRACKS);
            assertTrue(Cuemgr.primary() >= -1 && Cuemgr.primary() < Cuemgr.MAX_TRACKS);
            assertTrue(Cuemgr.secondary() >= -1 && Cuemgr.secondary() < Cuemgr.MAX_TRACKS);
            if (rng.nextInt(10) == 0) Cuemgr.closeTracks();
            int warnings = Cuemgr.warningCount();
            assertTrue(warnings >= 0 && warnings <= Cuemgr.MAX_WARNINGS);
            if (warnings > 0) assertNotNull(Cuemgr.warning(warnings - 1));  // kept until clear
            String json = Cuemgr.resultJson();
            assertTrue(json.startsWith("{") && json.endsWith("}"), json);
        }

        private void alignment() {
            if (done.size() < 2) {
                finalizeOne();
                return;
            }
            int id = done.get(0);
            int ref = done.get(1);
            int status = Cuemgr.align(id, ref, rng.nextInt(4), 60000);
            assertTrue(status == Cuemgr.OK || status == Cuemgr.BAD_STATE, "align " + status + " " + Cuemgr.lastError());
            if (status == Cuemgr.OK) {
                assertTrue(Cuemgr.alignSegmentCount(id) >= 1);
                assertTrue(Cuemgr.alignRate(id) > 0);
                int delay = Cuemgr.alignDelayMs(id);
                assertTrue(delay >= -60000 && delay <= 60000);
                assertTrue(Cuemgr.alignScoreBefore(id) >= 0 && Cuemgr.alignScoreAfter(id) <= 1);
                assertVerdict(id);
                Cuemgr.alignSegmentFromMs(id, 0);
                Cuemgr.alignSegmentDelayMs(id, 0);
                if (rng.nextBoolean()) assertEquals(Cuemgr.OK, Cuemgr.applyAlignment(id));
            }
            alignToSpans(done.get(rng.nextInt(done.size())));
        }

        // An alignment to the shared spans, which another thread keeps changing: refused for a
        // fault the arrays can have had (with its message, read under the class's lock, so that
        // no other call writes the buffer in between), or a result of valid spans that stood
        // there. The result is not applied: a span at the 32-bit extremes may give an offset
        // that would move the cues out of the range the other checks assume.
        private void alignToSpans(int id) {
            final int[] ranges = {0, 60000, Integer.MAX_VALUE};
            int range = ranges[rng.nextInt(ranges.length)];
            int status;
            String message;
            synchronized (Cuemgr.class) {
                status = Cuemgr.alignSpans(id, shared.spanStarts, shared.spanEnds, rng.nextInt(4), range);
                message = Cuemgr.lastError();
            }
            if (status != Cuemgr.OK) {
                spansRefused++;
                assertEquals(Cuemgr.BAD_STATE, status, "alignSpans " + status + " " + message);
                assertTrue(message.equals("bad span") || message.equals("bad count") || message.equals("empty"), message);
                assertEquals(0, Cuemgr.alignSegmentCount(id));
                assertEquals(0, Cuemgr.alignMatched(id));
                assertEquals(0.0, Cuemgr.alignConfidence(id));
                return;
            }
            spansAligned++;
            assertEquals("", message);
            assertTrue(Cuemgr.alignSegmentCount(id) >= 1);
            assertTrue(Cuemgr.alignRate(id) > 0);
            long reach = range == 0 ? Cuemgr.ALIGN_DEFAULT_RANGE_MS : range;
            assertTrue(Math.abs((long) Cuemgr.alignDelayMs(id)) <= reach, "delay " + Cuemgr.alignDelayMs(id));
            double before = Cuemgr.alignScoreBefore(id);
            double after = Cuemgr.alignScoreAfter(id);
            assertTrue(before >= 0 && before <= 1 && after >= 0 && after <= 1, before + " " + after);
            assertVerdict(id);
        }

        private static void assertVerdict(int id) {
            int matched = Cuemgr.alignMatched(id);
            double confidence = Cuemgr.alignConfidence(id);
            assertTrue(matched == 0 || matched == 1, "matched " + matched);
            assertTrue(confidence >= 0 && confidence <= 1, "confidence " + confidence);
            // A match needs a confidence of at least 0.2, and its reason says so.
            if (matched == 1) assertTrue(confidence >= 0.2, "matched at " + confidence);
            int reason = Cuemgr.alignReason(id);
            assertTrue(reason >= Cuemgr.ALIGN_MATCHED && reason <= Cuemgr.ALIGN_IN_DOUBT, "reason " + reason);
            assertEquals(matched == 1, reason == Cuemgr.ALIGN_MATCHED, "reason " + reason);
            assertEquals(reason == Cuemgr.ALIGN_IN_DOUBT, Cuemgr.alignDoubtCount(id) > 0, "reason " + reason);
        }

        private void texts() {
            String text = TEXTS[rng.nextInt(TEXTS.length)];
            assertEquals(Cuemgr.OK, Cuemgr.stableHashUtf8(text, ownHash));
            assertEquals((int) hashes.get(text), ownHash[0], text);
            assertEquals(Cuemgr.OK, Cuemgr.stableHashUtf8(text, shared.hash));
            assertEquals(Cuemgr.OK, Cuemgr.cleanLine(text));
            int parts = Cuemgr.cleanPartCount();
            assertTrue(parts >= 0 && parts <= Cuemgr.MAX_CLEAN_PARTS);
            Cuemgr.cleanPart(rng.nextInt(3));
        }

        private void callbacksAndTables() {
            switch (rng.nextInt(4)) {
                case 0:
                    Cuemgr.setDetector(DETECTOR);
                    break;
                case 1:
                    Cuemgr.setTranslator(TRANSLATOR);
                    break;
                case 2:
                    Cuemgr.setDownloadFn(BACKEND);
                    break;
                default:
                    Cuemgr.setBilingualThreshold(0.7);
                    break;
            }
            assertEquals(6, Cuemgr.download(1, 2, 3));
            assertEquals(Cuemgr.BAD_STATE, Cuemgr.download(1, 0, 3));
            assertEquals(Cuemgr.CODEPAGE_COUNT, Cuemgr.codepageCount());
            assertNotNull(Cuemgr.codepage(rng.nextInt(Cuemgr.CODEPAGE_COUNT)));
        }
    }

    @Test
    void everyNativeUnderConcurrentCallersAndChangingArrays() throws InterruptedException {
        Cuemgr.setDetector(DETECTOR);
        Cuemgr.setTranslator(TRANSLATOR);
        Cuemgr.setDownloadFn(BACKEND);
        // The hashes as one thread alone computes them.
        Map<String, Integer> hashes = new HashMap<>();
        int[] out = new int[1];
        for (String text : TEXTS) {
            assertEquals(Cuemgr.OK, Cuemgr.stableHashUtf8(text, out));
            hashes.put(text, out[0]);
        }
        Shared shared = new Shared();
        AtomicReference<Throwable> failure = new AtomicReference<>();
        final long until = System.nanoTime() + RUN_NANOS;
        List<Thread> threads = new ArrayList<>();
        List<Caller> callers = new ArrayList<>();
        for (int i = 0; i < CALLERS; i++) {
            Caller caller = new Caller(shared, 0xC0FFEE + i, hashes);
            callers.add(caller);
            threads.add(new Thread(() -> caller.run(until)));
        }
        threads.add(new Thread(() -> shared.changeCounts(new Random(1), until)));
        threads.add(new Thread(() -> shared.changeRest(new Random(2), until)));
        AtomicLong failures = new AtomicLong();
        for (Thread t : threads) {
            t.setUncaughtExceptionHandler((thread, e) -> {
                failures.incrementAndGet();
                failure.compareAndSet(null, e);
            });
            t.start();
        }
        for (Thread t : threads) t.join();
        if (failure.get() != null) {
            throw new AssertionError(failures.get() + " thread(s) failed; the first", failure.get());
        }
        long stored = 0;
        long refused = 0;
        long spansAligned = 0;
        long spansRefused = 0;
        long calls = 0;
        for (Caller c : callers) {
            stored += c.stored;
            refused += c.refused;
            spansAligned += c.spansAligned;
            spansRefused += c.spansRefused;
            calls += c.calls;
        }
        System.out.println(calls + " rounds of calls; bulk loads: " + stored + " stored, " + refused + " refused;"
                + " alignments to spans: " + spansAligned + " done, " + spansRefused + " refused");
        assertTrue(stored > 0, "no bulk load got through");
        assertTrue(spansAligned > 0, "no alignment to spans got through");
    }
}
