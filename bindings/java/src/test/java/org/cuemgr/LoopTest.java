package org.cuemgr;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import java.lang.ref.WeakReference;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;

/**
 * Long runs: many callback calls inside one native call, many native calls, many
 * registrations. The JVM runs with -Xcheck:jni, which reports local references that pile up in
 * one native frame; ctest fails the test on that report.
 */
class LoopTest extends LibraryReset {
    private static final int LINES = 20_000;

    @Test
    void longDetectionKeepsLocalReferencesFlat() {
        int id = Cuemgr.create("long.mkv", 0, 0, 0, 0, "ass");
        for (int i = 0; i < LINES; i++) {
            int cue = Cuemgr.addCue(id, i * 10, i * 10 + 9);
            // Every fourth line is styled, so that detection cleans and replaces it.
            String line = (i % 4 == 0 ? "{\\i1}" : "") + "line " + i + " 😀";
            assertEquals(Cuemgr.OK, Cuemgr.addCueLine(id, cue, line));
        }
        assertEquals(Cuemgr.OK, Cuemgr.finalize(id), Cuemgr.lastError());
        int[] calls = {0};
        Cuemgr.setDetector(text -> {
            calls[0]++;
            return (text.hashCode() & 1) == 0 ? "en" : "eng";
        });
        assertEquals(Cuemgr.OK, Cuemgr.detectLanguages(id));
        assertEquals(LINES, calls[0]);
        assertEquals(LINES, Cuemgr.language1Lines(id) + Cuemgr.language2Lines(id));
        assertEquals(" line 0 😀", Cuemgr.cueLine(id, 0, 0));
    }

    @Test
    void manyThrowingDetectionsLeaveNothingPending() {
        int id = finalisedTrack("one", "two", "three");
        int[] calls = {0};
        Cuemgr.setDetector(text -> {
            calls[0]++;
            throw new IllegalStateException("always");
        });
        int thrown = 0;
        for (int round = 0; round < 5_000; round++) {
            try {
                Cuemgr.detectLanguages(id);
            } catch (IllegalStateException expected) {
                thrown++;
            }
        }
        // One throw ends the detector's part in each call, and each call rethrows its own.
        assertEquals(5_000, calls[0]);
        assertEquals(5_000, thrown);
    }

    @Test
    void manyCallsReturnFreshStrings() {
        int id = finalisedTrack("première ligne 字幕", "second line");
        Cuemgr.setDetector(text -> text.startsWith("première") ? "fr" : "en");
        assertEquals(Cuemgr.OK, Cuemgr.detectLanguages(id));
        Cuemgr.setTranslator(name -> name.equals("French") ? "Français" : "Anglais");
        String json = Cuemgr.resultJson();
        for (int i = 0; i < 50_000; i++) {
            assertEquals("première ligne 字幕", Cuemgr.cueLine(id, 0, 0));
            assertEquals("Anglais & Français", Cuemgr.displayName(id));
            assertEquals(json, Cuemgr.resultJson());
            assertEquals(Cuemgr.OK, Cuemgr.setEncoding(id, "enc " + (i % 10)));
            assertEquals("enc " + (i % 10), Cuemgr.encoding(id));
            assertNull(Cuemgr.cueLine(id, 0, 5));
        }
    }

    @Test
    void reRegisteringReleasesEveryReplacedCallback() throws InterruptedException {
        List<WeakReference<Object>> replaced = registerMany(3_000);
        Cuemgr.setDetector(null);
        Cuemgr.setTranslator(null);
        Cuemgr.setDownloadFn(null);
        // With no global reference left in the binding, every callback can be collected.
        for (int attempt = 0; attempt < 50 && replaced.stream().anyMatch(r -> r.get() != null); attempt++) {
            System.gc();
            Thread.sleep(20);
        }
        assertEquals(9_000, replaced.size());
        assertEquals(0, replaced.stream().filter(r -> r.get() != null).count(),
                "callbacks still held after unregistering");
    }

    // Registers `rounds` sets of fresh callbacks and checks now and then that the newest set is
    // the one called. Returns weak references to all of them; no strong one outlives this frame.
    private static List<WeakReference<Object>> registerMany(int rounds) {
        int id = finalisedTrack("one");
        List<WeakReference<Object>> registered = new ArrayList<>();
        int[] lastDetector = {-1};
        for (int i = 0; i < rounds; i++) {
            final int round = i;
            Detector detector = text -> {
                lastDetector[0] = round;
                return "en";
            };
            Translator translator = name -> name + " #" + round;
            DownloadBackend backend = (a, b, c) -> round;
            Cuemgr.setDetector(detector);
            Cuemgr.setTranslator(translator);
            Cuemgr.setDownloadFn(backend);
            registered.add(new WeakReference<>(detector));
            registered.add(new WeakReference<>(translator));
            registered.add(new WeakReference<>(backend));
            if (i % 100 == 0) {
                assertEquals(Cuemgr.OK, Cuemgr.detectLanguages(id));
                assertEquals(round, lastDetector[0]);
                assertEquals("English #" + round, Cuemgr.displayName(id));
                assertEquals(round, Cuemgr.download(1, 2, 3));
            }
        }
        return registered;
    }
}
