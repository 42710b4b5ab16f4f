// The speech tests' films and tracks, written once into the build folder. Speech comes from
// espeak-ng through sox (to 48 kHz); the timeline, the background and the mix are computed here,
// so that the signal-to-noise ratio is exact; FFmpeg encodes the result.
#include "speech_media.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "read/sidecar.h"
#include "splitmix.h"

namespace speechtest {
namespace {

// Has to equal the 48000 written into the sox and FFmpeg commands below, or clips and cue times
// drift apart.
constexpr int kRate = kMediaRate;
// Part of the stamp that make_media compares. The stamp otherwise holds just film names, codecs
// and picture flags, so a change to the script, the voices or the mix needs a new text here to
// have existing media rebuilt.
constexpr const char *kStampVersion = "speech media 2";

// The words go into a shell command between single quotes, so none may contain an apostrophe.
// Changing the list changes the lines that a seed yields.
const char *const kWords[] = {
    "harbor", "morning", "ship", "captain", "letter", "tomorrow", "window", "quiet", "river", "station",
    "remember", "nothing", "always", "brother", "garden", "evening", "coffee", "forgotten", "money", "train",
    "listen", "honest", "people", "island", "storm", "doctor", "minute", "anyone", "believe", "together",
    "the", "a", "we", "you", "they", "never", "could", "should", "will", "have", "been", "here", "there",
    "where", "when", "why", "because", "maybe", "really", "again", "little", "long", "cold", "light", "dark",
    "home", "road", "night", "water", "fire", "door", "house", "street", "city", "friend", "mother", "father",
};
const char *const kVoices[] = {"en", "en-us", "en+f3", "en+m3", "en-gb-x-rp", "en+f2", "en-us+m4", "en-029+f4"};

// One spoken line of the script and its cue.
struct Line {
    std::string text;
    std::vector<float> clip;  // 48 kHz mono
    int64_t at = 0;           // where the clip starts on the film's clock (samples)
    bool spoken = true;       // false: a cue without speech (a sign, a caption)
    bool cued = true;         // false: speech without a cue (a voice in the background)
    // Offsets from the voiced part of the clip to the cue's start and end. A negative lead shows
    // the cue before the voice.
    int lead_ms = 0, tail_ms = 0;
};

// Builds the same lines for the same seed: a first pass draws words, flags and clips, a second
// lays them on the clock. Each draw moves the generator on, so adding or reordering one changes
// everything after it.
std::vector<Line> script(uint64_t seed) {
    Rng rng{seed * 1000003u + 17};
    std::vector<Line> lines(130);
    for (Line &l : lines) {
        const int words = rng.range(3, 11);
        for (int w = 0; w < words; ++w) l.text += std::string(w ? " " : "") + kWords[rng.range(0, std::size(kWords) - 1)];
        l.spoken = !rng.chance(5);
        // Drawn independently of spoken. A line that is neither spoken nor cued leaves just a
        // longer gap in the film.
        l.cued = !rng.chance(6);
        l.lead_ms = rng.range(-250, 150);  // the cue starts up to 250 ms before the voice, or 150 ms after
        l.tail_ms = rng.range(150, 900);   // and stays up that much after it
        if (l.spoken) {
            l.clip = speak(l.text, kVoices[rng.range(0, std::size(kVoices) - 1)], rng.range(135, 195), rng.range(25, 75));
            // A voice without a cue is lowered by about 9 dB to sit in the background. make_film
            // leaves it out when it measures the speech level.
            if (!l.cued) {
                for (float &v : l.clip) v *= 0.35f;
            }
        }
    }
    // The timeline: pauses of 0.2-2.5 s between lines, now and then one of 6-20 s. 130 lines:
    // enough for the alignment to look for a cut in windows of the track.
    int64_t t = static_cast<int64_t>(kOpeningMs + rng.range(0, 2000)) * kRate / 1000;
    for (Line &l : lines) {
        l.at = t;
        // A silent line has no clip to measure, so it reserves 1.5 to 3 s: 2000 ms become 96000
        // samples.
        const int64_t length = l.spoken ? static_cast<int64_t>(l.clip.size()) : rng.range(1500, 3000) * kRate / 1000;
        const int pause = rng.chance(6) ? rng.range(6000, 20000) : rng.range(200, 2500);
        // The next line starts after the whole clip and a pause, so clips do not overlap. Cues
        // may, since a tail can be longer than the pause.
        t += length + static_cast<int64_t>(pause) * kRate / 1000;
    }
    return lines;
}

// Turns sample positions into cue times and drops the uncued lines. With a clip at sample 480000
// whose voice starts 2400 samples in, the voice is at 10050 ms, and a lead of -250 puts the cue's
// start at 9800 ms.
std::vector<tool::TextCue> cues_of(const std::vector<Line> &lines) {
    std::vector<tool::TextCue> cues;
    for (const Line &l : lines) {
        if (!l.cued) continue;
        // The default range of two seconds serves cues without speech, which have no voice to
        // measure.
        int64_t from = l.at, to = l.at + 2 * kRate;
        if (l.spoken) {
            // Uses the audible part, as silence at either end of the clip would shift the cue
            // against the voice.
            const auto [a, b] = voiced(l.clip);
            from = l.at + static_cast<int64_t>(a);
            to = l.at + static_cast<int64_t>(b);
        }
        tool::TextCue c;
        c.start_ms = static_cast<int32_t>(from * 1000 / kRate + l.lead_ms);
        c.end_ms = static_cast<int32_t>(to * 1000 / kRate + l.tail_ms);
        c.lines.push_back(l.spoken ? l.text : "[" + l.text + "]");
        cues.push_back(std::move(c));
    }
    return cues;
}

// Pink noise (Paul Kellet's filter) with a slow swell, and a low rumble.
std::vector<float> noise_bed(size_t n, Rng &rng) {
    std::vector<float> out(n);
    // Filter state carried from one sample to the next; resetting it inside the loop would leave
    // plain white noise.
    float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0, rumble = 0;
    for (size_t i = 0; i < n; ++i) {
        const float w = rng.uniform() * 2 - 1;
        b0 = 0.99886f * b0 + w * 0.0555179f;
        b1 = 0.99332f * b1 + w * 0.0750759f;
        b2 = 0.96900f * b2 + w * 0.1538520f;
        b3 = 0.86650f * b3 + w * 0.3104856f;
        b4 = 0.55000f * b4 + w * 0.5329522f;
        b5 = -0.7616f * b5 - w * 0.0168980f;
        const float pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362f;
        // Updated after pink is summed, so that b6 contributes the previous sample's noise. Moving
        // this line up would change the filter.
        b6 = w * 0.115926f;
        // A one-pole low-pass on the same white noise, with its corner near 8 Hz.
        rumble = 0.999f * rumble + 0.02f * w;
        // The level swings between 0.7 and 1.3 over 7.3 s. The absolute level does not matter, as
        // make_film rescales the whole bed.
        const float swell = 1.0f + 0.3f * std::sin(static_cast<float>(i) * 6.2831853f / (7.3f * kRate));
        out[i] = (pink * 0.2f + rumble) * swell;
    }
    return out;
}

// Music: bars of a chord (three notes with their overtones), a bass note, a melody of eighth
// notes in the voice's range and a hi-hat, each bar made once and the film's music laid from
// them in random order with a varying level.
std::vector<float> music_bed(size_t n, Rng &rng) {
    const double kChords[][3] = {{261.6, 329.6, 392.0}, {196.0, 246.9, 293.7}, {220.0, 261.6, 329.6},
                                 {174.6, 220.0, 261.6}, {293.7, 349.2, 440.0}, {164.8, 196.0, 246.9}};
    const double kScale[] = {261.6, 293.7, 329.6, 349.2, 392.0, 440.0, 493.9, 523.3, 587.3, 659.3};
    // 2.4 s, or 115200 samples; an eighth is 14400 samples or 0.3 s.
    const size_t bar = static_cast<size_t>(2.4 * kRate);
    std::vector<std::vector<float>> bars;
    for (int b = 0; b < 12; ++b) {
        std::vector<float> s(bar, 0.0f);
        // Twelve bars over six chords: each chord comes twice, with a melody drawn anew.
        const auto &chord = kChords[b % std::size(kChords)];
        // Adds a decaying note to the bar and stops at the bar's end, so a length that is too long
        // is cut and not written past it.
        auto tone = [&](double f, size_t from, size_t len, float gain, float decay) {
            for (size_t i = 0; i < len && from + i < bar; ++i) {
                const double t = static_cast<double>(i) / kRate;
                // The last factor rises from 0 to 1 within the first 5 ms, which avoids a click at
                // the start of the note.
                const float env = gain * std::exp(-decay * static_cast<float>(t)) * std::min(1.0f, static_cast<float>(t) * 200);
                const double ph = 6.283185307 * f * t;
                s[from + i] += env * static_cast<float>(std::sin(ph) + 0.5 * std::sin(2 * ph) + 0.25 * std::sin(3 * ph) +
                                                        0.12 * std::sin(4 * ph));
            }
        };
        for (double f : chord) tone(f, 0, bar, 0.12f, 0.4f);
        // The bass plays an octave below the chord's first note and is struck again at half the
        // bar.
        tone(chord[0] / 2, 0, bar / 2, 0.3f, 1.0f);
        tone(chord[0] / 2, bar / 2, bar / 2, 0.3f, 1.0f);
        for (int e = 0; e < 8; ++e) {
            if (rng.chance(25)) continue;
            tone(kScale[rng.range(0, std::size(kScale) - 1)], e * bar / 8, bar / 8, 0.22f, 3.0f);
        }
        for (int q = 0; q < 8; ++q) {
            // A 20 ms burst of noise that fades with a time constant of 2.5 ms. The last one
            // starts at sample 100800 and ends well inside the bar, so no bounds check is needed.
            for (size_t i = 0; i < kRate / 50; ++i) {
                const float env = 0.15f * std::exp(-static_cast<float>(i) / (kRate / 400.0f));
                s[q * bar / 8 + i] += env * (rng.uniform() * 2 - 1);
            }
        }
        bars.push_back(std::move(s));
    }
    std::vector<float> out(n);
    // The bars are laid end to end, and the inner loop cuts the last one at n.
    for (size_t at = 0; at < n; at += bar) {
        const std::vector<float> &b = bars[rng.range(0, static_cast<int>(bars.size()) - 1)];
        const float gain = 0.6f + 0.8f * rng.uniform();
        for (size_t i = 0; i < bar && at + i < n; ++i) out[at + i] = gain * b[i];
    }
    return out;
}

// Binary mode keeps the line ends exactly as the library wrote them.
void write_srt(const fs::path &path, const std::vector<tool::TextCue> &cues) {
    std::ofstream(path, std::ios::binary) << tool::write_srt(cues);
}

// Mixes one film: the clips at their places, then a background scaled to the wanted ratio, then
// the encoder. The lines must include one that is both spoken and cued, because the speech level
// is divided by the number of such samples.
void make_film(const fs::path &dir, const Film &f, const std::vector<Line> &lines) {
    const Line &last = lines.back();
    // Five seconds after the last clip leave room for a closing silent cue, which lasts 2 s plus
    // its lead and tail. Earlier clips end before the last line starts, so none reaches past n.
    const size_t n = static_cast<size_t>(last.at + static_cast<int64_t>(last.clip.size()) + 5 * kRate);
    std::vector<float> speech(n, 0.0f);
    double speech_power = 0;
    size_t speech_samples = 0;
    for (const Line &l : lines) {
        for (size_t i = 0; i < l.clip.size(); ++i) speech[static_cast<size_t>(l.at) + i] += l.clip[i];
        if (l.cued && !l.clip.empty()) {
            const auto [a, b] = voiced(l.clip);
            // Mean times length gives the sum of squares, so long clips weigh more than short
            // ones. Pauses and background voices stay out of the level.
            speech_power += mean_square(l.clip.data() + a, b - a) * static_cast<double>(b - a);
            speech_samples += b - a;
        }
    }
    // Films that differ in background or ratio get different noise or music, while codec and
    // picture have no influence on it.
    Rng rng{f.seed * 7919u + static_cast<uint64_t>(f.background) * 31u + static_cast<uint64_t>(f.snr_db)};
    std::vector<float> bed = f.background == Background::noise ? noise_bed(n, rng) : music_bed(n, rng);
    // The background's level: the speech's active level less the ratio asked for.
    const double wanted = speech_power / static_cast<double>(speech_samples) / std::pow(10.0, f.snr_db / 10.0);
    // The root turns a power ratio into an amplitude factor. Speech power 0.01 at 10 dB asks for
    // 0.001; a bed of power 0.04 then gets a gain of about 0.158.
    const float gain = static_cast<float>(std::sqrt(wanted / mean_square(bed.data(), n)));
    // Without speech the bed keeps the level it would have had beside it.
    for (size_t i = 0; i < n; ++i) bed[i] = (f.speech ? speech[i] : 0.0f) + gain * bed[i];
    std::string options;
    if (f.picture) {
        // The black picture is FFmpeg's input 1, as encode names the raw sound first. Its length
        // is rounded up past the sound's, and -shortest trims the difference.
        options = "-f lavfi -i color=c=black:s=64x36:r=1:d=" + std::to_string(n / kRate + 1) + " -map 1:v -c:v mpeg4";
    }
    encode(dir / film_name(f), bed, f.codec, options + " -map 0:a -shortest");
}

}  // namespace

// Returns the command's whole standard output, zero bytes included, and throws when it cannot
// start or ends with a non-zero status.
std::string run_capture(const std::string &command) {
    std::unique_ptr<FILE, int (*)(FILE *)> p(popen(command.c_str(), "r"), pclose);
    if (!p) throw std::runtime_error("cannot run: " + command);
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
    // release() gives up ownership so that the pipe is closed once, here, where the status can be
    // checked. The deleter covers an exception during reading.
    if (pclose(p.release()) != 0) throw std::runtime_error("failed: " + command);
    return out;
}

// Brought to 48 kHz by sox. The text holds only the script's own words, so it can stand in the
// command quoted.
static std::vector<float> floats_of(const std::string &raw) {
    // Two bytes make a sample; an odd last byte is dropped.
    std::vector<float> clip(raw.size() / 2);
    for (size_t i = 0; i < clip.size(); ++i) {
        int16_t v;
        // Copying the bytes avoids reading an int16_t through a char pointer that may not be
        // aligned for it.
        std::memcpy(&v, raw.data() + 2 * i, 2);
        clip[i] = static_cast<float>(v) / 32768.0f;
    }
    return clip;
}

// The raw format asked of sox, signed 16-bit mono, is the one floats_of decodes, so the two change
// together.
std::vector<float> speak(const std::string &text, const char *voice, int speed, int pitch) {
    const std::string raw = run_capture(std::string(ESPEAK_NG_EXECUTABLE) + " -v " + voice + " -s " +
                                        std::to_string(speed) + " -p " + std::to_string(pitch) + " --stdout '" + text +
                                        "' | " + SOX_EXECUTABLE + " -q -V1 -G -t wav - -t raw -r 48000 -e signed -b 16 -c 1 -");
    return floats_of(raw);
}

// The input goes into the shell command as it stands, so the caller quotes file names. Effects
// come last because sox expects them after the output.
std::vector<float> sox_sound(const std::string &input, const std::string &effects) {
    return floats_of(run_capture(std::string(SOX_EXECUTABLE) + " -q -V1 -G " + input +
                                 " -t raw -r 48000 -e signed -b 16 -c 1 - " + effects));
}

std::vector<float> sound_file(const std::string &path) { return sox_sound("'" + path + "'"); }

// Returns the half-open range from the first to the last sample of at least 5% of the clip's own
// peak, so a quiet clip is trimmed like a loud one. With a peak of 0.6 the limit is 0.03. An empty
// or all-zero clip comes back whole.
std::pair<size_t, size_t> voiced(const std::vector<float> &clip) {
    float peak = 0;
    for (float v : clip) peak = std::max(peak, std::fabs(v));
    size_t a = 0, b = clip.size();
    while (a < b && std::fabs(clip[a]) < 0.05f * peak) ++a;
    while (b > a && std::fabs(clip[b - 1]) < 0.05f * peak) --b;
    return {a, b};
}

double mean_square(const float *p, size_t n) {
    // Summed in double, since a float would lose small squares over the millions of samples in a
    // film.
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += static_cast<double>(p[i]) * p[i];
    return n > 0 ? sum / static_cast<double>(n) : 0;
}

void encode(const fs::path &out, const std::vector<float> &mix, const std::string &codec, const std::string &options) {
    float peak = 0;
    for (float v : mix) peak = std::max(peak, std::fabs(v));
    // Brings the peak to half of full scale, which keeps the ratio of speech to background and
    // leaves the codec headroom. A peak of 1.6 gives 0.3125; the lower bound avoids dividing by
    // zero on silence.
    const float scale = 0.5f / std::max(peak, 1e-6f);
    std::vector<int16_t> pcm(mix.size());
    for (size_t i = 0; i < mix.size(); ++i) pcm[i] = static_cast<int16_t>(std::lrint(mix[i] * scale * 32767.0f));
    // Named after the output, so that encoders running side by side do not share a file.
    const fs::path raw = out.string() + ".raw";
    // The temporary stream closes at the end of this statement, so the samples are on disk before
    // FFmpeg starts.
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char *>(pcm.data()),
                                               static_cast<std::streamsize>(pcm.size() * 2));
    const std::string cmd = std::string(FFMPEG_EXECUTABLE) + " -nostdin -hide_banner -loglevel error -y -f s16le -ar 48000 -ac 1 -i '" +
                            raw.string() + "' " + options + " -c:a " + codec + " -b:a 64k '" + out.string() + "'";
    const int rc = std::system(cmd.c_str());
    // Comes before the check so that a failed run does not leave the raw file behind.
    fs::remove(raw);
    if (rc != 0) throw std::runtime_error("failed: " + cmd);
}

// Runs each job on its own thread. An exception that left a thread would end the program, so its
// text is kept and thrown again from the caller's thread.
void side_by_side(size_t count, const std::function<void(size_t)> &job) {
    std::vector<std::thread> workers;
    // Sized before the threads start: each writes just its own element, so no lock is needed.
    std::vector<std::string> errors(count);
    for (size_t i = 0; i < count; ++i) {
        workers.emplace_back([&, i] {
            try {
                job(i);
            } catch (const std::exception &e) {
                errors[i] = e.what();
            }
        });
    }
    for (std::thread &w : workers) w.join();
    // The error of the lowest index is reported, whichever job failed first.
    for (const std::string &e : errors) {
        if (!e.empty()) throw std::runtime_error(e);
    }
}

// Tells whether the stamp matches. If not, the old one is deleted before the rebuild, so an
// interrupted run leaves no stamp and the next starts over. A missing file reads as empty text.
bool stamped(const fs::path &path, const std::string &stamp) {
    {
        std::ifstream in(path);
        const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (old == stamp) return true;
    }
    fs::remove(path);
    return false;
}

// Gives "film3-noise-10dB.mkv" or "film3-music-alone.mkv". Codec and picture are not in the name,
// so films made together must differ in what is.
std::string film_name(const Film &f) {
    return "film" + std::to_string(f.seed) + (f.background == Background::noise ? "-noise" : "-music") +
           (f.speech ? "-" + std::to_string(f.snr_db) + "dB" : "-alone") + ".mkv";
}

std::string track_name(uint64_t seed) { return "film" + std::to_string(seed) + ".en.srt"; }

void make_media(const fs::path &dir, const std::vector<Film> &films, const std::vector<uint64_t> &seeds) {
    std::ostringstream stamp;
    stamp << kStampVersion;
    for (const Film &f : films) stamp << ' ' << film_name(f) << ':' << f.codec << ':' << f.picture;
    const fs::path stamp_path = dir / "stamp";
    if (stamped(stamp_path, stamp.str())) return;
    fs::create_directories(dir);
    std::vector<std::vector<Line>> scripts;
    for (uint64_t seed : seeds) {
        // Each script is made once per seed and then only read by the film threads.
        scripts.push_back(script(seed));
        write_srt(dir / track_name(seed), cues_of(scripts.back()));
    }
    // Checked before any thread starts, since the lookup below uses the position as an index into
    // scripts.
    for (const Film &f : films) {
        if (std::find(seeds.begin(), seeds.end(), f.seed) == seeds.end()) throw std::runtime_error("a film of a seed that is not made");
    }
    // One encoder per film, side by side.
    side_by_side(films.size(), [&](size_t i) {
        const size_t s = static_cast<size_t>(std::find(seeds.begin(), seeds.end(), films[i].seed) - seeds.begin());
        make_film(dir, films[i], scripts[s]);
    });
    // Written last: a failure above throws past this line, and the media count as unfinished.
    std::ofstream(stamp_path) << stamp.str();
}

// Reads back the track that make_media wrote. The lines are copied into strings because the views
// must not outlive text and list.
std::vector<tool::TextCue> true_track(const fs::path &dir, uint64_t seed) {
    std::ifstream in(dir / track_name(seed), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const tool::CueList list = tool::read_srt(text);
    std::vector<tool::TextCue> out;
    for (const tool::Cue &c : list) {
        tool::TextCue t;
        t.start_ms = c.start_ms;
        t.end_ms = c.end_ms;
        for (std::string_view l : list.lines(c)) t.lines.emplace_back(l);
        out.push_back(std::move(t));
    }
    return out;
}

}  // namespace speechtest
