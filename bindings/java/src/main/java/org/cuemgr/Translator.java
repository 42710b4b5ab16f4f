package org.cuemgr;

/**
 * Translator of English language names, registered with {@link Cuemgr#setTranslator}.
 *
 * <p>Called synchronously on the caller's thread from inside {@link Cuemgr#displayName}, at
 * most twice per call (first language, then second). The binding keeps every answer alive
 * until the library has copied it. It may call other {@link Cuemgr} methods, destroying the
 * track being named or clearing the library included; {@code displayName} then returns null.
 *
 * <p>An exception thrown here is caught by the binding, counts as a null answer (the English
 * name is shown), and is thrown again from {@code displayName} once the library call is over.
 */
@FunctionalInterface
public interface Translator {
    /**
     * Localises one English language name.
     *
     * @param englishName a name from the library's language table, such as {@code "French"}
     * @return the name to show, or null to keep the English one
     */
    String translate(String englishName);
}
