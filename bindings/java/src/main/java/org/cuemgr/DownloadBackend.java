package org.cuemgr;

/**
 * Download backend registered with {@link Cuemgr#setDownloadFn}.
 *
 * <p>Called synchronously on the caller's thread from inside {@link Cuemgr#download}, with the
 * three values given to it exactly as they were passed (they are C pointers to the library,
 * opaque handles to Java; on a 32-bit ABI only their low 32 bits survive the trip). Second and
 * third are never 0 when it is called. What the values and the result mean belongs to the
 * application. The backend may call other {@link Cuemgr} methods.
 *
 * <p>An exception thrown here is caught by the binding, counts as the result 5
 * ({@link Cuemgr#BAD_STATE}), and is thrown again from {@code download} once the library call
 * is over.
 */
@FunctionalInterface
public interface DownloadBackend {
    /**
     * Handles one download request.
     *
     * @return the result that {@link Cuemgr#download} returns unchanged
     */
    int download(long first, long second, long third);
}
