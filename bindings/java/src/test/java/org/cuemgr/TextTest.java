package org.cuemgr;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/** Texts through the binding's own UTF-16 to UTF-8 conversion, both ways. */
class TextTest extends LibraryReset {
    private static final String FFFD = "\uFFFD";

    @ParameterizedTest
    @ValueSource(strings = {
        "Café crème, naïve façade, Ærøskøbing",
        "日本語の字幕です",
        "中文字幕，繁體與简体",
        "한국어 자막",
        "😀🎬 emoji with a family 👩‍👩‍👧 and a flag 🇫🇷",
        "𠜎𠜱𠝹 outside the BMP",
        "mixed é 字 😀 ok",
    })
    void textsSurviveTheRoundTrip(String text) {
        int id = Cuemgr.create(text, 0, 0, 0, 0, null);
        assertTrue(id >= 0, Cuemgr.lastError());
        assertEquals(text, Cuemgr.parentFileHash(id));
        assertEquals(Cuemgr.OK, Cuemgr.setEncoding(id, text));
        assertEquals(text, Cuemgr.encoding(id));

        int cue = Cuemgr.addCue(id, 0, 1000);
        assertEquals(Cuemgr.OK, Cuemgr.addCueLine(id, cue, text));
        assertEquals(Cuemgr.OK, Cuemgr.addCueLine(id, cue, "{\\b1}" + text + "\\N" + text));
        // The library's strict decoder would refuse a first line in modified UTF-8.
        assertEquals(Cuemgr.OK, Cuemgr.finalize(id), Cuemgr.lastError());
        assertEquals(text, Cuemgr.cueLine(id, cue, 0));

        // Into Java through the detector, and the detector's answer back out as a code.
        List<String> seen = new ArrayList<>();
        Cuemgr.setDetector(t -> {
            seen.add(t);
            return "😀";
        });
        assertEquals(Cuemgr.OK, Cuemgr.detectLanguages(id));
        assertEquals(List.of(text, " " + text, text), seen);
        assertEquals("😀", Cuemgr.language1(id));
        assertEquals("😀", Cuemgr.displayName(id)); // an unknown code is shown as it is

        assertEquals(Cuemgr.OK, Cuemgr.cleanLine(text + "\\N{\\i1}" + text));
        assertEquals(text, Cuemgr.cleanPart(0));
        assertEquals(" " + text, Cuemgr.cleanPart(1));
    }

    @Test
    void translatorNamesOutsideTheBmpReachTheMenu() {
        int id = finalisedTrack("one", "two");
        Cuemgr.setDetector(t -> t.equals("one") ? "ja" : "zh");
        assertEquals(Cuemgr.OK, Cuemgr.detectLanguages(id));
        List<String> asked = new ArrayList<>();
        Cuemgr.setTranslator(name -> {
            asked.add(name);
            return name.equals("Japanese") ? "日本語 🇯🇵" : "𠜎文";
        });
        assertEquals("日本語 🇯🇵 & 𠜎文", Cuemgr.displayName(id));
        assertEquals(List.of("Japanese", "Chinese"), asked);
    }

    // 4-byte characters count as 4 bytes in the library's cuts: "." and 15 emoji make 61 bytes,
    // one more would pass the 63-byte limit of an extension.
    @Test
    void supplementaryCharactersArriveAsFourBytes() {
        int id = Cuemgr.create("movie.mkv", 0, 0, 0, 0, "😀".repeat(20));
        assertEquals("." + "😀".repeat(15), Cuemgr.displayName(id));
    }

    @ParameterizedTest
    @MethodSource("unpairedSurrogates")
    void unpairedSurrogatesBecomeReplacementCharacters(String in, String out) {
        int id = Cuemgr.create(in, 0, 0, 0, 0, null);
        assertEquals(out, Cuemgr.parentFileHash(id));
        int cue = Cuemgr.addCue(id, 0, 1);
        assertEquals(Cuemgr.OK, Cuemgr.addCueLine(id, cue, in));
        assertEquals(Cuemgr.OK, Cuemgr.finalize(id), Cuemgr.lastError());
        assertEquals(out, Cuemgr.cueLine(id, cue, 0));

        int[] inHash = {-1};
        int[] outHash = {-1};
        assertEquals(Cuemgr.OK, Cuemgr.stableHashUtf8(in, inHash));
        assertEquals(Cuemgr.OK, Cuemgr.stableHashUtf8(out, outHash));
        assertEquals(outHash[0], inHash[0]);
    }

    static List<Arguments> unpairedSurrogates() {
        return List.of(
                Arguments.of("a\uD800b", "a" + FFFD + "b"),
                Arguments.of("\uDC00", FFFD),
                Arguments.of("end \uD83D", "end " + FFFD),
                Arguments.of("\uDE00\uD83D", FFFD + FFFD), // low before high is no pair
                Arguments.of("\uD83D\uD83D\uDE00", FFFD + "😀"));
    }

    // Longer texts than the binding decodes on the stack.
    @Test
    void longTextsSurviveTheRoundTrip() {
        String text = "é字😀 ".repeat(3_000);
        int id = Cuemgr.create(text, 0, 0, 0, 0, null);
        assertEquals(text, Cuemgr.parentFileHash(id));
        int cue = Cuemgr.addCue(id, 0, 1);
        assertEquals(Cuemgr.OK, Cuemgr.addCueLine(id, cue, text));
        assertEquals(text, Cuemgr.cueLine(id, cue, 0));
    }

    @Test
    void textEndsAtNul() {
        int id = Cuemgr.create("ab\u0000cd", 0, 0, 0, 0, null);
        assertEquals("ab", Cuemgr.parentFileHash(id));
    }

    @ParameterizedTest
    @MethodSource("invalidUtf8")
    void invalidUtf8ComesBackAsReplacementCharacters(byte[] bytes, String expected) {
        int id = Cuemgr.create("movie.mkv", 0, 0, 0, 0, null);
        int cue = Cuemgr.addCue(id, 0, 1000);
        assertEquals(Cuemgr.OK, Cuemgr.addCueLine(id, cue, "valid first line"));
        // Only a cue's first line must be valid UTF-8; later lines are kept as bytes.
        assertEquals(Cuemgr.OK, RawText.addCueLine(id, cue, bytes));
        assertEquals(expected, Cuemgr.cueLine(id, cue, 1));
        assertEquals(Cuemgr.OK, RawText.setEncoding(id, bytes));
        assertEquals(expected, Cuemgr.encoding(id));

        assertEquals(Cuemgr.OK, Cuemgr.finalize(id));
        List<String> seen = new ArrayList<>();
        Cuemgr.setDetector(t -> {
            seen.add(t);
            return null;
        });
        assertEquals(Cuemgr.NO_LANGUAGE, Cuemgr.detectLanguages(id));
        assertEquals(List.of("valid first line", expected), seen);
    }

    static List<Arguments> invalidUtf8() {
        return List.of(
                Arguments.of(RawText.bytes('a', 0x80, 'b'), "a" + FFFD + "b"), // stray continuation
                Arguments.of(RawText.bytes(0xC0, 0xAF), FFFD + FFFD), // overlong '/'
                Arguments.of(RawText.bytes(0xE0, 0x80, 0xAF), FFFD.repeat(3)), // overlong, 3 bytes
                Arguments.of(RawText.bytes(0xED, 0xA0, 0x80), FFFD.repeat(3)), // encoded surrogate
                Arguments.of(RawText.bytes(0xF4, 0x90, 0x80, 0x80), FFFD.repeat(4)), // above U+10FFFF
                Arguments.of(RawText.bytes(0xF5, 0x80), FFFD + FFFD),
                Arguments.of(RawText.bytes(0xFF, 'x'), FFFD + "x"),
                Arguments.of(RawText.bytes(0xE6, 0x97), FFFD), // truncated at the end
                Arguments.of(RawText.bytes(0xE6, 0x97, 'A'), FFFD + "A"),
                Arguments.of(RawText.bytes(0xF0, 0x9F, 0x98, 'x'), FFFD + "x"),
                Arguments.of(RawText.bytes(0xC3), FFFD),
                // CESU-8, what NewStringUTF would expect for an emoji: two encoded surrogates.
                Arguments.of(RawText.bytes(0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80), FFFD.repeat(6)),
                Arguments.of(RawText.bytes(0xF0, 0x9F, 0x98, 0x80, 0xC3, 0xA9), "😀é"));
    }
}
