package org.cuemgr;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import org.junit.jupiter.api.Test;

/** One track from creation to destruction, every step through the binding. */
class RoadTest extends LibraryReset {
    @Test
    void wholeRoadOfOneTrack() {
        int id = Cuemgr.create("movie.mkv", 0, 250, 1, 0, "srt");
        assertEquals(0, id);
        assertEquals("", Cuemgr.lastError());

        // Added out of start order; the two English cues overlap between 1500 and 2000.
        int[][] times = {{4000, 5000}, {1000, 2000}, {1500, 2500}, {6000, 7000}};
        String[][] lines = {
            {"Bonjour {\\i1}mes amis{\\i0}\\Nà demain"},
            {"Hello there", "General Kenobi"},
            {"How are you?"},
            {"Merci beaucoup"},
        };
        for (int i = 0; i < times.length; i++) {
            int cue = Cuemgr.addCue(id, times[i][0], times[i][1]);
            assertEquals(i, cue);
            for (String line : lines[i]) assertEquals(Cuemgr.OK, Cuemgr.addCueLine(id, cue, line));
        }
        assertEquals(Cuemgr.BAD_STATE, Cuemgr.addCueLine(id, 9, "no such cue"));
        assertEquals("bad cue", Cuemgr.lastError());
        assertEquals("", Cuemgr.fileHash(id));

        assertEquals(Cuemgr.OK, Cuemgr.finalize(id), Cuemgr.lastError());
        assertTrue(Cuemgr.fileHash(id).matches("[0-9]+"), Cuemgr.fileHash(id));
        assertTrue(Cuemgr.index(id) >= 0);
        assertEquals(-5, Cuemgr.addCue(id, 0, 1));
        assertEquals("already finalized", Cuemgr.lastError());

        List<String> seen = new ArrayList<>();
        Cuemgr.setDetector(text -> {
            seen.add(text);
            return text.contains("Bonjour") || text.contains("demain") || text.contains("Merci")
                    ? "fr" : "en";
        });
        assertEquals(Cuemgr.OK, Cuemgr.detectLanguages(id), Cuemgr.lastError());
        // Insertion order, with the styled line split into its cleaned parts.
        assertEquals(List.of("Bonjour  mes amis ", "à demain", "Hello there", "General Kenobi",
                "How are you?", "Merci beaucoup"), seen);
        assertEquals(2, Cuemgr.cueLineCount(id, 0));
        assertEquals("Bonjour  mes amis ", Cuemgr.cueLine(id, 0, 0));
        assertEquals("à demain", Cuemgr.cueLine(id, 0, 1));
        assertEquals("en", Cuemgr.language1(id)); // 3 lines each; ties go by byte order
        assertEquals("fr", Cuemgr.language2(id));
        assertEquals(3, Cuemgr.language1Lines(id));
        assertEquals(3, Cuemgr.language2Lines(id));
        assertEquals(1.0, Cuemgr.confidence(id));
        assertEquals(1, Cuemgr.isBilingual(id));

        assertEquals(Cuemgr.OK, Cuemgr.collectionAdd(id));
        assertEquals(Cuemgr.DUPLICATE, Cuemgr.collectionAdd(id));
        assertEquals("duplicate", Cuemgr.lastError());
        assertEquals(1, Cuemgr.warningCount());
        assertEquals("collection: duplicate Index " + Cuemgr.index(id) + " rejected", Cuemgr.warning(0));
        assertEquals(1, Cuemgr.collectionCount());
        assertEquals(id, Cuemgr.collectionAt(0));
        assertEquals(Cuemgr.OK, Cuemgr.setPrimary(id));
        assertEquals(id, Cuemgr.primary());
        assertEquals(-1, Cuemgr.secondary());

        Map<String, String> french = Map.of("English", "Anglais", "French", "Français");
        Cuemgr.setTranslator(french::get);
        assertEquals("[ Anglais & Français.srt ]", Cuemgr.displayName(id));
        assertEquals(Cuemgr.OK, Cuemgr.setTalveroServerFile(id, 1));
        assertEquals("{ [ Anglais & Français.srt ] }", Cuemgr.displayName(id));

        assertEquals("{\"collection_count\":1,\"primary\":" + id + ",\"secondary\":-1,\"items\":[{\"id\":"
                + id + ",\"index\":" + Cuemgr.index(id) + ",\"file_hash\":\"" + Cuemgr.fileHash(id)
                + "\",\"parent\":\"movie.mkv\",\"cues\":4,\"lang1\":\"en\",\"lang2\":\"fr\",\"delay_ms\":250}]}",
                Cuemgr.resultJson());

        // Cues are sorted by start: the overlap at 1700 holds cues 1 and 2.
        assertEquals(1, Cuemgr.cueAt(id, 1200));
        assertEquals(0, Cuemgr.cueAt(id, 4500));
        assertEquals(-1, Cuemgr.cueAt(id, 5500));
        assertEquals(3, Cuemgr.cueAtLinear(id, 6000));
        assertEquals(Cuemgr.OK, Cuemgr.activeCues(id, 1700));
        assertEquals(2, Cuemgr.activeCount());
        assertArrayEquals(new int[] {1, 2}, new int[] {Cuemgr.activeIndex(0), Cuemgr.activeIndex(1)});
        assertEquals(-1, Cuemgr.activeIndex(2));
        assertEquals(1000, Cuemgr.cueStartMs(id, 1));
        assertEquals(2000, Cuemgr.cueEndMs(id, 1));
        assertEquals("General Kenobi", Cuemgr.cueLine(id, 1, 1));
        assertTrue(Cuemgr.cueCharScore(id, 1) > 0);
        assertEquals(Cuemgr.OK, Cuemgr.cueSetConsumed(id, 1, 7));
        assertEquals(1, Cuemgr.cueConsumed(id, 1));
        assertEquals(1000 + 250 + 10, Cuemgr.effectiveMs(id, 1000, 1, 2, 7));
        assertEquals(Cuemgr.OK, Cuemgr.setDelayMs(id, -40));
        assertEquals(-40, Cuemgr.delayMs(id));
        assertEquals(Integer.MIN_VALUE, Cuemgr.effectiveMs(id, Integer.MAX_VALUE, 1, 40, 0));

        assertEquals(Cuemgr.OK, Cuemgr.setEncoding(id, "windows-1252"));
        assertEquals("windows-1252", Cuemgr.encoding(id));
        assertEquals(Cuemgr.OK, Cuemgr.setEncoding(id, null));
        assertNull(Cuemgr.encoding(id));

        assertEquals(Cuemgr.OK, Cuemgr.destroy(id));
        assertNull(Cuemgr.fileHash(id));
        assertEquals(0, Cuemgr.collectionCount());
        assertEquals(-1, Cuemgr.primary());
        assertEquals(Cuemgr.NO_SUCH_ID, Cuemgr.destroy(id));
        assertEquals("no such id", Cuemgr.lastError());
    }

    @Test
    void cleanLineAndItsParts() {
        assertEquals(Cuemgr.OK, Cuemgr.cleanLine("{\\an8}Top\\Nbottom {\\b1}bold{\\b0}"));
        assertEquals(2, Cuemgr.cleanPartCount());
        assertEquals(" Top", Cuemgr.cleanPart(0));
        assertEquals("bottom  bold ", Cuemgr.cleanPart(1));
        assertNull(Cuemgr.cleanPart(2));
        assertEquals(Cuemgr.BAD_STATE, Cuemgr.cleanLine(null));
        assertEquals("null", Cuemgr.lastError());
        assertEquals(0, Cuemgr.cleanPartCount());
    }

    @Test
    void downloadPassesItsHandlesThrough() {
        assertEquals(Cuemgr.BAD_STATE, Cuemgr.download(1, 2, 3));
        assertEquals("no download backend", Cuemgr.lastError());

        List<long[]> calls = new ArrayList<>();
        Cuemgr.setDownloadFn((first, second, third) -> {
            calls.add(new long[] {first, second, third});
            return -77;
        });
        assertEquals(-77, Cuemgr.download(0, 0x7fff_0000_1234L, -8));
        assertEquals("", Cuemgr.lastError());
        assertEquals(Cuemgr.BAD_STATE, Cuemgr.download(1, 0, 3));
        assertEquals(Cuemgr.BAD_STATE, Cuemgr.download(1, 2, 0));
        assertEquals("", Cuemgr.lastError());
        assertEquals(1, calls.size());
        assertArrayEquals(new long[] {0, 0x7fff_0000_1234L, -8}, calls.get(0));
    }
}
