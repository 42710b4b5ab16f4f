/*
 * cuemgr: a native subtitle-track engine.
 *
 * This header is the whole public interface of libcuemgr; nothing outside it is API.
 *
 * All state is process-wide and static: there is no context object and no initialisation
 * call. The library keeps up to 64 tracks, a collection of up to 128 entries, a primary and a
 * secondary selection, warnings, the parts of the last cleaned line, the last active-cue list
 * and the last JSON summary. Calls must come from one thread at a time; callbacks run
 * synchronously on the caller's thread inside the call that uses them.
 *
 * Conventions
 * - Texts handed in are NUL-terminated UTF-8 and are copied when kept. Texts handed out stay
 *   owned by the library: never free or change them. Each function says how long its pointer
 *   stays valid.
 * - A track id is a slot number. An id is accepted when it lies in 0..63 and its slot is in
 *   use; any other value, negative ones included, names no track. -1 means "none".
 * - Status results: 0 success, or one of the positive codes below. Functions that return an id
 *   or a cue index return it on success and the negated code (-1, -5, -6) on failure.
 * - The message buffer (cuemgr_last_error) is written by exactly sixteen functions:
 *   cuemgr_create, cuemgr_destroy, cuemgr_clear, cuemgr_add_cue, cuemgr_add_cue_line,
 *   cuemgr_add_cues, cuemgr_add_cues_utf16, cuemgr_reserve_cues, cuemgr_finalize,
 *   cuemgr_clean_line, cuemgr_detect_languages, cuemgr_collection_add, cuemgr_download,
 *   cuemgr_align, cuemgr_align_spans and cuemgr_apply_alignment. Each empties it (on entry or
 *   once the id is accepted) and writes its message on failure; an id that is not accepted
 *   writes "no such id". Every other function leaves the buffer untouched, also when it fails.
 * - Getters return a neutral value (NULL, 0, -1 or 0.0, as documented) for an id, cue, line or
 *   position that does not exist.
 */
#ifndef CUEMGR_CUEMGR_H
#define CUEMGR_CUEMGR_H

#include <stdint.h>

#if defined(CUEMGR_BUILDING_LIBRARY)
#define CUEMGR_API __attribute__((visibility("default")))
#else
#define CUEMGR_API
#endif

/* The functions throw nothing; C++11 and later are told so (C++98/03 have no noexcept). */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define CUEMGR_NOEXCEPT noexcept
#else
#define CUEMGR_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes, with the messages the message-writing functions (listed above) use for them. */
enum cuemgr_status {
    CUEMGR_OK = 0,          /* success; the message buffer is empty */
    CUEMGR_NO_SUCH_ID = 1,  /* "no such id"; also "not in the collection" / "refused" */
    CUEMGR_NO_LANGUAGE = 2, /* "detect no languages" */
    CUEMGR_NO_DETECTOR = 3, /* "no detector" */
    CUEMGR_DUPLICATE = 4,   /* "duplicate" */
    CUEMGR_BAD_STATE = 5,   /* "parent_file_hash required", "already finalized", "bad cue",
                               "not finalized", "hash", "hash utf8", "hash index", "null",
                               "no download backend", "aligned to itself", "bad options",
                               "bad range", "empty", "no alignment", "bad count",
                               "bad span" */
    CUEMGR_NO_MEMORY = 6    /* "oom", "too many handles", "collection full" */
};

/* Capacities. */
enum cuemgr_limits {
    CUEMGR_MAX_TRACKS = 64,
    CUEMGR_MAX_COLLECTION = 128,
    CUEMGR_MAX_WARNINGS = 64,
    CUEMGR_MAX_CLEAN_PARTS = 64,
    CUEMGR_MAX_ACTIVE = 256,
    CUEMGR_CODEPAGE_COUNT = 140
};

/*
 * Language detector. Called with the registered context (never dereferenced by the library)
 * and one text, valid only during the call. Returns a language code, or NULL for no answer;
 * an empty code is no answer either. The library reads the answer at once (a comparison, then
 * a copy of at most 15 bytes) and never frees it, so it must stay valid until the detector is
 * called again or returns control for good; one reused buffer is fine. The detector must not
 * call cuemgr_clean_line, cuemgr_detect_languages, cuemgr_destroy or cuemgr_clear. It must
 * return normally: an exception thrown out of it ends the process (the library's functions
 * are noexcept), and a longjmp out of it leaves the library's state half updated.
 */
typedef const char *(*cuemgr_detect_fn)(void *ctx, const char *text);

/*
 * Translator of English language names. Called with the registered context and an English
 * name from the library's language table; returns the name to show, or NULL to keep the
 * English one. Within one cuemgr_display_name call it may be called twice (first language,
 * then second) before either answer is copied, so the first answer must stay valid across the
 * second call. The library never frees an answer and keeps no pointer to it after the call.
 * It may call other library functions, destroying the track being named or clearing the
 * library included: cuemgr_display_name then returns NULL. It must return normally, as the
 * detector must: no exception thrown out of it, no longjmp out of it.
 */
typedef const char *(*cuemgr_translate_fn)(void *ctx, const char *english_name);

/*
 * Download backend. Called with the registered context and the three arguments of
 * cuemgr_download exactly as given; second and third are never NULL when it is called. What
 * they mean and what the result means belong to the host. The backend may call other library
 * functions; whatever they leave in the message buffer stays there. It must return normally,
 * as the detector must: no exception thrown out of it, no longjmp out of it.
 */
typedef int32_t (*cuemgr_download_fn)(void *ctx, void *first, void *second, void *third);

/* ---------------------------------------------------------------- tracks and the message buffer */

/*
 * Creates a track in the lowest free slot and returns its id (0..63).
 * parent_file_hash: the text by which the host identifies the media file; copied; required.
 * index: the track's Index number, 0 to derive it from the content at finalisation.
 * delay_ms: the track's delay. bracketed: non-zero wraps the display name in "[ " and " ]".
 * extra_flag: accepted and ignored.
 * extension: NULL or "" for none; "pgssub" becomes " PGS"; a text starting with '.' is kept
 * whole; any other text gets a '.' in front and is cut to 63 bytes in all (never inside a
 * UTF-8 character). A failed copy of the extension leaves the track without one.
 * Returns the id, -5 "parent_file_hash required" (NULL or empty parent), -6 "too many handles"
 * (64 tracks in use) or -6 "oom". Empties the message buffer on entry.
 */
CUEMGR_API int32_t cuemgr_create(const char *parent_file_hash, int32_t index, int32_t delay_ms,
                                 int32_t bracketed, int32_t extra_flag,
                                 const char *extension) CUEMGR_NOEXCEPT;

/*
 * Releases a track and everything it owns, removes it from the collection (the rest keep their
 * order) and from the selection. Returns 0, or 1 "no such id". Every pointer obtained for the
 * track (texts, lines, codes, display name) becomes invalid. The active list is left alone.
 */
CUEMGR_API int32_t cuemgr_destroy(int32_t id) CUEMGR_NOEXCEPT;

/*
 * Releases every track and empties the collection, the selection (both -1), the warnings, the
 * cleaned parts, the active list, the JSON text and the message buffer. The registered
 * callbacks and the bilingual threshold stay as set. Every pointer the library handed out,
 * other than encoding names, becomes invalid.
 */
CUEMGR_API void cuemgr_clear(void) CUEMGR_NOEXCEPT;

/*
 * The track's content hash as decimal text ("" before finalisation), or NULL for no such
 * track. The text lies in the track's slot: it changes when the track is finalised and is gone
 * when the track is destroyed.
 */
CUEMGR_API const char *cuemgr_file_hash(int32_t id) CUEMGR_NOEXCEPT;

/*
 * The track's Index, or -1 for no such track. Before finalisation this is the value given to
 * cuemgr_create (possibly 0 or negative); finalisation makes it non-negative.
 */
CUEMGR_API int32_t cuemgr_index(int32_t id) CUEMGR_NOEXCEPT;

/* The parent text given to cuemgr_create, or NULL. Valid until the track is destroyed. */
CUEMGR_API const char *cuemgr_parent_file_hash(int32_t id) CUEMGR_NOEXCEPT;

/* Marks the track as a server file (non-zero) or not; the display name is then wrapped in
 * "{ " and " }". Returns 0, or 1 for no such track (message buffer untouched). */
CUEMGR_API int32_t cuemgr_set_talvero_server_file(int32_t id, int32_t server_file) CUEMGR_NOEXCEPT;

/*
 * Stores a copy of an encoding name for the track (any text; NULL clears it). The library only
 * stores it. A failed copy leaves no name and still returns 0. Returns 0, or 1 for no such
 * track (message buffer untouched).
 */
CUEMGR_API int32_t cuemgr_set_encoding(int32_t id, const char *encoding) CUEMGR_NOEXCEPT;

/* The stored encoding name, or NULL (none set or no such track). Valid until the next
 * cuemgr_set_encoding of the track or its destruction. */
CUEMGR_API const char *cuemgr_encoding(int32_t id) CUEMGR_NOEXCEPT;

/* The message of the last failure, or "". Always a valid pointer; the text changes with the
 * next call that writes the message buffer. */
CUEMGR_API const char *cuemgr_last_error(void) CUEMGR_NOEXCEPT;

/* ---------------------------------------------------------------- cues and finalisation */

/*
 * Appends a cue without lines to an open track; the times are stored unchanged (an end before
 * the start is allowed). Returns the cue index (0, 1, 2 ... in insertion order, stable for the
 * life of the track), -1 "no such id", -5 "already finalized" or -6 "oom" (track unchanged).
 */
CUEMGR_API int32_t cuemgr_add_cue(int32_t id, int32_t start_ms, int32_t end_ms) CUEMGR_NOEXCEPT;

/*
 * Appends a copy of text (NULL adds the empty line) as the cue's next line. Texts are taken as
 * bytes; only a cue's first line must be valid UTF-8, for finalisation. Returns 0, 1 "no such
 * id", 5 "bad cue" (checked before the finalised state), 5 "already finalized" or 6 "oom"
 * (the line is not added).
 */
CUEMGR_API int32_t cuemgr_add_cue_line(int32_t id, int32_t cue, const char *text) CUEMGR_NOEXCEPT;

/*
 * Appends n cues with their lines in one call: cue i gets starts_ms[i] and ends_ms[i] and the
 * next line_counts[i] entries of lines as its lines (a NULL entry adds the empty line), as
 * cuemgr_add_cue followed by cuemgr_add_cue_line for each line would store them; lines holds
 * the sum of line_counts entries. The cue array grows at most once: to exactly the cues needed
 * when that at least doubles it, else to twice its room. All or nothing: on failure no cue of
 * the call is added. Returns the cue index of the first cue added (the cue count before the
 * call, also for n 0), -1 "no such id", -5 "already finalized", -5 "bad count" (n or a line
 * count negative), -5 "null" (an array NULL while it has entries to read) or -6 "oom" (also
 * when the cue count would pass INT32_MAX). Writes the message buffer like cuemgr_add_cue.
 * Each time, line count, line pointer and (in cuemgr_add_cues_utf16) line length is read
 * once: when another thread changes the arrays during the call, the call stores or refuses the
 * cues of the values it read, and reads no further than those values describe.
 */
CUEMGR_API int32_t cuemgr_add_cues(int32_t id, int32_t n, const int32_t *starts_ms,
                                   const int32_t *ends_ms, const int32_t *line_counts,
                                   const char *const *lines) CUEMGR_NOEXCEPT;

/*
 * cuemgr_add_cues for hosts whose strings are UTF-16 (Java, Windows): the lines' units come one
 * after another in units, line j (counting over all cues) taking the next line_lengths[j]
 * units; a negative length stands for a NULL line (the empty line). Each line is stored as its
 * UTF-8: a surrogate that is not part of a pair becomes U+FFFD, and a U+0000 ends the line
 * (the units after it up to the line's length are skipped). units may be NULL when no line
 * has a positive length. Returns and writes the message buffer as cuemgr_add_cues, "null"
 * also for line_lengths NULL while a cue has lines.
 * The conversion takes a block of units at a time: runs of ASCII 8 units at a time where the
 * CPU has SSE2 or NEON (4 elsewhere), where most lines of up to 48 units go in one step; on
 * arm64, and on x86-64 with SSSE3, other units of the Basic Multilingual Plane (accented Latin,
 * Cyrillic, Greek, CJK) 8 at a time as well.
 */
CUEMGR_API int32_t cuemgr_add_cues_utf16(int32_t id, int32_t n, const int32_t *starts_ms,
                                         const int32_t *ends_ms, const int32_t *line_counts,
                                         const uint16_t *units, const int32_t *line_lengths) CUEMGR_NOEXCEPT;

/*
 * Makes room for count more cues on an open track, so that adding them (one at a time or in
 * bulk) does not grow the cue array again; nothing a getter reads changes. Returns 0, 1 "no
 * such id", 5 "already finalized", 5 "bad count" (count negative) or 6 "oom" (also when the
 * cue count would pass INT32_MAX; the track is unchanged). Writes the message buffer like
 * cuemgr_add_cue.
 */
CUEMGR_API int32_t cuemgr_reserve_cues(int32_t id, int32_t count) CUEMGR_NOEXCEPT;

/*
 * Finalises the track: scores every cue by its visible text, hashes the first line of every
 * cue in insertion order into file_hash, settles the Index, sorts the cues by start time and
 * closes the cue list. May be repeated. Returns 0, 1 "no such id", 5 "hash" (a track without
 * cues whose parent text is not valid UTF-8), 5 "hash utf8" (a first line that is not valid
 * UTF-8), 5 "hash index" or 6 "oom". A failed first finalisation leaves the track open (its
 * cues already scored); a failed repeat leaves it finalised with its previous start-time order.
 */
CUEMGR_API int32_t cuemgr_finalize(int32_t id) CUEMGR_NOEXCEPT;

/* ---------------------------------------------------------------- lookup and timing
 * None of these functions writes the message buffer, and the lookups allocate nothing except
 * where stated. Times are on the track's own clock: the lookups apply no delay. */

/*
 * The cue that shows at t_ms on a finalised track: among the cues with start <= t_ms < end,
 * the one with the greatest char_score, the earliest added among equals. Cues with a negative
 * start are never reported. Returns the cue index, or -1 (none, no such track, not finalised,
 * no cues).
 */
CUEMGR_API int32_t cuemgr_cue_at(int32_t id, int32_t t_ms) CUEMGR_NOEXCEPT;

/*
 * The same choice made by one pass over every cue, on any track (finalised or not); also finds
 * cues with a negative start. Allocates nothing. Returns the cue index or -1.
 */
CUEMGR_API int32_t cuemgr_cue_at_linear(int32_t id, int32_t t_ms) CUEMGR_NOEXCEPT;

/*
 * Fills the active list with the cues of a finalised track that contain t_ms (negative starts
 * excepted), in start-time order, at most 256. The list is emptied first on every path.
 * Returns 0, or 1 for no such track or a track that is not finalised.
 */
CUEMGR_API int32_t cuemgr_active_cues(int32_t id, int32_t t_ms) CUEMGR_NOEXCEPT;

/* Number of entries in the active list, 0..256. */
CUEMGR_API int32_t cuemgr_active_count(void) CUEMGR_NOEXCEPT;

/* Entry i of the active list (a cue index of the track last asked), or -1 out of range. */
CUEMGR_API int32_t cuemgr_active_index(int32_t i) CUEMGR_NOEXCEPT;

/* Cue fields, on any track; 0 for no such track or cue. */
CUEMGR_API int32_t cuemgr_cue_start_ms(int32_t id, int32_t cue) CUEMGR_NOEXCEPT;
CUEMGR_API int32_t cuemgr_cue_end_ms(int32_t id, int32_t cue) CUEMGR_NOEXCEPT;
CUEMGR_API int32_t cuemgr_cue_line_count(int32_t id, int32_t cue) CUEMGR_NOEXCEPT;

/*
 * Line number `line` of a cue, or NULL for no such track, cue or line. Valid until language
 * detection replaces the cue's lines, the track is destroyed or the library is cleared.
 */
CUEMGR_API const char *cuemgr_cue_line(int32_t id, int32_t cue, int32_t line) CUEMGR_NOEXCEPT;

/*
 * The cue's char_score as the last cuemgr_finalize of the track set it, or -1 when absent.
 * Every finalisation scores all cues before anything can fail, so after a failed first
 * finalisation the scores are set although the track stays open (cuemgr_cue_at_linear ranks
 * by them). -1 for a cue added since, and for a cue of blank lines; language detection
 * rescores a cue whose lines it replaces.
 */
CUEMGR_API int32_t cuemgr_cue_char_score(int32_t id, int32_t cue) CUEMGR_NOEXCEPT;

/* Sets the host's consumed mark (non-zero stores 1). Returns 0, or 5 for any failure,
 * no such track included. */
CUEMGR_API int32_t cuemgr_cue_set_consumed(int32_t id, int32_t cue, int32_t flag) CUEMGR_NOEXCEPT;

/* The consumed mark, 0 or 1; 0 when absent. */
CUEMGR_API int32_t cuemgr_cue_consumed(int32_t id, int32_t cue) CUEMGR_NOEXCEPT;

/* Replaces the track's delay (any value). Returns 0, or 1 for no such track. */
CUEMGR_API int32_t cuemgr_set_delay_ms(int32_t id, int32_t delay_ms) CUEMGR_NOEXCEPT;

/* The track's delay, 0 for no such track. */
CUEMGR_API int32_t cuemgr_delay_ms(int32_t id) CUEMGR_NOEXCEPT;

/* ms1 + ms2 + ms3 + ms4 + the track's delay (0 for no such track), wrapping in 32 bits. */
CUEMGR_API int32_t cuemgr_effective_ms(int32_t id, int32_t ms1, int32_t ms2, int32_t ms3,
                                       int32_t ms4) CUEMGR_NOEXCEPT;

/* ---------------------------------------------------------------- playback helpers
 * For a host that asks at every frame. The lookups above remember, per track, the stretch
 * between two cue boundaries that their last answer came from, so that a time inside it (or
 * just past it) is answered without a search; finalising again, language detection,
 * cuemgr_destroy and cuemgr_clear make them forget it. The results never depend on it.
 * Neither function below writes the message buffer or allocates. */

/* The value of cuemgr_next_change_ms when no cue boundary follows the time. */
#define CUEMGR_NEVER_MS INT64_MAX

/*
 * The next time after t_ms at which cuemgr_cue_at or cuemgr_active_cues can answer otherwise
 * on a finalised track: the smallest start or end greater than t_ms among the cues the lookups
 * can report (start >= 0 and end > start). Both answer for every time from t_ms up to it as
 * they do for t_ms, so a host may skip its calls until playback reaches it. Returns that time,
 * CUEMGR_NEVER_MS when no such boundary follows (a track without cues included), or -1 for no
 * such track or a track that is not finalised; a real boundary is never negative.
 */
CUEMGR_API int64_t cuemgr_next_change_ms(int32_t id, int32_t t_ms) CUEMGR_NOEXCEPT;

/*
 * The active list at t_ms copied into the caller's array in one call: on entry *count is the
 * room of out (out may be NULL when it is 0); on return it holds the number of entries
 * written, the first min(room, 256) of exactly the list cuemgr_active_cues would make, in the
 * same start-time order. Leaves the library's own active list (cuemgr_active_count,
 * cuemgr_active_index) untouched, so two tracks may be asked in turn. Returns 0; 1 (and
 * *count 0) for no such track or a track that is not finalised; 5 when count is NULL, *count
 * is negative, or out is NULL with room given, touching nothing.
 */
CUEMGR_API int32_t cuemgr_active_cues_into(int32_t id, int32_t t_ms, int32_t *out,
                                           int32_t *count) CUEMGR_NOEXCEPT;

/* ---------------------------------------------------------------- stable hash */

/*
 * The stable 32-bit hash of a UTF-8 text (NULL is the empty text), 0..2147483647, the same on
 * every platform. Returns 0 and stores it in *out, or 5 (out NULL or invalid UTF-8) leaving *out
 * alone. Decodes and hashes in one pass and allocates nothing, whatever the length. Never
 * touches the message buffer.
 */
CUEMGR_API int32_t cuemgr_stable_hash_utf8(const char *text, int32_t *out) CUEMGR_NOEXCEPT;

/* ---------------------------------------------------------------- line cleaning */

/*
 * Cleans one styled line: override blocks "{...}" become one space, a backslash followed by an
 * uppercase N becomes a line break, and the result is split at line breaks into at most 64
 * parts. The previous parts are released first on every path. Returns 0, 5 "null" (text NULL)
 * or 6 "oom"; empties the message buffer on entry.
 */
CUEMGR_API int32_t cuemgr_clean_line(const char *text) CUEMGR_NOEXCEPT;

/* Number of parts of the last cleaned line, 0..64. */
CUEMGR_API int32_t cuemgr_clean_part_count(void) CUEMGR_NOEXCEPT;

/* Part i of the last cleaned line, or NULL out of range. Valid until the next cleaning (a call
 * of cuemgr_clean_line, or a detection that cleans a line) or cuemgr_clear. */
CUEMGR_API const char *cuemgr_clean_part(int32_t i) CUEMGR_NOEXCEPT;

/* ---------------------------------------------------------------- language detection */

/* Registers the detector with its context; NULL unregisters. Kept across cuemgr_clear. */
CUEMGR_API void cuemgr_set_detector(cuemgr_detect_fn detect, void *ctx) CUEMGR_NOEXCEPT;

/* Sets the bilingual threshold, clamped to 0..1 (NaN is stored and makes no track bilingual).
 * Starts at 0.7; kept across cuemgr_clear. */
CUEMGR_API void cuemgr_set_bilingual_threshold(double threshold) CUEMGR_NOEXCEPT;

/*
 * Shows every line of a finalised track to the detector, in insertion order, and keeps the two
 * most voted codes (ties by byte order) with their line counts. Styled lines are cleaned first
 * and the cue's lines are replaced by the cleaned parts, which invalidates that cue's earlier
 * line pointers and the cleaned parts of an earlier cuemgr_clean_line. Returns 0, 1 "no such
 * id", 5 "not finalized", 3 "no detector" or 2 "detect no languages". A cleaning that runs out
 * of memory leaves "oom" in the message buffer although the detection goes on; such a cue
 * keeps its earlier lines.
 */
CUEMGR_API int32_t cuemgr_detect_languages(int32_t id) CUEMGR_NOEXCEPT;

/* The first or second language code ("" when none), or NULL for no such track. The text lies
 * in the slot: it changes with the next detection of the track and is gone with the track. */
CUEMGR_API const char *cuemgr_language1(int32_t id) CUEMGR_NOEXCEPT;
CUEMGR_API const char *cuemgr_language2(int32_t id) CUEMGR_NOEXCEPT;

/* Lines voted for the first or second language; 0 for no such track. */
CUEMGR_API int32_t cuemgr_language1_lines(int32_t id) CUEMGR_NOEXCEPT;
CUEMGR_API int32_t cuemgr_language2_lines(int32_t id) CUEMGR_NOEXCEPT;

/* The smaller line count divided by the larger, 0.0 when either is 0 or no such track. */
CUEMGR_API double cuemgr_confidence(int32_t id) CUEMGR_NOEXCEPT;

/* 1 when the track has two languages whose confidence is above the threshold, else 0. */
CUEMGR_API int32_t cuemgr_is_bilingual(int32_t id) CUEMGR_NOEXCEPT;

/* ---------------------------------------------------------------- display names */

/* Registers the translator with its context; NULL unregisters. Kept across cuemgr_clear. */
CUEMGR_API void cuemgr_set_translator(cuemgr_translate_fn translate, void *ctx) CUEMGR_NOEXCEPT;

/*
 * Rebuilds and returns the track's menu name: the (translated) name of the first language, or
 * "A & B" for a bilingual track, then the extension, wrapped in "[ ... ]" when bracketed and
 * in "{ ... }" when a server file; at most 511 bytes, never cut inside a UTF-8 character.
 * Unknown codes are shown as they are. Returns NULL for no such track, also when the
 * translator destroyed the track (or cleared the library) during the call. The text lies in
 * the slot: the next call for the track rebuilds it, destroying the track empties it. Uses no
 * heap memory and never touches the message buffer.
 */
CUEMGR_API const char *cuemgr_display_name(int32_t id) CUEMGR_NOEXCEPT;

/* ---------------------------------------------------------------- collection, selection, warnings */

/*
 * Appends a finalised track to the collection. Returns 0, 1 "no such id", 5 "not finalized",
 * 4 "duplicate" (a track with the same Index is in the collection, the track itself included;
 * the warning "collection: duplicate Index N rejected" is recorded while fewer than 64 are
 * held) or 6 "collection full".
 */
CUEMGR_API int32_t cuemgr_collection_add(int32_t id) CUEMGR_NOEXCEPT;

/* Removes the first entry equal to id, keeping the order of the rest, and clears each selection
 * naming it. Returns 0, or 1 when id is not in the collection (nothing changes). */
CUEMGR_API int32_t cuemgr_collection_remove(int32_t id) CUEMGR_NOEXCEPT;

/* Number of tracks in the collection. */
CUEMGR_API int32_t cuemgr_collection_count(void) CUEMGR_NOEXCEPT;

/* The id at collection position i, or -1 out of range. */
CUEMGR_API int32_t cuemgr_collection_at(int32_t i) CUEMGR_NOEXCEPT;

/*
 * Selects the primary or secondary track. A negative value is stored as given (-1 clears); an
 * id of a track in use is stored whether finalised or collected or not. Returns 0, or 1 for a
 * value above 63 or a free slot (the selection stays).
 */
CUEMGR_API int32_t cuemgr_set_primary(int32_t id) CUEMGR_NOEXCEPT;
CUEMGR_API int32_t cuemgr_set_secondary(int32_t id) CUEMGR_NOEXCEPT;

/* The selected ids as stored (-1 for none). */
CUEMGR_API int32_t cuemgr_primary(void) CUEMGR_NOEXCEPT;
CUEMGR_API int32_t cuemgr_secondary(void) CUEMGR_NOEXCEPT;

/* Clears both selections; the collection stays. */
CUEMGR_API void cuemgr_close_tracks(void) CUEMGR_NOEXCEPT;

/* Number of warnings held, 0..64. */
CUEMGR_API int32_t cuemgr_warning_count(void) CUEMGR_NOEXCEPT;

/* Warning i, or NULL out of range. Valid until cuemgr_clear. */
CUEMGR_API const char *cuemgr_warning(int32_t i) CUEMGR_NOEXCEPT;

/* ---------------------------------------------------------------- JSON summary */

/*
 * The collection and the selection as one line of compact JSON:
 * {"collection_count":N,"primary":P,"secondary":S,"items":[{"id":..,"index":..,
 * "file_hash":"..","parent":"..","cues":..,"lang1":"..","lang2":"..","delay_ms":..},...]}.
 * Never NULL. "{}" marks a failed summary (no memory, or a text that is not valid UTF-8). The
 * text stays valid until the next cuemgr_result_json or cuemgr_clear. Never touches the
 * message buffer.
 */
CUEMGR_API const char *cuemgr_result_json(void) CUEMGR_NOEXCEPT;

/* ---------------------------------------------------------------- encoding names */

/* Number of encoding names, always 140. */
CUEMGR_API int32_t cuemgr_codepage_count(void) CUEMGR_NOEXCEPT;

/* Encoding name at position i (0..139), or NULL. Valid for the life of the library. */
CUEMGR_API const char *cuemgr_codepage(int32_t i) CUEMGR_NOEXCEPT;

/* ---------------------------------------------------------------- download pass-through */

/* Registers the download backend with its context; NULL unregisters. Kept across cuemgr_clear. */
CUEMGR_API void cuemgr_set_download_fn(cuemgr_download_fn download, void *ctx) CUEMGR_NOEXCEPT;

/*
 * Hands a request to the backend and returns its result unchanged. Empties the message buffer
 * on entry. Returns 5 "no download backend" when none is registered (checked first), or 5 with
 * an empty message buffer when second or third is NULL (the backend is not called).
 */
CUEMGR_API int32_t cuemgr_download(void *first, void *second, void *third) CUEMGR_NOEXCEPT;

/* ---------------------------------------------------------------- alignment to a reference track
 * Brings a track whose times come from another source (another release, another cut) onto the
 * clock of a reference track, from the cue times alone, whatever the languages. The quantity
 * maximised is the overlap of the two tracks' coverages: the time covered by at least one cue
 * of the reference and at least one cue of the track. Only cues with end > start count.
 *
 * The result follows the delay convention of cuemgr_set_delay_ms: for a time t on the
 * reference's clock, the time to ask on the track's clock is t * rate + the delay of the
 * segment holding t (a track whose cues come 1.5 s late gets +1500). The result is the same on
 * every platform: offsets are searched in integer milliseconds and the rates are exact ratios.
 *
 * The result lies in the track's slot. It stays across a repeated finalisation and a language
 * detection (neither changes a time), and is dropped by the next cuemgr_align of the track (also
 * when that fails), by cuemgr_apply_alignment, cuemgr_destroy and cuemgr_clear. The getters
 * return their neutral value while the track holds no result. */

/* Options of cuemgr_align, or-ed together; 0 searches the constant offset only. */
enum cuemgr_align_options {
    CUEMGR_ALIGN_RATE = 1,    /* also try the framerate ratios 25/23.976, 23.976/25, 24/23.976,
                                 23.976/24, 25/24, 24/25, 30/29.97 and 29.97/30; another rate
                                 than 1 is kept only when it adds more than a twentieth of the
                                 track's cue time to the overlap */
    CUEMGR_ALIGN_SEGMENTS = 2 /* also allow a piecewise map, where the track was cut
                                 differently (see the rule below) */
};

/*
 * The piecewise map. The track's coverage is cut into stretches, each with its own delay,
 * chosen to maximise the overlap less 5000 ms of cue time per split. A split must be earned:
 * - its stretch holds at least 8 covered stretches (runs of touching cues) of the track, and
 *   the reference covers at least half as much of its covered time at its delay as it covers
 *   where the track fits best at the whole track's offset (its best quarter), and at least a
 *   tenth: a reference that holds part of the speech only (speech found at a low recall)
 *   covers a true stretch as sparsely as the rest;
 * - it gains at least 5000 ms of overlap over the better of its neighbouring segments' delays
 *   (not over no alignment at all);
 * - the map is monotone: the segments' starts increase on both clocks and their stretches of
 *   the track never overlap; a segment never starts where the reference has no cues (before
 *   its first cue or after its last), so there the track keeps the nearest segment's delay.
 * Cues longer than 10 s (a "[music]" cue, a song) are left out of the coverage the map is
 * searched on, so that one over a break does not join the cues on both sides into one
 * stretch; they take the delay of the segment their start lies in. The candidate delays are
 * the whole track's and the best ones of its first and last quarter, half and three quarters,
 * and of windows of an eighth and of a thirtieth of it: a break of a few seconds is found, in
 * a short film too, when it pays as above. The map is searched only when the offset alone
 * stands above chance: at least half of b and a twentieth of the way from the chance level of
 * one offset to the most possible (see the verdict below); the pieces of two unrelated tracks
 * are not searched.
 */
/* The search range of cuemgr_align when range_ms is 0: offsets of up to 10 minutes either way. */
#define CUEMGR_ALIGN_DEFAULT_RANGE_MS 600000

/*
 * Aligns finalised track id to finalised track ref_id and keeps the result in id's slot; the
 * tracks themselves are not changed. The constant offset is the exact optimum over every
 * millisecond in [-range_ms, range_ms] (0 for the default range): the greatest overlap, among
 * equal ones the offset nearest 0, and of d and -d the negative one. With CUEMGR_ALIGN_RATE the
 * rate and its offset are searched the same way for each ratio; with CUEMGR_ALIGN_SEGMENTS the
 * piecewise map above is searched in the same range. Without a better overlap anywhere (tracks
 * that never meet) the offset is 0. The result is never worse than the simpler ones: the
 * offset alone, then the rate alone, then the map are each scored as cuemgr_apply_alignment
 * would write them (score_after), and a later one is kept only when it scores at least as well.
 * Returns 0, 1 "no such id" (id or ref_id not accepted), 5 "aligned to itself" (id equal to
 * ref_id), 5 "not finalized" (either track), 5 "bad options" (a bit outside the options above),
 * 5 "bad range" (range_ms negative), 5 "empty" (either track without a cue of positive
 * duration) or 6 "oom". Writes the message buffer: empties it once both ids are accepted. Any
 * call whose id is accepted drops the track's earlier result first.
 * Cost: working memory for the call only, none of it growing with range_ms and all of it
 * growing with the cues: the coverage of both tracks, running sums of it and the times of the
 * track's cues as they would be applied (8 to 16 bytes per cue each), 18 bytes per covered
 * stretch of the track for the map, tables of about 85 bytes for every 4 covered stretches of
 * both tracks (at least about 6 KB, at most about 1.4 MB), sums for the windows of offset cells
 * refined (48 bytes a cell, as many as the tables' cells, or where no cell can be ruled out up
 * to 2 per covered stretch of both tracks and 16,384), and the offset cells still open (about
 * 100 bytes each): those of one part of the grid and of one window per level of refining; the
 * result keeps its segment list and its stretches in doubt. The offset search walks the pairs of cues less than range_ms
 * apart (or, for dense tracks, the sorted cue ends) once for its grid of offset cells and
 * again for the parts of it that can hold the optimum; each cell bounded by its edges' exact
 * values and slopes, by the most the pairs meeting in it can add (the shorter cue of each, for
 * tiny cues), and by the covered time in the other track's span; then at most four levels of
 * refining, each a walk over the pairs that change a window of open cells, plus a step per
 * covered stretch of both tracks for each window (the windows widen where every cell stays
 * open). The map adds searches of pieces of the track (quarters, halves, eighths, thirtieths).
 * Each other rate and each piece is first bounded on both coverages rounded outwards to
 * 256 ms (wider at ranges so wide that the grid would pass 2 offset cells per covered stretch
 * of both tracks): a rate that cannot win is not searched, and a piece is searched exactly
 * only over the few cells where its optimum can lie; this takes 8 bytes per offset cell, 16
 * per covered stretch and at most 32 per covered stretch for the slope changes of the cells
 * walked. Measured under bench/ (release build): two 1,500-cue tracks of a film 1.9-2.1 ms for
 * the offset, 6.6-10 ms with every search (10 ms against two hours of speech spans); periodic
 * tracks (200 ms every 250 ms) of 1,700, 6,700 and 26,500 cues 11 ms, 50 ms and 0.27 s with
 * every search; 100,000 cues 3 s apart 0.15 s for the offset; 4,000 one-millisecond cues 1.5 s
 * apart 24 ms at the default range, 94 ms over the whole 32-bit range. Tracks that do not
 * match, of the shapes hardest for the search: 4,000 one-millisecond cues at random over two
 * hours each, 79 ms for the offset and 0.72 s with every search; 500 such cues over the whole
 * 32-bit range 37 ms for the offset, 0.15 s with every search; two different films' dialogue
 * tracks of 100,000 cues each 0.32 s for the offset and 1.1 s with the rates, as with every
 * search (the offset alone is not above chance there, so the map's pieces are not searched).
 * Peak working memory per cue of both tracks: 53 to 54 for 1,500-cue tracks with the offset
 * alone and 102 to 115 with every search (the bound's tables), 42 to 53 for the periodic ones,
 * 47 for 100,000 cues, 51 for 4,000 one-millisecond cues 1.5 s apart at the default and at the
 * widest range, 143 to 171 for the random ones (145 to 163 for 500 of them, 390 over the whole
 * 32-bit range), 45 to 53 for the 100,000-cue dialogue tracks.
 * The verdict adds a few passes over the track's covered stretches (its windows and
 * segments), a search of the offsets within eight widths of each segment's delay on both
 * coverages rounded outwards first, and, for a part in doubt, a search of that part: measured
 * against the same search without it, at most 10 % more time in every row above (5 to 9 %
 * for the 1,500-cue film with the offset alone, 2 to 9 % where a part in doubt is named, 1 %
 * or less with every search, 2 % against speech spans with the offset alone, 2 % or less for
 * the periodic, sparse, one-millisecond and unrelated tracks). Its tables are made after the
 * search's are freed, so the peak stays the search's own in every row above (54 instead of 53
 * for the film whose part is in doubt); a short track in doubt can take the rounded bound's
 * table of offsets (8 bytes per 256 ms of the range) beyond it.
 */
CUEMGR_API int32_t cuemgr_align(int32_t id, int32_t ref_id, int32_t options,
                                int32_t range_ms) CUEMGR_NOEXCEPT;

/*
 * Aligns finalised track id to a reference given as n time spans instead of a track: span i
 * covers [starts_ms[i], ends_ms[i]) on the reference's clock, in milliseconds, for instance
 * the stretches where a film's audio holds speech, from whatever detector the host has. The
 * spans may come in any order and may overlap; they are taken as their union (sorted, merged
 * where they overlap or touch), which then stands where cuemgr_align has the reference track's
 * coverage. Options, range, result, getters and cuemgr_apply_alignment are those of
 * cuemgr_align (segment 0 starts at the track's first cue, mapped, not at the first span,
 * which may be noise). The arrays are read during the call only
 * and are not kept. Each start and end is read once: when another thread changes the arrays
 * during the call, the call aligns to or refuses the spans of the values it read.
 * Returns 0, 1 "no such id", 5 "not finalized", 5 "bad options", 5 "bad range" (as for
 * cuemgr_align), 5 "bad count" (n negative), 5 "empty" (n 0, or the track without a cue of
 * positive duration), 5 "null" (starts_ms or ends_ms NULL while n > 0), 5 "bad span" (a span
 * whose start is not before its end) or 6 "oom". Checked in that order, the spans before the
 * track's cues. Writes the message buffer: empties it once the id is accepted; any call whose
 * id is accepted drops the track's earlier result first. Allocates 16 bytes per span for the
 * call besides cuemgr_align's working memory, and keeps the result's segment list; the spans
 * are sorted in O(n log n), and the search then costs what cuemgr_align's does with a
 * reference of that many cues.
 */
CUEMGR_API int32_t cuemgr_align_spans(int32_t id, int32_t n, const int32_t *starts_ms,
                                      const int32_t *ends_ms, int32_t options,
                                      int32_t range_ms) CUEMGR_NOEXCEPT;

/* The best constant offset at rate 1, whatever the options: the value a host that only sets
 * the track's delay passes to cuemgr_set_delay_ms. 0 without a result. */
CUEMGR_API int32_t cuemgr_align_delay_ms(int32_t id) CUEMGR_NOEXCEPT;

/* The rate of the result (1.0, or one of the ratios, as the nearest double to the exact ratio
 * such as 25000/23976), 0.0 without a result. */
CUEMGR_API double cuemgr_align_rate(int32_t id) CUEMGR_NOEXCEPT;

/* Number of segments of the result, at least 1 when the track holds a result (1 means no
 * split); 0 without a result. */
CUEMGR_API int32_t cuemgr_align_segment_count(int32_t id) CUEMGR_NOEXCEPT;

/* Segment i: the time on the reference's clock from which it holds (its first cue's start
 * mapped there: segment 0 starts at the track's first cue that lasts, mapped, and holds also
 * before it; the starts strictly increase), and its delay (with one segment, the best offset
 * at the result's rate). 0 for no such track, result or segment. */
CUEMGR_API int32_t cuemgr_align_segment_from_ms(int32_t id, int32_t i) CUEMGR_NOEXCEPT;
CUEMGR_API int32_t cuemgr_align_segment_delay_ms(int32_t id, int32_t i) CUEMGR_NOEXCEPT;

/* The share of the track's covered time that the reference also covers, 0..1: before (as the
 * tracks are, rate 1, no delay) and after the alignment: the times of the track's cues exactly
 * as cuemgr_apply_alignment writes them (rounded and clamped), their coverage against the
 * reference's. 0.0 without a result. */
CUEMGR_API double cuemgr_align_score_before(int32_t id) CUEMGR_NOEXCEPT;
CUEMGR_API double cuemgr_align_score_after(int32_t id) CUEMGR_NOEXCEPT;

/*
 * The verdict on the result: whether its map is right for the track as a whole. Each fit is
 * measured on the stretch where the two tracks meet: its overlap, the chance level of one
 * offset there (the overlap two independent tracks with the same covered time would have on
 * average, scaled by the median ratio of overlap to that expectation over the offsets the
 * search visited across the range), and the most overlap possible (the smaller covered time).
 * A fit that was searched for is the best of many chance placements, and the best of many
 * stands higher than one: of M distinct placements (the range over the width of two covered
 * stretches) and n covered stretches (the smaller number of either track where they meet), it
 * reaches about b = 2.5 * sqrt(ln M / ln 150) / sqrt(n) of the way from the chance level of
 * one offset to the most possible. The confidence of a fit, 0..1, is how far it stands above
 * that best of chance, towards the most possible: 0 at or below it, 1 when the track's every
 * covered millisecond is matched. The result is matched when all of these hold, and the first
 * that fails is the reason it is not:
 * - too few cues to tell (CUEMGR_ALIGN_TOO_FEW, confidence 0): more than 8 covered stretches
 *   of the track, and of either track where they meet; with fewer, b is near or above 1 and
 *   chance fits them as well as the truth does;
 * - not the same film (CUEMGR_ALIGN_OTHER_FILM): each segment of the map, on its own stretch
 *   and with its own number of stretches (outside the stretches in doubt below), reaches a
 *   confidence of 0.2; a segment that does not, beside others that do, is a stretch in doubt
 *   itself, so no set of freely placed pieces adds up to a match;
 * - a part in doubt (CUEMGR_ALIGN_IN_DOUBT): every part of the track fits better than chance
 *   where the map puts it: windows of a tenth of its covered stretches (at least 8), half a
 *   window apart, each set against the chance level of one offset (the map places a part, it
 *   was not searched for), in doubt below a quarter of the way to the most possible; windows
 *   in doubt join (also across a window where the reference has too little to judge) and a
 *   joined stretch is in doubt when it still fits so as a whole; each is named with its track
 *   times and the delay it fits best at (cuemgr_align_doubt_count). A track whose second half
 *   is another film's, or a break the map does not follow (the offset alone, or a split that
 *   does not pay), gives one;
 * - ambiguous (CUEMGR_ALIGN_AMBIGUOUS): no offset farther than the width of two covered
 *   stretches from a segment's delay, and within eight such widths, fits that segment within
 *   a quarter of its height above the chance level of one offset (periodic tracks, a repeated
 *   pattern: a timing that repeats fits again within a few periods; farther away, chance's
 *   best is what the confidence stands above); the confidence is then lowered in proportion.
 * With a part in doubt the confidence is that of the rest times its share of the covered time;
 * otherwise it is the weakest segment's. Calibrated on generated pairs of independently timed
 * tracks (same film, dialogue and karaoke-like, shifted, at other rates, cut: matched; other
 * films: confidence 0), on periodic tracks and on speech found at a low recall, with a margin
 * both ways. A result that does not match is kept like any other and can be read and applied;
 * a host should not apply it without asking.
 * cuemgr_align_matched: 1 matched, 0 no reliable alignment, 0 without a result.
 * cuemgr_align_confidence: 0..1, 0.0 without a result.
 */
CUEMGR_API int32_t cuemgr_align_matched(int32_t id) CUEMGR_NOEXCEPT;
CUEMGR_API double cuemgr_align_confidence(int32_t id) CUEMGR_NOEXCEPT;

/* Why the verdict is what it is (cuemgr_align_reason). */
enum cuemgr_align_reason {
    CUEMGR_ALIGN_NO_RESULT = 0,  /* the track holds no result */
    CUEMGR_ALIGN_MATCHED = 1,    /* matched */
    CUEMGR_ALIGN_TOO_FEW = 2,    /* too few cues to tell: eight or fewer covered stretches where
                                    the tracks meet */
    CUEMGR_ALIGN_OTHER_FILM = 3, /* not the same film: the fit (of some segment) does not stand
                                    above the best chance gives */
    CUEMGR_ALIGN_AMBIGUOUS = 4,  /* distant offsets fit (some segment) nearly as well */
    CUEMGR_ALIGN_IN_DOUBT = 5    /* a part of the track fits no better than chance where the map
                                    puts it (cuemgr_align_doubt_count) */
};
CUEMGR_API int32_t cuemgr_align_reason(int32_t id) CUEMGR_NOEXCEPT;

/* The stretches in doubt (only with CUEMGR_ALIGN_IN_DOUBT; 0 otherwise and without a result):
 * stretch i runs from from_ms to to_ms on the track's own clock (its first cue's start to its
 * last cue's end) and fits best at delay delay_ms (the delay convention of the segments). 0 for
 * no such track, result or stretch. */
CUEMGR_API int32_t cuemgr_align_doubt_count(int32_t id) CUEMGR_NOEXCEPT;
CUEMGR_API int32_t cuemgr_align_doubt_from_ms(int32_t id, int32_t i) CUEMGR_NOEXCEPT;
CUEMGR_API int32_t cuemgr_align_doubt_to_ms(int32_t id, int32_t i) CUEMGR_NOEXCEPT;
CUEMGR_API int32_t cuemgr_align_doubt_delay_ms(int32_t id, int32_t i) CUEMGR_NOEXCEPT;

/*
 * Rewrites the times of every cue of the track with its result, so that the track's own clock
 * becomes the reference's: a cue starting at s in the segment whose stretch of the track holds s
 * gets (s - delay) / rate for its start and (end - delay) / rate for its end, rounded to the
 * millisecond (halves up) and clamped to the 32-bit range. The insertion order, the lines, the
 * scores, file_hash and the Index stay; the start-time order and the lookup index are rebuilt.
 * The track's delay is not touched, and the result is dropped (it has been used).
 * Returns 0, 1 "no such id", 5 "no alignment" (the track holds no result) or 6 "oom" (nothing
 * changed, the result kept). Writes the message buffer: empties it once the id is accepted.
 */
CUEMGR_API int32_t cuemgr_apply_alignment(int32_t id) CUEMGR_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* CUEMGR_CUEMGR_H */
