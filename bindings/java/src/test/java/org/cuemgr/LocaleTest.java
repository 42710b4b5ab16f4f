package org.cuemgr;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.Locale;
import org.junit.jupiter.api.Test;

/**
 * Language names do not follow the locale the JVM starts in. The JVM sets the C library's
 * locale from its environment, and under a Turkish locale "I" is not the capital of "i"; the
 * library still finds "HIN" or "ITA". ctest also runs this class under tr_TR.UTF-8 (built with
 * localedef); the property cuemgr.expectLanguage then names the language the JVM must have
 * started with, so that the run cannot pass in another locale by mistake.
 */
class LocaleTest extends LibraryReset {
    @Test
    void codesWithCapitalIFoldAsInTheCLocale() {
        String expected = System.getProperty("cuemgr.expectLanguage");
        if (expected != null) assertEquals(expected, Locale.getDefault().getLanguage());
        String[][] cases = {
            {"HIN", "Hindi"}, {"FIN", "Finnish"}, {"ITA", "Italian"}, {"IT", "Italian"},
            {"ID", "Indonesian"}, {"hi", "Hindi"}, {"ENG", "English"},
        };
        Cuemgr.setDetector(text -> text);
        for (String[] c : cases) {
            int id = finalisedTrack(c[0]);
            assertEquals(Cuemgr.OK, Cuemgr.detectLanguages(id));
            assertEquals(c[1], Cuemgr.displayName(id), c[0]);
            assertEquals(Cuemgr.OK, Cuemgr.destroy(id));
        }
    }
}
