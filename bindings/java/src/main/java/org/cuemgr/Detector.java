package org.cuemgr;

/**
 * Language detector registered with {@link Cuemgr#setDetector}.
 *
 * <p>Called synchronously on the caller's thread from inside {@link Cuemgr#detectLanguages},
 * once for every line of the track. The binding keeps the answer alive as long as the library
 * reads it. The detector must not call {@link Cuemgr#cleanLine}, {@link Cuemgr#detectLanguages},
 * {@link Cuemgr#destroy} or {@link Cuemgr#clear}, since the running detection walks what they
 * free: the binding refuses them with an {@link IllegalStateException} while a detector runs.
 *
 * <p>An exception thrown here is caught by the binding, counts as no answer, and is thrown
 * again from {@code detectLanguages} once the library call is over; the remaining lines of
 * that call are then not shown to the detector.
 */
@FunctionalInterface
public interface Detector {
    /**
     * Names the language of one text.
     *
     * @param text one line of the track (already cleaned of style markup)
     * @return a language code such as {@code "en"}; null or {@code ""} for no answer. Codes
     *     longer than 15 UTF-8 bytes are cut to 15 bytes (never inside a character).
     */
    String detect(String text);
}
