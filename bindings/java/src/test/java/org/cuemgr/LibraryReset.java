package org.cuemgr;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;

/** Takes the process-wide library state back to the state after load around every test. */
abstract class LibraryReset {
    @BeforeEach
    @AfterEach
    void resetLibrary() {
        Cuemgr.clear();
        Cuemgr.setDetector(null);
        Cuemgr.setTranslator(null);
        Cuemgr.setDownloadFn(null);
        Cuemgr.setBilingualThreshold(0.7);
    }

    /** Creates a track with one cue per text, a second apart, and finalises it. */
    static int finalisedTrack(String... firstLines) {
        int id = Cuemgr.create("movie.mkv", 0, 0, 0, 0, null);
        assertTrue(id >= 0, Cuemgr.lastError());
        for (int i = 0; i < firstLines.length; i++) {
            int cue = Cuemgr.addCue(id, i * 1000, i * 1000 + 900);
            assertEquals(i, cue);
            assertEquals(Cuemgr.OK, Cuemgr.addCueLine(id, cue, firstLines[i]));
        }
        assertEquals(Cuemgr.OK, Cuemgr.finalize(id), Cuemgr.lastError());
        return id;
    }
}
