package org.cuemgr;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Map;
import java.util.TreeMap;
import java.util.TreeSet;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** The Java class against the C header, and the neutral answers for what does not exist. */
class ApiTest extends LibraryReset {
    private static String header() throws IOException {
        String path = System.getProperty("cuemgr.header");
        assertTrue(path != null, "run with -Dcuemgr.header=<path of cuemgr.h>");
        return Files.readString(Path.of(path), StandardCharsets.UTF_8);
    }

    private static String camelCase(String cName) {
        StringBuilder out = new StringBuilder();
        boolean upper = false;
        for (char ch : cName.substring("cuemgr_".length()).toCharArray()) {
            if (ch == '_') {
                upper = true;
            } else {
                out.append(upper ? Character.toUpperCase(ch) : ch);
                upper = false;
            }
        }
        return out.toString();
    }

    // Every native method is registered by the JNI library's load, so a method missing there
    // would already have failed this class's loading.
    @Test
    void oneNativeMethodPerExportedFunction() throws IOException {
        TreeSet<String> exported = new TreeSet<>();
        Matcher m = Pattern.compile("CUEMGR_API[^(;]*?\\b(cuemgr_[a-z0-9_]+)\\(").matcher(header());
        while (m.find()) exported.add(camelCase(m.group(1)));
        TreeSet<String> natives = new TreeSet<>();
        for (Method method : Cuemgr.class.getDeclaredMethods()) {
            int mod = method.getModifiers();
            if (Modifier.isNative(mod)) {
                assertTrue(Modifier.isStatic(mod) && Modifier.isPublic(mod), method.toString());
                natives.add(method.getName());
            }
        }
        // addCues packs its String[] into one char array before it crosses, so the mirror of
        // cuemgr_add_cues is a public static method in Java that calls a native of CuemgrBulk.
        // Java strings are UTF-16, so that one method stands for cuemgr_add_cues_utf16 as well
        // (which its native calls).
        boolean packedAddCues = false;
        for (Method method : Cuemgr.class.getDeclaredMethods()) {
            int mod = method.getModifiers();
            if (method.getName().equals("addCues")) {
                packedAddCues = Modifier.isStatic(mod) && Modifier.isPublic(mod) && !Modifier.isNative(mod);
            }
        }
        assertTrue(packedAddCues);
        natives.add("addCues");
        natives.add("addCuesUtf16");
        assertEquals(exported, natives);
        assertEquals(81, natives.size());
    }

    @Test
    void constantsMatchTheHeader() throws Exception {
        Map<String, Integer> declared = new TreeMap<>();
        Matcher m = Pattern.compile("\\bCUEMGR_([A-Z_]+) = ([0-9]+)").matcher(header());
        while (m.find()) declared.put(m.group(1), Integer.valueOf(m.group(2)));
        assertEquals(21, declared.size(), declared.toString());
        for (Map.Entry<String, Integer> e : declared.entrySet()) {
            assertEquals(e.getValue(), Cuemgr.class.getField(e.getKey()).get(null), e.getKey());
        }
    }

    // The header names the functions that write the message buffer in one place, with their
    // number in words; the number must be that of the names, each a function of the header.
    @Test
    void messageBufferWritersAreCountedWhereTheyAreListed() throws IOException {
        String text = header();
        Matcher m = Pattern.compile("written by exactly ([a-z]+) functions:(.*?)\\. Each", Pattern.DOTALL)
                .matcher(text);
        assertTrue(m.find(), "the list of message-writing functions");
        TreeSet<String> listed = new TreeSet<>();
        Matcher name = Pattern.compile("cuemgr_[a-z0-9_]+").matcher(m.group(2));
        while (name.find()) {
            assertTrue(text.contains("CUEMGR_API int32_t " + name.group() + "(")
                    || text.contains("CUEMGR_API void " + name.group() + "("), name.group());
            listed.add(name.group());
        }
        String[] words = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
            "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen",
            "eighteen", "nineteen", "twenty", "twenty-one", "twenty-two"};
        assertTrue(listed.size() < words.length);
        assertEquals(words[listed.size()], m.group(1), listed.toString());
    }

    // None of these calls writes the message buffer, so the message of the create stays.
    @ParameterizedTest
    @ValueSource(ints = {-1, 5, 63, 64, Integer.MIN_VALUE})
    void neutralAnswersForNoSuchTrack(int id) {
        assertEquals(-5, Cuemgr.create(null, 0, 0, 0, 0, null));
        assertNull(Cuemgr.fileHash(id));
        assertEquals(-1, Cuemgr.index(id));
        assertNull(Cuemgr.parentFileHash(id));
        assertEquals(Cuemgr.NO_SUCH_ID, Cuemgr.setTalveroServerFile(id, 1));
        assertEquals(Cuemgr.NO_SUCH_ID, Cuemgr.setEncoding(id, "utf-8"));
        assertNull(Cuemgr.encoding(id));
        assertEquals(-1, Cuemgr.cueAt(id, 0));
        assertEquals(-1, Cuemgr.cueAtLinear(id, 0));
        assertEquals(Cuemgr.NO_SUCH_ID, Cuemgr.activeCues(id, 0));
        assertEquals(0, Cuemgr.activeCount());
        int[] room = {4};
        assertEquals(Cuemgr.NO_SUCH_ID, Cuemgr.activeCuesInto(id, 0, new int[4], room));
        assertEquals(0, room[0]);
        assertNull(Cuemgr.activeCueList(id, 0));
        assertEquals(-1L, Cuemgr.nextChangeMs(id, 0));
        assertEquals(0, Cuemgr.cueLines(id, 0).length);
        assertEquals(0, Cuemgr.cueStartMs(id, 0));
        assertEquals(0, Cuemgr.cueEndMs(id, 0));
        assertEquals(0, Cuemgr.cueLineCount(id, 0));
        assertNull(Cuemgr.cueLine(id, 0, 0));
        assertEquals(-1, Cuemgr.cueCharScore(id, 0));
        assertEquals(Cuemgr.BAD_STATE, Cuemgr.cueSetConsumed(id, 0, 1));
        assertEquals(0, Cuemgr.cueConsumed(id, 0));
        assertEquals(Cuemgr.NO_SUCH_ID, Cuemgr.setDelayMs(id, 5));
        assertEquals(0, Cuemgr.delayMs(id));
        assertEquals(10, Cuemgr.effectiveMs(id, 1, 2, 3, 4));
        assertNull(Cuemgr.language1(id));
        assertNull(Cuemgr.language2(id));
        assertEquals(0, Cuemgr.language1Lines(id));
        assertEquals(0, Cuemgr.language2Lines(id));
        assertEquals(0.0, Cuemgr.confidence(id));
        assertEquals(0, Cuemgr.isBilingual(id));
        assertNull(Cuemgr.displayName(id));
        assertEquals(Cuemgr.NO_SUCH_ID, Cuemgr.collectionRemove(id));
        assertEquals(-1, Cuemgr.collectionAt(0));
        assertNull(Cuemgr.warning(0));
        assertNull(Cuemgr.cleanPart(0));
        assertEquals("parent_file_hash required", Cuemgr.lastError());
    }

    @Test
    void selectionRefusesWhatNamesNoTrack() {
        assertEquals(Cuemgr.NO_SUCH_ID, Cuemgr.setPrimary(64));
        assertEquals(Cuemgr.NO_SUCH_ID, Cuemgr.setSecondary(0));
        assertEquals(Cuemgr.OK, Cuemgr.setPrimary(-7));
        assertEquals(-7, Cuemgr.primary());
        Cuemgr.closeTracks();
        assertEquals(-1, Cuemgr.primary());
        assertEquals("{\"collection_count\":0,\"primary\":-1,\"secondary\":-1,\"items\":[]}",
                Cuemgr.resultJson());
    }

    @Test
    void stableHashTakesAnArrayForItsOutPointer() {
        int[] out = {-1};
        assertEquals(Cuemgr.OK, Cuemgr.stableHashUtf8("字幕 😀", out));
        assertTrue(out[0] >= 0);
        int[] empty = {-1};
        assertEquals(Cuemgr.OK, Cuemgr.stableHashUtf8(null, empty));
        int[] emptyText = {-2};
        assertEquals(Cuemgr.OK, Cuemgr.stableHashUtf8("", emptyText));
        assertEquals(empty[0], emptyText[0]);
        assertEquals(Cuemgr.BAD_STATE, Cuemgr.stableHashUtf8("x", null));
        assertEquals(Cuemgr.BAD_STATE, Cuemgr.stableHashUtf8("x", new int[0]));
    }

    @Test
    void encodingNames() {
        assertEquals(Cuemgr.CODEPAGE_COUNT, Cuemgr.codepageCount());
        for (int i = 0; i < Cuemgr.CODEPAGE_COUNT; i++) {
            String name = Cuemgr.codepage(i);
            assertTrue(name != null && !name.isEmpty(), "codepage " + i);
        }
        assertNull(Cuemgr.codepage(-1));
        assertNull(Cuemgr.codepage(Cuemgr.CODEPAGE_COUNT));
    }
}
