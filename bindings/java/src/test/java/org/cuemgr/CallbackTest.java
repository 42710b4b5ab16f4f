package org.cuemgr;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;
import org.junit.jupiter.api.Test;

/** Java exceptions thrown inside callbacks, and callbacks calling back into the library. */
class CallbackTest extends LibraryReset {
    static final class Boom extends RuntimeException {
        private static final long serialVersionUID = 1L;

        Boom(String message) {
            super(message);
        }
    }

    @Test
    void throwingDetectorReachesTheCallerAndTheLibraryStaysUsable() {
        int id = finalisedTrack("one", "two", "three", "four");
        AtomicInteger calls = new AtomicInteger();
        Boom boom = new Boom("detector failed");
        Cuemgr.setDetector(text -> {
            if (calls.incrementAndGet() == 2) throw boom;
            return "en";
        });
        assertSame(boom, assertThrows(Boom.class, () -> Cuemgr.detectLanguages(id)));
        // The lines after the throw are not shown to the detector.
        assertEquals(2, calls.get());

        // The same detector, now past its failing call, and the rest of the library still work.
        assertEquals(Cuemgr.OK, Cuemgr.detectLanguages(id));
        assertEquals("en", Cuemgr.language1(id));
        assertEquals(4, Cuemgr.language1Lines(id));
        assertEquals("English", Cuemgr.displayName(id));
        assertEquals(Cuemgr.OK, Cuemgr.collectionAdd(id));
        assertEquals(Cuemgr.OK, Cuemgr.destroy(id));
    }

    @Test
    void errorsOtherThanRuntimeExceptionsPassToo() {
        int id = finalisedTrack("one");
        Cuemgr.setDetector(text -> {
            throw new AssertionError("not a runtime exception");
        });
        AssertionError e = assertThrows(AssertionError.class, () -> Cuemgr.detectLanguages(id));
        assertEquals("not a runtime exception", e.getMessage());
    }

    @Test
    void throwingTranslatorFallsBackToTheEnglishNameAndRethrows() {
        int id = finalisedTrack("one", "two");
        Cuemgr.setDetector(text -> text.equals("one") ? "de" : "fr");
        assertEquals(Cuemgr.OK, Cuemgr.detectLanguages(id));
        Cuemgr.setTranslator(name -> {
            if (name.equals("French")) throw new Boom("no French");
            return "Deutsch";
        });
        assertEquals("no French", assertThrows(Boom.class, () -> Cuemgr.displayName(id)).getMessage());

        Cuemgr.setTranslator(name -> name.equals("French") ? "Französisch" : "Deutsch");
        assertEquals("Deutsch & Französisch", Cuemgr.displayName(id));
    }

    @Test
    void translatorDestroyingTheTrackItNamesGivesNull() {
        int id = finalisedTrack("one");
        int other = finalisedTrack("two");
        Cuemgr.setDetector(text -> "en");
        assertEquals(Cuemgr.OK, Cuemgr.detectLanguages(id));
        Cuemgr.setTranslator(name -> {
            assertEquals(Cuemgr.OK, Cuemgr.destroy(id));
            return "Anglais";
        });
        assertNull(Cuemgr.displayName(id));

        assertEquals(Cuemgr.OK, Cuemgr.detectLanguages(other));
        Cuemgr.setTranslator(name -> {
            Cuemgr.clear();
            return "Anglais";
        });
        assertNull(Cuemgr.displayName(other));
    }

    @Test
    void throwingBackendCountsAsFiveAndRethrows() {
        Boom boom = new Boom("network down");
        Cuemgr.setDownloadFn((a, b, c) -> {
            throw boom;
        });
        assertSame(boom, assertThrows(Boom.class, () -> Cuemgr.download(1, 2, 3)));
        Cuemgr.setDownloadFn((a, b, c) -> (int) (a + b + c));
        assertEquals(6, Cuemgr.download(1, 2, 3));
    }

    // The backend may use the library; an exception that a nested call rethrows belongs to
    // that call, and the backend decides whether it escapes.
    @Test
    void backendCallingTheLibraryKeepsExceptionsApart() {
        int id = finalisedTrack("one");
        Cuemgr.setDetector(text -> {
            throw new Boom("inner detector");
        });
        Cuemgr.setDownloadFn((a, b, c) -> {
            try {
                Cuemgr.detectLanguages(id);
                return 0;
            } catch (Boom e) {
                return 9;
            }
        });
        assertEquals(9, Cuemgr.download(1, 2, 3));

        Cuemgr.setDownloadFn((a, b, c) -> Cuemgr.detectLanguages(id));
        assertEquals("inner detector",
                assertThrows(Boom.class, () -> Cuemgr.download(1, 2, 3)).getMessage());

        // A backend that leaves a message in the buffer: it stays there.
        Cuemgr.setDownloadFn((a, b, c) -> Cuemgr.destroy(63));
        assertEquals(Cuemgr.NO_SUCH_ID, Cuemgr.download(1, 2, 3));
        assertEquals("no such id", Cuemgr.lastError());
    }

    // Each of these would free what the running detection walks.
    @Test
    void detectorCannotFreeWhatTheDetectionWalks() {
        int id = finalisedTrack("one", "two");
        Runnable[] forbidden = {
            Cuemgr::clear, () -> Cuemgr.destroy(id), () -> Cuemgr.cleanLine("x"),
            () -> Cuemgr.detectLanguages(id),
            // also by way of the download backend
            () -> Cuemgr.download(1, 2, 3),
        };
        Cuemgr.setDownloadFn((a, b, c) -> Cuemgr.destroy(id));
        List<String> refused = new ArrayList<>();
        Cuemgr.setDetector(text -> {
            for (Runnable call : forbidden) {
                try {
                    call.run();
                } catch (IllegalStateException e) {
                    refused.add(e.getMessage());
                }
            }
            return "en";
        });
        assertEquals(Cuemgr.OK, Cuemgr.detectLanguages(id));
        assertEquals(10, refused.size());
        assertEquals(List.of("Cuemgr.clear must not be called from a detector",
                "Cuemgr.destroy must not be called from a detector",
                "Cuemgr.cleanLine must not be called from a detector",
                "Cuemgr.detectLanguages must not be called from a detector",
                "Cuemgr.destroy must not be called from a detector"), refused.subList(0, 5));
        assertEquals(2, Cuemgr.language1Lines(id));

        // Not caught by the detector, the refusal reaches the caller; outside a detector the
        // same calls work.
        Cuemgr.setDetector(text -> {
            Cuemgr.clear();
            return "en";
        });
        assertThrows(IllegalStateException.class, () -> Cuemgr.detectLanguages(id));
        assertEquals("one", Cuemgr.cueLine(id, 0, 0));
        assertEquals(Cuemgr.OK, Cuemgr.download(1, 2, 3));
        assertEquals(Cuemgr.NO_SUCH_ID, Cuemgr.destroy(id));
    }

    @Test
    void detectorMayReplaceItselfDuringADetection() {
        int id = finalisedTrack("one", "two", "three");
        Detector second = text -> "fr";
        Cuemgr.setDetector(text -> {
            Cuemgr.setDetector(second);
            return "en";
        });
        assertEquals(Cuemgr.OK, Cuemgr.detectLanguages(id));
        assertEquals("fr", Cuemgr.language1(id));
        assertEquals(2, Cuemgr.language1Lines(id));
        assertEquals("en", Cuemgr.language2(id));
    }

    @Test
    void callbacksStayAcrossClearAndNullUnregisters() {
        Cuemgr.setDetector(text -> "en");
        Cuemgr.setTranslator(name -> "Anglais");
        Cuemgr.setDownloadFn((a, b, c) -> 42);
        Cuemgr.clear();
        int id = finalisedTrack("one");
        assertEquals(Cuemgr.OK, Cuemgr.detectLanguages(id));
        assertEquals("Anglais", Cuemgr.displayName(id));
        assertEquals(42, Cuemgr.download(1, 2, 3));

        Cuemgr.setDetector(null);
        Cuemgr.setTranslator(null);
        Cuemgr.setDownloadFn(null);
        assertEquals(Cuemgr.NO_DETECTOR, Cuemgr.detectLanguages(id));
        assertEquals("no detector", Cuemgr.lastError());
        assertEquals("English", Cuemgr.displayName(id));
        assertEquals(Cuemgr.BAD_STATE, Cuemgr.download(1, 2, 3));
        assertEquals("no download backend", Cuemgr.lastError());
    }
}
