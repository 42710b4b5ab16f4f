package org.cuemgr;

import java.lang.ref.SoftReference;
import java.util.Arrays;

/**
 * The cuemgr subtitle-track engine: one static method for every function of the C library
 * ({@code cuemgr_add_cue_line} is {@link #addCueLine}, and so on), with the same arguments,
 * results and rules.
 *
 * <p>All state is process-wide and lives in the native library; there is nothing to create
 * or close. Every method is {@code synchronized} on this class, so calls from several threads
 * are taken one at a time, as the library requires; callbacks run on the calling thread inside
 * the call that uses them, holding that lock, so a callback must not wait for another thread
 * that uses this class.
 *
 * <p>Texts are Java strings both ways. The binding converts them to and from UTF-8 itself, so
 * characters outside the BMP (emoji, rare CJK) arrive intact; an unpaired surrogate going in
 * and bytes that are not valid UTF-8 coming out become U+FFFD. A U+0000 ends a text going in,
 * as the library takes NUL-terminated texts. Null stands for the C null pointer. Every string
 * returned is a copy, so the C rules about how long a returned pointer stays valid do not
 * apply; the value is the library's text at the moment of the call.
 *
 * <p>Ids, cue indices, times and status codes are {@code int}. A status is {@link #OK} or one
 * of the positive codes below; methods returning an id or a cue index return the negated code
 * on failure. The message buffer read by {@link #lastError} is written by these fifteen
 * methods: {@link #create}, {@link #destroy}, {@link #clear}, {@link #addCue}, {@link #addCueLine},
 * {@link #addCues}, {@link #reserveCues}, {@link #finalize(int)}, {@link #cleanLine}, {@link #detectLanguages},
 * {@link #collectionAdd}, {@link #download}, {@link #align}, {@link #alignSpans} and
 * {@link #applyAlignment}. Each empties it and writes its message on failure; every other method
 * leaves it alone. Getters return a neutral value (null, 0, -1 or 0.0) for an id, cue, line or
 * position that does not exist.
 *
 * <p>The native part is {@code libcuemgr_jni.so}, loaded when this class is first used; it
 * needs {@code libcuemgr.so} next to it.
 */
public final class Cuemgr {
    /** Success; the message buffer is empty. */
    public static final int OK = 0;
    /** "no such id"; also "not in the collection" and a refused selection. */
    public static final int NO_SUCH_ID = 1;
    /** "detect no languages". */
    public static final int NO_LANGUAGE = 2;
    /** "no detector". */
    public static final int NO_DETECTOR = 3;
    /** "duplicate". */
    public static final int DUPLICATE = 4;
    /**
     * Wrong state or bad argument: "parent_file_hash required", "already finalized", "bad cue",
     * "not finalized", "hash", "hash utf8", "hash index", "null", "no download backend",
     * "aligned to itself", "bad options", "bad range", "empty", "no alignment", "bad count",
     * "bad span".
     */
    public static final int BAD_STATE = 5;
    /** "oom", "too many handles", "collection full". */
    public static final int NO_MEMORY = 6;

    /** Tracks the library holds at once. */
    public static final int MAX_TRACKS = 64;
    /** Entries of the collection. */
    public static final int MAX_COLLECTION = 128;
    /** Warnings kept until {@link #clear}. */
    public static final int MAX_WARNINGS = 64;
    /** Parts of one cleaned line. */
    public static final int MAX_CLEAN_PARTS = 64;
    /** Entries of the active list. */
    public static final int MAX_ACTIVE = 256;
    /** Encoding names. */
    public static final int CODEPAGE_COUNT = 140;
    /** What {@link #nextChangeMs} returns when no cue boundary follows (CUEMGR_NEVER_MS). */
    public static final long NEVER_MS = Long.MAX_VALUE;

    /** Option of {@link #align}: also try the common framerate ratios. */
    public static final int ALIGN_RATE = 1;
    /** Option of {@link #align}: also allow a piecewise map where the track was cut differently. */
    public static final int ALIGN_SEGMENTS = 2;
    /** The search range of {@link #align} when rangeMs is 0: 10 minutes either way. */
    public static final int ALIGN_DEFAULT_RANGE_MS = 600000;
    /** {@link #alignReason}: the track holds no result. */
    public static final int ALIGN_NO_RESULT = 0;
    /** {@link #alignReason}: matched. */
    public static final int ALIGN_MATCHED = 1;
    /** {@link #alignReason}: too few cues to tell (eight or fewer covered stretches where the tracks meet). */
    public static final int ALIGN_TOO_FEW = 2;
    /** {@link #alignReason}: not the same film (a segment's fit does not stand above the best chance gives). */
    public static final int ALIGN_OTHER_FILM = 3;
    /** {@link #alignReason}: distant offsets fit nearly as well. */
    public static final int ALIGN_AMBIGUOUS = 4;
    /** {@link #alignReason}: a part of the track fits no better than chance where the map puts it. */
    public static final int ALIGN_IN_DOUBT = 5;

    static {
        System.loadLibrary("cuemgr_jni");
    }

    private Cuemgr() {}

    // Arrays the native side fills for activeCueList and cueLines (under the class lock), of
    // which those return copies: a Java array is cheaper made here than through JNI.
    private static final int[] activeScratch = new int[MAX_ACTIVE];
    private static final String[] lineScratch = new String[8];

    // The arrays addCues packs the lines into (their characters, and each line's length), with
    // the copy of the line counts that it checks and hands on, kept for the next call (new ones
    // of megabytes cost a tenth of a large load to clear), but softly, so that the collector
    // can take them back when memory runs short. Used only under the class lock; the native
    // side reads no further than the call's own lines.
    private static final class Packing {
        char[] text = new char[0];
        int[] lengths = new int[0];
        int[] counts = new int[0];
    }

    private static SoftReference<Packing> packing = new SoftReference<>(null);

    private static Packing packing() {
        Packing kept = packing.get();
        if (kept != null) return kept;
        Packing fresh = new Packing();
        packing = new SoftReference<>(fresh);
        return fresh;
    }

    // ------------------------------------------------------------ tracks and the message buffer

    /**
     * Creates a track in the lowest free slot.
     *
     * @param parentFileHash the text by which the application identifies the media file;
     *     required
     * @param index the track's Index number, 0 to derive it from the content at finalisation
     * @param delayMs the track's delay
     * @param bracketed non-zero wraps the display name in "[ " and " ]"
     * @param extraFlag accepted and ignored
     * @param extension null or "" for none; "pgssub" becomes " PGS"; a text starting with '.'
     *     is kept whole; any other text gets a '.' in front and is cut to 63 UTF-8 bytes in all
     *     (never inside a character)
     * @return the id (0..63), -5 "parent_file_hash required" (null or empty parent), -6 "too
     *     many handles" (64 tracks in use) or -6 "oom". Empties the message buffer on entry.
     */
    public static synchronized native int create(String parentFileHash, int index, int delayMs,
            int bracketed, int extraFlag, String extension);

    /**
     * Releases a track and everything it owns, removes it from the collection (the rest keep
     * their order) and from the selection. The active list is left alone.
     *
     * @return 0, or 1 "no such id". Empties the message buffer and writes the message on
     *     failure.
     * @throws IllegalStateException when called from inside a {@link Detector}; the library
     *     is not called then
     */
    public static synchronized native int destroy(int id);

    /**
     * Releases every track and empties the collection, the selection (both -1), the warnings,
     * the cleaned parts, the active list, the JSON text and the message buffer. The registered
     * callbacks and the bilingual threshold stay as set.
     *
     * @throws IllegalStateException when called from inside a {@link Detector}; the library
     *     is not called then
     */
    public static synchronized native void clear();

    /** The track's content hash as decimal text ("" before finalisation), or null. */
    public static synchronized native String fileHash(int id);

    /**
     * The track's Index, or -1 for no such track. Before finalisation this is the value given
     * to {@link #create} (possibly 0 or negative); finalisation makes it non-negative.
     */
    public static synchronized native int index(int id);

    /** The parent text given to {@link #create}, or null. */
    public static synchronized native String parentFileHash(int id);

    /**
     * Marks the track as a server file (non-zero) or not; the display name is then wrapped in
     * "{ " and " }".
     *
     * @return 0, or 1 for no such track (message buffer untouched)
     */
    public static synchronized native int setTalveroServerFile(int id, int serverFile);

    /**
     * Stores an encoding name for the track (any text; null clears it). The library only
     * stores it.
     *
     * @return 0, or 1 for no such track (message buffer untouched)
     */
    public static synchronized native int setEncoding(int id, String encoding);

    /** The stored encoding name, or null (none set or no such track). */
    public static synchronized native String encoding(int id);

    /**
     * The message of the last failure, or "". It changes with the next call of one of the
     * methods that write the message buffer (listed in the class comment).
     */
    public static synchronized native String lastError();

    // ------------------------------------------------------------ cues and finalisation

    /**
     * Appends a cue without lines to an open track; the times are stored unchanged (an end
     * before the start is allowed).
     *
     * @return the cue index (0, 1, 2 ... in insertion order, stable for the life of the track),
     *     -1 "no such id", -5 "already finalized" or -6 "oom" (track unchanged).
     *     Empties the message buffer and writes the message on failure.
     */
    public static synchronized native int addCue(int id, int startMs, int endMs);

    /**
     * Appends text (null adds the empty line) as the cue's next line.
     *
     * @return 0, 1 "no such id", 5 "bad cue" (checked before the finalised state), 5 "already
     *     finalized" or 6 "oom" (the line is not added).
     *     Empties the message buffer and writes the message on failure.
     */
    public static synchronized native int addCueLine(int id, int cue, String text);

    /**
     * Makes room for count more cues on an open track, so that adding them (one at a time or
     * with {@link #addCues}) does not grow the cue array again; nothing a getter reads changes.
     *
     * @return 0, 1 "no such id", 5 "already finalized", 5 "bad count" (count negative) or 6
     *     "oom" (also when the cue count would pass Integer.MAX_VALUE; the track is unchanged).
     *     Empties the message buffer and writes the message on failure.
     */
    public static synchronized native int reserveCues(int id, int count);

    /**
     * Finalises the track: scores every cue by its visible text, hashes the first line of
     * every cue in insertion order into the file hash, settles the Index, sorts the cues by
     * start time and closes the cue list. May be repeated. (This static method with an
     * argument is unrelated to {@code Object.finalize()}.)
     *
     * @return 0, 1 "no such id", 5 "hash", 5 "hash utf8", 5 "hash index" or 6 "oom". A failed
     *     first finalisation leaves the track open; a failed repeat leaves it finalised with
     *     its previous start-time order.
     *     Empties the message buffer and writes the message on failure.
     */
    public static synchronized native int finalize(int id);

    // ------------------------------------------------------------ lookup and timing
    // None of these writes the message buffer. Times are on the track's own clock.

    /**
     * The cue that shows at tMs on a finalised track: among the cues with start &lt;= tMs &lt;
     * end, the one with the greatest char score, the earliest added among equals. Cues with a
     * negative start are never reported.
     *
     * @return the cue index, or -1 (none, no such track, not finalised, no cues)
     */
    public static synchronized native int cueAt(int id, int tMs);

    /**
     * The same choice as {@link #cueAt} made by one pass over every cue, on any track
     * (finalised or not); also finds cues with a negative start.
     *
     * @return the cue index or -1
     */
    public static synchronized native int cueAtLinear(int id, int tMs);

    /**
     * Fills the active list with the cues of a finalised track that contain tMs (negative
     * starts excepted), in start-time order, at most 256. The list is emptied first on every
     * path.
     *
     * @return 0, or 1 for no such track or a track that is not finalised
     */
    public static synchronized native int activeCues(int id, int tMs);

    /** Number of entries in the active list, 0..256. */
    public static synchronized native int activeCount();

    /** Entry i of the active list (a cue index of the track last asked), or -1 out of range. */
    public static synchronized native int activeIndex(int i);

    /** The cue's start time, 0 for no such track or cue. */
    public static synchronized native int cueStartMs(int id, int cue);

    /** The cue's end time, 0 for no such track or cue. */
    public static synchronized native int cueEndMs(int id, int cue);

    /** The cue's number of lines, 0 for no such track or cue. */
    public static synchronized native int cueLineCount(int id, int cue);

    /**
     * Line number {@code line} of a cue, or null for no such track, cue or line. Language
     * detection may replace a cue's lines by their cleaned parts.
     */
    public static synchronized native String cueLine(int id, int cue, int line);

    /**
     * The cue's char score (-1 before finalisation or for a cue of blank lines), -1 when
     * absent.
     */
    public static synchronized native int cueCharScore(int id, int cue);

    /**
     * Sets the application's consumed mark (non-zero stores 1).
     *
     * @return 0, or 5 for any failure, no such track included
     */
    public static synchronized native int cueSetConsumed(int id, int cue, int flag);

    /** The consumed mark, 0 or 1; 0 when absent. */
    public static synchronized native int cueConsumed(int id, int cue);

    /**
     * Replaces the track's delay (any value).
     *
     * @return 0, or 1 for no such track
     */
    public static synchronized native int setDelayMs(int id, int delayMs);

    /** The track's delay, 0 for no such track. */
    public static synchronized native int delayMs(int id);

    /** ms1 + ms2 + ms3 + ms4 + the track's delay (0 for no such track), wrapping in 32 bits. */
    public static synchronized native int effectiveMs(int id, int ms1, int ms2, int ms3, int ms4);

    // ------------------------------------------------------------ playback helpers
    // For a host that asks at every frame; none of these writes the message buffer.

    /**
     * The next time after tMs at which {@link #cueAt} or {@link #activeCues} can answer
     * otherwise on a finalised track: the smallest start or end greater than tMs among the cues
     * the lookups can report (start &gt;= 0, end &gt; start). Both answer for every time from
     * tMs up to it as they do for tMs, so a player may skip its calls until then.
     *
     * @return that time, {@link #NEVER_MS} when no boundary follows (no cues included), or -1
     *     for no such track or a track that is not finalised
     */
    public static synchronized native long nextChangeMs(int id, int tMs);

    /**
     * The active list at tMs copied into out, leaving the library's own active list alone.
     *
     * @param out receives the entries; may be null when count[0] is 0
     * @param count element 0 gives the room of out and receives the number of entries written,
     *     the first min(room, 256) of the list {@link #activeCues} would make; null or empty
     *     stands for the C null pointer
     * @return 0; 1 (count[0] set to 0) for no such track or a track that is not finalised; 5
     *     for count null or empty, a negative room, out null with room given, or a room larger
     *     than out, touching nothing
     */
    public static synchronized native int activeCuesInto(int id, int tMs, int[] out, int[] count);

    // ------------------------------------------------------------ bulk calls
    // One crossing into the library instead of one per cue, line or entry, with the same text
    // rules and results as the calls they stand for.

    /**
     * The active list at tMs as an array, in start-time order, at most 256 entries; the
     * library's own active list ({@link #activeCount}, {@link #activeIndex}) is left alone.
     *
     * @return the cue indices (empty when no cue contains tMs), or null for no such track or a
     *     track that is not finalised
     */
    public static synchronized int[] activeCueList(int id, int tMs) {
        final int n = CuemgrBulk.activeCuesInto(id, tMs, activeScratch);
        return n < 0 ? null : Arrays.copyOf(activeScratch, n);
    }

    /**
     * All lines of a cue, as {@link #cueLine} gives them one by one.
     *
     * @return the lines; empty for a cue without lines and for no such track or cue
     */
    public static synchronized String[] cueLines(int id, int cue) {
        final int n = CuemgrBulk.cueLinesInto(id, cue, lineScratch);
        if (n <= lineScratch.length) {
            final String[] lines = Arrays.copyOf(lineScratch, n);
            Arrays.fill(lineScratch, 0, n, null);
            return lines;
        }
        final String[] lines = new String[n];
        CuemgrBulk.cueLinesInto(id, cue, lines);
        return lines;
    }

    /**
     * Adds cues with their lines in one call ({@code cuemgr_add_cues_utf16}, which takes the
     * lines as UTF-16 with this binding's text rules): cue i gets startsMs[i] and endsMs[i] and
     * the next lineCounts[i] entries of lines, stored as {@link #addCue} followed by
     * {@link #addCueLine} for each line would store them (a null line is the empty text, as
     * there). All or nothing: on failure no cue is added, and the message buffer holds the
     * message ("no such id", "already finalized" or "oom"). The lines' characters and
     * lengths are packed into two arrays for the crossing, which are kept for the next call
     * through a soft reference (the collector may take them back whenever memory runs short);
     * they are as long as the most characters and lines one call has packed since the
     * collector last took them back. The line counts are copied into an array kept in the same
     * way and checked and used from there, and each line is used as one read of it gives it:
     * when another thread changes the arrays during the call, the call stores the cues of the
     * values it read, or throws for them, and nothing else.
     *
     * @return the number of cues added (all of them), or the negated status (-1, -5, -6); -6
     *     with an OutOfMemoryError pending when the JVM cannot hand over the arrays
     * @throws IllegalArgumentException when an array is null, the three int arrays differ in
     *     length, a line count is negative, or the line counts do not add up to lines.length;
     *     nothing is added then
     */
    public static synchronized int addCues(int id, int[] startsMs, int[] endsMs, int[] lineCounts,
                                           String[] lines) {
        if (startsMs == null || endsMs == null || lineCounts == null || lines == null) {
            throw new IllegalArgumentException("addCues: null array");
        }
        if (startsMs.length != endsMs.length || startsMs.length != lineCounts.length) {
            throw new IllegalArgumentException("addCues: starts, ends and line counts differ in length");
        }
        // Another thread may change the caller's arrays while this runs: the line counts are
        // checked and handed on from a copy, so that a count that passed the check is the count
        // used, and each line is used as one read of it gives it.
        Packing kept = packing();
        final int n = lineCounts.length;
        if (kept.counts.length < n) kept.counts = new int[n];
        final int[] counts = kept.counts;
        System.arraycopy(lineCounts, 0, counts, 0, n);
        long total = 0;
        for (int i = 0; i < n; i++) {
            if (counts[i] < 0) throw new IllegalArgumentException("addCues: negative line count");
            total += counts[i];
        }
        if (total != lines.length) {
            throw new IllegalArgumentException("addCues: line counts do not add up to lines.length");
        }
        // The lines' characters in one array, each line's length beside it (-1 for null), so
        // that the native side reads them all without a JNI call per line. A first look at the
        // lines only sizes the characters' array: each line is then read once more, and that
        // read is the one measured and copied (the array grows should another thread have put
        // a longer line in meanwhile).
        long chars = 0;
        for (String line : lines) {
            if (line != null) chars += line.length();
        }
        if (chars > MAX_PACKED_CHARS) {
            throw new IllegalArgumentException("addCues: too many characters for one call");
        }
        if (kept.lengths.length < lines.length) kept.lengths = new int[lines.length];
        if (kept.text.length < chars) kept.text = new char[(int) chars];
        final int[] lengths = kept.lengths;
        char[] text = kept.text;
        int at = 0;
        for (int i = 0; i < lines.length; i++) {
            String line = lines[i];
            if (line == null) {
                lengths[i] = -1;
                continue;
            }
            int len = line.length();
            lengths[i] = len;
            if (len > text.length - at) text = kept.text = grown(text, at, len);
            line.getChars(0, len, text, at);
            at += len;
        }
        return CuemgrBulk.addCues(id, startsMs, endsMs, counts, text, lengths);
    }

    // The most characters one addCues call packs (a Java array cannot be much longer).
    private static final int MAX_PACKED_CHARS = Integer.MAX_VALUE - 8;

    // The characters' array with room for len more after the first `at`, at least doubled.
    private static char[] grown(char[] text, int at, int len) {
        long need = (long) at + len;
        if (need > MAX_PACKED_CHARS) {
            throw new IllegalArgumentException("addCues: too many characters for one call");
        }
        return Arrays.copyOf(text, (int) Math.min(MAX_PACKED_CHARS, Math.max(need, 2L * text.length)));
    }

    // ------------------------------------------------------------ stable hash

    /**
     * The stable 32-bit hash of a text (null is the empty text), 0..2147483647, the same on
     * every platform. Never touches the message buffer.
     *
     * @param out receives the hash in element 0; null or an empty array stands for the C null
     *     pointer
     * @return 0 with the hash stored, or 5 (out null or empty, or text not valid UTF-8, which
     *     a Java string cannot be) leaving out alone
     */
    public static synchronized native int stableHashUtf8(String text, int[] out);

    // ------------------------------------------------------------ line cleaning

    /**
     * Cleans one styled line: override blocks "{...}" become one space, a backslash followed by
     * an uppercase N becomes a line break, and the result is split at line breaks into at
     * most 64 parts. The previous parts are released first on every path.
     *
     * @return 0, 5 "null" (text null) or 6 "oom"; empties the message buffer on entry
     * @throws IllegalStateException when called from inside a {@link Detector}; the library
     *     is not called then
     */
    public static synchronized native int cleanLine(String text);

    /** Number of parts of the last cleaned line, 0..64. */
    public static synchronized native int cleanPartCount();

    /**
     * Part i of the last cleaned line, or null out of range. The parts change with the next
     * cleaning ({@link #cleanLine}, or a detection that cleans a line) and {@link #clear}.
     */
    public static synchronized native String cleanPart(int i);

    // ------------------------------------------------------------ language detection

    /**
     * Registers the detector; null unregisters. Kept across {@link #clear}. The binding holds
     * the object until it is replaced or unregistered.
     */
    public static synchronized native void setDetector(Detector detector);

    /**
     * Sets the bilingual threshold, clamped to 0..1 (NaN is stored and makes no track
     * bilingual). Starts at 0.7; kept across {@link #clear}.
     */
    public static synchronized native void setBilingualThreshold(double threshold);

    /**
     * Shows every line of a finalised track to the detector, in insertion order, and keeps the
     * two most voted codes (ties by byte order) with their line counts. Styled lines are
     * cleaned first and the cue's lines are replaced by the cleaned parts, which also replaces
     * the parts of an earlier {@link #cleanLine}. A cleaning that runs out of memory leaves
     * "oom" in the message buffer although the detection goes on.
     *
     * @return 0, 1 "no such id", 5 "not finalized", 3 "no detector" or 2 "detect no
     *     languages". Empties the message buffer and writes the message on failure.
     * @throws IllegalStateException when called from inside a {@link Detector}; the library
     *     is not called then
     * @throws RuntimeException (or any other throwable) the first one the detector threw during
     *     this call, after the library call has finished
     */
    public static synchronized native int detectLanguages(int id);

    /** The first language code ("" when none), or null for no such track. */
    public static synchronized native String language1(int id);

    /** The second language code ("" when none), or null for no such track. */
    public static synchronized native String language2(int id);

    /** Lines voted for the first language; 0 for no such track. */
    public static synchronized native int language1Lines(int id);

    /** Lines voted for the second language; 0 for no such track. */
    public static synchronized native int language2Lines(int id);

    /** The smaller line count divided by the larger, 0.0 when either is 0 or no such track. */
    public static synchronized native double confidence(int id);

    /** 1 when the track has two languages whose confidence is above the threshold, else 0. */
    public static synchronized native int isBilingual(int id);

    // ------------------------------------------------------------ display names

    /**
     * Registers the translator; null unregisters. Kept across {@link #clear}. The binding holds
     * the object until it is replaced or unregistered.
     */
    public static synchronized native void setTranslator(Translator translator);

    /**
     * Rebuilds and returns the track's menu name: the (translated) name of the first language,
     * or "A &amp; B" for a bilingual track, then the extension, wrapped in "[ ... ]" when
     * bracketed and in "{ ... }" when a server file; at most 511 UTF-8 bytes, never cut inside
     * a character. Unknown codes are shown as they are. Never touches the message buffer.
     *
     * @return the name, or null for no such track, also when the translator destroyed the
     *     track (or cleared the library) during the call
     * @throws RuntimeException (or any other throwable) the first one the translator threw
     *     during this call, after the library call has finished
     */
    public static synchronized native String displayName(int id);

    // ------------------------------------------------------------ collection, selection, warnings

    /**
     * Appends a finalised track to the collection.
     *
     * @return 0, 1 "no such id", 5 "not finalized", 4 "duplicate" (a track with the same Index
     *     is in the collection, the track itself included; the warning "collection: duplicate
     *     Index N rejected" is recorded while fewer than 64 are held) or 6 "collection full".
     *     Empties the message buffer and writes the message on failure.
     */
    public static synchronized native int collectionAdd(int id);

    /**
     * Removes the first entry equal to id, keeping the order of the rest, and clears each
     * selection naming it.
     *
     * @return 0, or 1 when id is not in the collection (nothing changes)
     */
    public static synchronized native int collectionRemove(int id);

    /** Number of tracks in the collection. */
    public static synchronized native int collectionCount();

    /** The id at collection position i, or -1 out of range. */
    public static synchronized native int collectionAt(int i);

    /**
     * Selects the primary track. A negative value is stored as given (-1 clears); an id of a
     * track in use is stored whether finalised or collected or not.
     *
     * @return 0, or 1 for a value above 63 or a free slot (the selection stays)
     */
    public static synchronized native int setPrimary(int id);

    /** Selects the secondary track, under the rules of {@link #setPrimary}. */
    public static synchronized native int setSecondary(int id);

    /** The primary id as stored (-1 for none). */
    public static synchronized native int primary();

    /** The secondary id as stored (-1 for none). */
    public static synchronized native int secondary();

    /** Clears both selections; the collection stays. */
    public static synchronized native void closeTracks();

    /** Number of warnings held, 0..64. */
    public static synchronized native int warningCount();

    /** Warning i, or null out of range. Warnings stay until {@link #clear}. */
    public static synchronized native String warning(int i);

    // ------------------------------------------------------------ JSON summary

    /**
     * The collection and the selection as one line of compact JSON:
     * {@code {"collection_count":N,"primary":P,"secondary":S,"items":[{"id":..,"index":..,
     * "file_hash":"..","parent":"..","cues":..,"lang1":"..","lang2":"..","delay_ms":..},...]}}.
     * Never null. "{}" marks a failed summary (no memory, or a text that is not valid UTF-8).
     * Never touches the message buffer.
     */
    public static synchronized native String resultJson();

    // ------------------------------------------------------------ encoding names

    /** Number of encoding names, always 140. */
    public static synchronized native int codepageCount();

    /** Encoding name at position i (0..139), or null. */
    public static synchronized native String codepage(int i);

    // ------------------------------------------------------------ download pass-through

    /**
     * Registers the download backend; null unregisters. Kept across {@link #clear}. The
     * binding holds the object until it is replaced or unregistered.
     */
    public static synchronized native void setDownloadFn(DownloadBackend backend);

    /**
     * Hands a request to the backend and returns its result unchanged. The three values are
     * passed to the library as C pointers (0 is null). Empties the message buffer on entry.
     *
     * @return the backend's result; 5 "no download backend" when none is registered (checked
     *     first), or 5 with an empty message buffer when second or third is 0 (the backend is
     *     not called)
     * @throws RuntimeException (or any other throwable) the one the backend threw, after the
     *     library call has finished
     */
    public static synchronized native int download(long first, long second, long third);

    // ------------------------------------------------------------ alignment to a reference track

    /**
     * Aligns finalised track id to finalised track refId from the cue times alone and keeps the
     * result in id's slot; neither track changes. The result follows the delay convention of
     * {@link #setDelayMs}: for a time t on the reference's clock, the time to ask on the track's
     * clock is t * rate + the delay of the segment holding t. The constant offset is the exact
     * optimum of the overlap of both tracks' coverage over every millisecond in
     * [-rangeMs, rangeMs] (0 for the default, {@link #ALIGN_DEFAULT_RANGE_MS}); among equal
     * overlaps the offset nearest 0, and of d and -d the negative one. Any call whose id is
     * accepted drops the track's earlier result first. Empties the message buffer once both
     * ids are accepted.
     *
     * @param options 0, or {@link #ALIGN_RATE} and {@link #ALIGN_SEGMENTS} or-ed together
     * @return 0, 1 "no such id", 5 "aligned to itself", 5 "not finalized", 5 "bad options",
     *     5 "bad range" (negative), 5 "empty" (a track without a cue of positive duration) or
     *     6 "oom"
     */
    public static synchronized native int align(int id, int refId, int options, int rangeMs);

    /**
     * Aligns finalised track id to a reference given as time spans instead of a track: span i
     * covers [startsMs[i], endsMs[i]) on the reference's clock, for instance the stretches of
     * speech a voice-activity detector found in the film's audio. The spans may come in any
     * order and overlap; their union stands where {@link #align} has the reference track's
     * coverage, with the same options, range, result and getters. The arrays are copied once
     * before the search and not kept. Empties the message buffer once the id is accepted; any
     * call whose id is accepted drops the track's earlier result first.
     *
     * @param startsMs the spans' starts; null stands for the C null pointer
     * @param endsMs the spans' ends, as many as starts
     * @return 0, 1 "no such id", 5 "not finalized", 5 "bad options", 5 "bad range", 5 "bad count"
     *     (the arrays of different lengths), 5 "empty" (no span, or the track without a cue of
     *     positive duration), 5 "null" (an array null while the other has spans), 5 "bad span"
     *     (a start not before its end) or 6 "oom"
     */
    public static synchronized native int alignSpans(int id, int[] startsMs, int[] endsMs, int options, int rangeMs);

    /** The best constant offset at rate 1, for {@link #setDelayMs}; 0 without a result. */
    public static synchronized native int alignDelayMs(int id);

    /** The result's rate (1.0 or one of the framerate ratios), 0.0 without a result. */
    public static synchronized native double alignRate(int id);

    /** Number of segments, at least 1 with a result (1 means no split), 0 without. */
    public static synchronized native int alignSegmentCount(int id);

    /** Where segment i starts on the reference's clock (segment 0 at its first cue); 0 when absent. */
    public static synchronized native int alignSegmentFromMs(int id, int i);

    /** The delay of segment i; 0 when absent. */
    public static synchronized native int alignSegmentDelayMs(int id, int i);

    /** Share of the track's covered time that the reference covers too, as the tracks are; 0.0 without a result. */
    public static synchronized native double alignScoreBefore(int id);

    /**
     * The same share after the alignment, computed on the times exactly as
     * {@link #applyAlignment} writes them; 0.0 without a result.
     */
    public static synchronized native double alignScoreAfter(int id);

    /**
     * The verdict: 1 when the alignment is right for the track as a whole (every segment stands
     * above the best chance gives, its optimum apart from distant offsets, no part in doubt),
     * 0 otherwise ({@link #alignReason} says why) and without a result. A result that does not
     * match is still kept and can be read and applied; a host should not apply it without
     * asking.
     */
    public static synchronized native int alignMatched(int id);

    /**
     * How clearly the alignment stands above the best chance gives as many placements of as
     * many cues, 0..1 (the weakest segment's, lowered for an ambiguous optimum or a part in
     * doubt); matched from 0.2 on when nothing else stands against it. 0.0 without a result.
     */
    public static synchronized native double alignConfidence(int id);

    /**
     * Why the verdict is what it is: {@link #ALIGN_MATCHED}, {@link #ALIGN_TOO_FEW},
     * {@link #ALIGN_OTHER_FILM}, {@link #ALIGN_AMBIGUOUS}, {@link #ALIGN_IN_DOUBT}, or
     * {@link #ALIGN_NO_RESULT} without a result.
     */
    public static synchronized native int alignReason(int id);

    /** The number of stretches in doubt (only with {@link #ALIGN_IN_DOUBT}); 0 without a result. */
    public static synchronized native int alignDoubtCount(int id);

    /** Stretch in doubt i: its start on the track's own clock; 0 for no such stretch. */
    public static synchronized native int alignDoubtFromMs(int id, int i);

    /** Stretch in doubt i: its end on the track's own clock; 0 for no such stretch. */
    public static synchronized native int alignDoubtToMs(int id, int i);

    /** Stretch in doubt i: the delay it fits best at (as a segment's); 0 for no such stretch. */
    public static synchronized native int alignDoubtDelayMs(int id, int i);

    /**
     * Rewrites the track's cue times with its result (rounded to the millisecond, clamped to
     * 32 bits), so that its own clock becomes the reference's; the insertion order, the lines,
     * file_hash and the Index stay, the lookups follow the new times, and the result is dropped.
     * Empties the message buffer once the id is accepted.
     *
     * @return 0, 1 "no such id", 5 "no alignment" or 6 "oom" (nothing changed)
     */
    public static synchronized native int applyAlignment(int id);
}
