// A desktop JVM program run against the installed jar and JNI library only, as the README says:
//   java -Djava.library.path=PREFIX/lib -cp PREFIX/share/java/cuemgr.jar Consumer.java
// It prints the same line as main.c, the file hash of the same one-cue track.
import org.cuemgr.Cuemgr;

public class Consumer {
    public static void main(String[] args) {
        int id = Cuemgr.create("movie.mkv", 0, 0, 0, 0, "srt");
        if (id != 0) throw new IllegalStateException("create: " + Cuemgr.lastError());
        int cue = Cuemgr.addCue(id, 1000, 2000);
        if (Cuemgr.addCueLine(id, cue, "Hello") != Cuemgr.OK) throw new IllegalStateException(Cuemgr.lastError());
        if (Cuemgr.finalize(id) != Cuemgr.OK) throw new IllegalStateException(Cuemgr.lastError());
        if (Cuemgr.cueAt(id, 1500) != cue) throw new IllegalStateException("cueAt");
        System.out.println(Cuemgr.fileHash(id));
        Cuemgr.clear();
    }
}
