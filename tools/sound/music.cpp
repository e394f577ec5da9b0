// The background tune: a bright arcade loop in D major at 150 beats a
// minute, 24 bars (A, B, A' of eight bars each), played round forever.
//
// The loop is rendered twice in a row through the same echo and reverb and
// only the second pass is kept, so the ringing of the last bar is already
// laid over the first one and the end runs straight on into the start.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "synth.h"

namespace pwsound {
namespace {

constexpr int kTranspose = 2;  // written in C, played in D
constexpr int kSteps = kBars * kBeatsPerBar * kStepsPerBeat;
constexpr double kStepSeconds = static_cast<double>(kSamplesPerStep) / kSampleRate;

struct Note {
    int step;    // start, in sixteenths from the top of the loop
    int length;  // in sixteenths
    int pitch;   // MIDI note, already transposed
};

// Parses one bar of melody written as "E5:2 G5:2 r:4 ..." (pitch and octave,
// colon, length in sixteenths; "r" is a rest). Each bar must fill 16 steps.
void ParseBar(const std::string& text, int bar, std::vector<Note>& out) {
    static const int kLetter[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int step = bar * 16;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size()) break;
        int pitch = -1;
        if (text[i] == 'r') {
            ++i;
        } else {
            pitch = kLetter[text[i] - 'A'];
            ++i;
            if (text[i] == '#') pitch += 1, ++i;
            if (text[i] == 'b') pitch -= 1, ++i;
            const int octave = text[i] - '0';
            ++i;
            pitch += 12 * (octave + 1);
        }
        if (text[i] != ':') {
            std::fprintf(stderr, "bad note in bar %d: %s\n", bar + 1, text.c_str());
            std::exit(1);
        }
        ++i;
        const int len = std::atoi(text.c_str() + i);
        while (i < text.size() && text[i] != ' ') ++i;
        if (pitch >= 0) out.push_back({step, len, pitch + kTranspose});
        step += len;
    }
    if (step != (bar + 1) * 16) {
        std::fprintf(stderr, "bar %d holds %d sixteenths\n", bar + 1, step - bar * 16);
        std::exit(1);
    }
}

// The tune, one line a bar.
const char* const kMelody[kBars] = {
    // A: the hook
    "E5:2 G5:2 C6:3 G5:1 A5:2 G5:2 E5:2 C5:2",
    "D5:2 E5:2 C5:2 A4:4 r:2 A4:1 B4:1 C5:2",
    "C5:2 F5:2 A5:3 F5:1 G5:2 A5:2 C6:2 A5:2",
    "G5:6 r:2 D5:2 E5:2 F5:2 D5:2",
    "E5:2 G5:2 C6:3 G5:1 A5:2 G5:2 E5:2 G5:2",
    "A5:3 G5:1 E5:2 C5:2 D5:2 E5:2 C5:2 A4:2",
    "F5:2 A5:2 C6:2 A5:2 B5:2 D6:2 B5:2 G5:2",
    "C6:4 G5:2 E5:2 C5:4 r:4",
    // B: longer lines over the turn to the relative minor
    "A5:4 G5:2 F5:2 C5:4 F5:2 G5:2",
    "A5:2 B5:2 D6:4 B5:2 G5:2 D5:4",
    "G5:4 E5:2 B4:2 E5:4 G5:2 B5:2",
    "C6:6 B5:2 A5:4 E5:4",
    "F5:4 E5:2 D5:2 A4:4 D5:2 E5:2",
    "G5:4 F5:2 E5:2 B4:4 E5:2 G5:2",
    "A5:2 G5:2 A5:2 C6:2 D6:2 C6:2 A5:4",
    "B5:4 G5:2 D5:2 G5:2 A5:2 B5:2 D6:2",
    // A': the hook again, climbing back to the top of the loop
    "E5:2 G5:2 C6:3 G5:1 A5:2 G5:2 E5:2 C5:2",
    "D5:2 E5:2 C5:2 A4:4 r:2 A4:1 B4:1 C5:2",
    "C5:2 F5:2 A5:3 F5:1 G5:2 A5:2 C6:2 A5:2",
    "G5:6 r:2 D5:2 E5:2 F5:2 D5:2",
    "E5:2 G5:2 C6:3 G5:1 A5:2 G5:2 E5:2 G5:2",
    "A5:3 G5:1 E5:2 C5:2 D5:2 E5:2 C5:2 A4:2",
    "D5:2 F5:2 A5:2 D6:2 C6:2 A5:2 F5:2 A5:2",
    "B5:4 G5:2 A5:2 B5:2 G5:2 F5:2 D5:2",
};

struct Chord {
    int root;  // pitch class in C
    bool minor;
    int step;  // start within the loop
    int length;
};

// Chord per bar; two entries where a bar changes half way.
std::vector<Chord> Chords() {
    struct Bar {
        const char* a;
        const char* b;
    };
    static const Bar kBarsChords[kBars] = {
        {"C", nullptr},  {"Am", nullptr}, {"F", nullptr},  {"G", nullptr},  {"C", nullptr},
        {"Am", nullptr}, {"F", "G"},      {"C", nullptr},  {"F", nullptr},  {"G", nullptr},
        {"Em", nullptr}, {"Am", nullptr}, {"Dm", nullptr}, {"Em", nullptr}, {"F", nullptr},
        {"G", nullptr},  {"C", nullptr},  {"Am", nullptr}, {"F", nullptr},  {"G", nullptr},
        {"C", nullptr},  {"Am", nullptr}, {"Dm", nullptr}, {"G", nullptr},
    };
    static const int kLetter[7] = {9, 11, 0, 2, 4, 5, 7};
    std::vector<Chord> out;
    for (int bar = 0; bar < kBars; ++bar) {
        const char* names[2] = {kBarsChords[bar].a, kBarsChords[bar].b};
        const int parts = names[1] ? 2 : 1;
        for (int p = 0; p < parts; ++p) {
            const std::string n = names[p];
            Chord c;
            c.root = kLetter[n[0] - 'A'];
            c.minor = n.size() > 1 && n[1] == 'm';
            c.length = 16 / parts;
            c.step = bar * 16 + p * c.length;
            out.push_back(c);
        }
    }
    return out;
}

// The chord's three tones placed in the octave from `low` upwards.
std::vector<int> Voicing(const Chord& c, int low) {
    const int tones[3] = {0, c.minor ? 3 : 4, 7};
    std::vector<int> v;
    for (int t : tones) {
        int p = c.root + t + kTranspose;
        while (p < low) p += 12;
        while (p >= low + 12) p -= 12;
        v.push_back(p);
    }
    std::sort(v.begin(), v.end());
    return v;
}

// ---- instruments: each renders one note as a mono sound ----

// The lead: two pulse waves a few cents apart, a filter that opens on the
// attack and a vibrato that arrives on long notes.
Mono Lead(int pitch, double gate, double detunecents, double width) {
    const Adsr env{0.006, 0.16, 0.62, 0.07};
    const size_t n = Samples(env.Length(gate));
    Mono out(n);
    Osc a(Osc::kPulse), b(Osc::kPulse, 0.37), sub(Osc::kTriangle);
    Svf f;
    const double hz = MidiHz(pitch + detunecents / 100.0);
    for (size_t i = 0; i < n; ++i) {
        const double t = i / kRateD;
        const double vibdepth = 0.0045 * std::clamp((t - 0.16) / 0.2, 0.0, 1.0);
        const double vib = 1.0 + vibdepth * std::sin(2.0 * kPi * 5.6 * t);
        const double x = 0.55 * a.Next(hz * vib, width) + 0.35 * b.Next(hz * vib * 1.0035, 0.5) +
                         0.35 * sub.Next(hz * vib * 0.5);
        const double cutoff = 2600.0 + 4400.0 * std::exp(-t / 0.09);
        out[i] = f.Next(x, cutoff, 0.8).lp * env.At(t, gate);
    }
    return out;
}

// A bell for sparkle: two-operator FM with a non-integer ratio.
Mono Bell(int pitch, double decay) {
    const size_t n = Samples(decay * 5.0);
    Mono out(n);
    const double hz = MidiHz(pitch);
    for (size_t i = 0; i < n; ++i) {
        const double t = i / kRateD;
        const double index = 1.6 * std::exp(-t / 0.07);
        const double mod = std::sin(2.0 * kPi * hz * 3.5 * t);
        const double attack = std::min(1.0, t / 0.0015);
        const double tail = std::max(0.0, 1.0 - t / (decay * 5.0));
        out[i] = std::sin(2.0 * kPi * hz * t + index * mod) * std::exp(-t / decay) * attack * tail;
    }
    return out;
}

// The bass: saw and square through a low-pass that snaps shut, for a round,
// bouncing line.
Mono Bass(int pitch, double gate) {
    const Adsr env{0.003, 0.2, 0.55, 0.03};
    const size_t n = Samples(env.Length(gate));
    Mono out(n);
    Osc saw(Osc::kSaw), sq(Osc::kPulse), sub(Osc::kSine);
    Svf f;
    const double hz = MidiHz(pitch);
    for (size_t i = 0; i < n; ++i) {
        const double t = i / kRateD;
        const double x = 0.5 * saw.Next(hz) + 0.3 * sq.Next(hz * 1.003, 0.5) + 0.6 * sub.Next(hz);
        const double cutoff = 380.0 + 2000.0 * std::exp(-t / 0.06);
        out[i] = f.Next(x, cutoff, 1.1).lp * env.At(t, gate);
    }
    return out;
}

// A short chord stab on the off-beats: detuned saws with a plucked filter.
Mono Stab(const std::vector<int>& tones, double gate) {
    const Adsr env{0.004, 0.09, 0.25, 0.06};
    const size_t n = Samples(env.Length(gate));
    Mono out(n, 0.0);
    for (size_t k = 0; k < tones.size(); ++k) {
        Osc a(Osc::kSaw, 0.13 * k), b(Osc::kSaw, 0.61 + 0.07 * k);
        Svf f;
        const double hz = MidiHz(tones[k]);
        for (size_t i = 0; i < n; ++i) {
            const double t = i / kRateD;
            const double x = a.Next(hz * 0.997) + b.Next(hz * 1.003);
            const double cutoff = 900.0 + 3800.0 * std::exp(-t / 0.05);
            out[i] += 0.3 * f.Next(x, cutoff, 0.7).lp * env.At(t, gate);
        }
    }
    return out;
}

// A soft pad under the middle section.
Mono Pad(const std::vector<int>& tones, double gate) {
    const Adsr env{0.12, 0.4, 0.7, 0.35};
    const size_t n = Samples(env.Length(gate));
    Mono out(n, 0.0);
    for (size_t k = 0; k < tones.size(); ++k) {
        Osc a(Osc::kSaw, 0.21 * k), b(Osc::kSaw, 0.5 + 0.11 * k);
        Svf f;
        const double hz = MidiHz(tones[k]);
        for (size_t i = 0; i < n; ++i) {
            const double t = i / kRateD;
            const double x = a.Next(hz * 0.996) + b.Next(hz * 1.004);
            out[i] += 0.25 * f.Next(x, 1400.0, 0.6).lp * env.At(t, gate);
        }
    }
    return out;
}

// Drums. Each hit's noise is seeded by where it falls in the loop, so the
// second pass sounds exactly like the first and the loop stays periodic.
Mono Kick() {
    const size_t n = Samples(0.38);
    Mono out(n);
    double phase = 0.0;
    Noise nz(11);
    OnePole click(3000.0);
    for (size_t i = 0; i < n; ++i) {
        const double t = i / kRateD;
        const double hz = 48.0 + 115.0 * std::exp(-t / 0.032);
        phase += hz / kRateD;
        const double attack = std::min(1.0, t / 0.0012);
        const double body =
            std::sin(2.0 * kPi * phase) * std::exp(-t / 0.16) * std::max(0.0, 1.0 - t / 0.38);
        const double c = t < 0.004 ? click.Lp(nz.Next()) * (1.0 - t / 0.004) : 0.0;
        out[i] = std::tanh(1.6 * (body + 0.4 * c)) * attack;
    }
    return out;
}

Mono Snare(uint32_t seed) {
    const size_t n = Samples(0.25);
    Mono out(n);
    Noise nz(seed);
    Svf f;
    for (size_t i = 0; i < n; ++i) {
        const double t = i / kRateD;
        const double attack = std::min(1.0, t / 0.001);
        const double tone =
            (0.6 * std::sin(2.0 * kPi * 190.0 * t) + 0.3 * std::sin(2.0 * kPi * 330.0 * t)) *
            std::exp(-t / 0.045);
        const double noise = f.Next(nz.Next(), 4200.0, 0.6).bp * std::exp(-t / 0.07);
        out[i] = (tone + 1.1 * noise) * attack * std::max(0.0, 1.0 - t / 0.25);
    }
    return out;
}

Mono Hat(uint32_t seed, double decay) {
    const size_t n = Samples(decay * 5.0);
    Mono out(n);
    Noise nz(seed);
    Svf f;
    for (size_t i = 0; i < n; ++i) {
        const double t = i / kRateD;
        const double attack = std::min(1.0, t / 0.0008);
        const double x = f.Next(nz.Next(), 7800.0, 0.9).hp;
        out[i] = x * std::exp(-t / decay) * attack * std::max(0.0, 1.0 - t / (decay * 5.0));
    }
    return out;
}

Mono Crash(uint32_t seed) {
    const size_t n = Samples(2.4);
    Mono out(n);
    Noise nz(seed);
    Svf f, g;
    for (size_t i = 0; i < n; ++i) {
        const double t = i / kRateD;
        const double attack = std::min(1.0, t / 0.002);
        const double x = f.Next(nz.Next(), 5200.0, 0.7).hp;
        const double y = g.Next(x, 9000.0, 0.5).lp;
        out[i] = y * (0.7 * std::exp(-t / 0.55) + 0.3 * std::exp(-t / 0.08)) * attack *
                 std::max(0.0, 1.0 - t / 2.4);
    }
    return out;
}

// The notes of the lead harmonised a scale third below.
int ThirdBelow(int pitch) {
    static const int kScale[7] = {0, 2, 4, 5, 7, 9, 11};
    const int base = pitch - kTranspose;
    const int pc = ((base % 12) + 12) % 12;
    int degree = 0;
    for (int d = 0; d < 7; ++d)
        if (kScale[d] == pc) degree = d;
    const int octave = base / 12;
    int d2 = degree - 2;
    int o2 = octave;
    if (d2 < 0) d2 += 7, o2 -= 1;
    return o2 * 12 + kScale[d2] + kTranspose;
}

struct Buses {
    Stereo lead, keys, bass, drums;
    explicit Buses(size_t n) : lead(n), keys(n), bass(n), drums(n) {}
};

// Lays one pass of the loop into the buses starting at sample `origin`.
void Arrange(Buses& b, long origin) {
    auto at = [origin](int step) { return origin + static_cast<long>(step) * kSamplesPerStep; };

    std::vector<Note> melody;
    for (int bar = 0; bar < kBars; ++bar) ParseBar(kMelody[bar], bar, melody);

    for (const Note& n : melody) {
        const int bar = n.step / 16;
        const double gate = (n.length - 0.35) * kStepSeconds;
        AddMono(b.lead, at(n.step), Lead(n.pitch, gate, 0.0, 0.28), 0.30, -0.08);
        if (bar >= 16 && bar < 22) {
            // A': the hook in two parts, and a bell an octave up.
            AddMono(b.lead, at(n.step), Lead(ThirdBelow(n.pitch), gate, 4.0, 0.4), 0.13, 0.35);
            AddMono(b.keys, at(n.step), Bell(n.pitch + 12, 0.22), 0.07, -0.3);
        }
        if (bar >= 8 && bar < 16) {
            // B: a soft bell doubling the longer line.
            AddMono(b.keys, at(n.step), Bell(n.pitch, 0.3), 0.06, 0.3);
        }
    }

    const std::vector<Chord> chords = Chords();
    for (const Chord& c : chords) {
        const int bar = c.step / 16;
        const bool middle = bar >= 8 && bar < 16;
        const std::vector<int> mid = Voicing(c, 55);
        if (!middle) {
            for (int s = 2; s < c.length; s += 4)
                AddMono(b.keys, at(c.step + s), Stab(mid, 1.2 * kStepSeconds), 0.16, 0.2);
        } else {
            AddMono(b.keys, at(c.step), Pad(Voicing(c, 52), (c.length - 0.5) * kStepSeconds), 0.11,
                    -0.15);
        }
        // An arpeggio of sixteenths rising through two octaves, in B and A'.
        if (bar >= 8) {
            const std::vector<int> hi = Voicing(c, 67);
            const int order[8] = {0, 1, 2, 3, 4, 5, 4, 3};
            for (int s = 0; s < c.length; ++s) {
                const int k = order[s % 8];
                const int p = hi[k % 3] + 12 * (k / 3);
                const double pan = (s % 2) ? 0.55 : -0.55;
                AddMono(b.keys, at(c.step + s), Bell(p, 0.09), middle ? 0.05 : 0.035, pan);
            }
        }
        // The bass bounces between root and octave, with a fifth to push on.
        const int root = ((c.root + kTranspose) % 12) + 36;
        static const int kBassPattern[16] = {0, -1, 12, -1, 0, 0,  12, -1,
                                             0, -1, 12, -1, 7, -1, 12, -1};
        for (int s = 0; s < c.length; ++s) {
            const int off = kBassPattern[(c.step + s) % 16];
            if (off < 0) continue;
            const bool dbl = (c.step + s) % 16 == 4;  // the quick pair on beat two
            const double gate = (dbl ? 0.8 : 1.6) * kStepSeconds;
            AddMono(b.bass, at(c.step + s), Bass(root + off, gate), 0.42, 0.0);
        }
    }

    const Mono kick = Kick();
    for (int bar = 0; bar < kBars; ++bar) {
        const bool fill = bar % 8 == 7;
        const bool middle = bar >= 8 && bar < 16;
        for (int s = 0; s < 16; ++s) {
            const int step = bar * 16 + s;
            const uint32_t seed = static_cast<uint32_t>(step) * 7u + 1u;
            const bool kicked = s % 4 == 0 && !(fill && s == 12);
            if (kicked || (fill && s == 10)) AddMono(b.drums, at(step), kick, 0.55, 0.0);
            if ((s == 4 || s == 12) && !(fill && s == 12))
                AddMono(b.drums, at(step), Snare(seed), 0.32, 0.05);
            if (fill && s >= 12)
                AddMono(b.drums, at(step), Snare(seed + 3), 0.14 + 0.05 * (s - 12), 0.05);
            const bool open = s == 14 && bar % 2 == 1 && !fill;
            if (open) {
                AddMono(b.drums, at(step), Hat(seed + 5, 0.09), 0.12, 0.3);
            } else if (s % 2 == 0 && s % 4 == 2) {
                AddMono(b.drums, at(step), Hat(seed + 5, 0.022), 0.2, 0.3);
            } else if (middle || s % 2 == 1) {
                AddMono(b.drums, at(step), Hat(seed + 5, 0.012), 0.09, 0.3);
            }
            if (s == 0 && bar % 8 == 0) AddMono(b.drums, at(step), Crash(seed + 9), 0.14, -0.35);
        }
    }
}

}  // namespace

Stereo RenderTune() {
    const size_t len = static_cast<size_t>(kTuneSamples);
    static_assert(kSteps * kSamplesPerStep == kTuneSamples, "steps fill the loop");

    // Two passes back to back; the second carries the first one's ringing.
    Buses b(2 * len);
    Arrange(b, 0);
    Arrange(b, static_cast<long>(len));

    const Stereo echoes = PingPong(b.lead, 3 * kSamplesPerStep, 0.38, 3500.0);
    Stereo send(2 * len);
    for (size_t i = 0; i < send.Size(); ++i) {
        send.l[i] = 0.6 * b.lead.l[i] + 0.5 * b.keys.l[i] + 0.12 * b.drums.l[i] + 0.5 * echoes.l[i];
        send.r[i] = 0.6 * b.lead.r[i] + 0.5 * b.keys.r[i] + 0.12 * b.drums.r[i] + 0.5 * echoes.r[i];
    }
    const Stereo wet = Reverb(0.82, 0.3).Process(send);

    Stereo mix(len);
    OnePole rumblel(28.0), rumbler(28.0);
    for (size_t i = 0; i < 2 * len; ++i) {
        double l = b.lead.l[i] + b.keys.l[i] + b.bass.l[i] + b.drums.l[i] + 0.35 * echoes.l[i] +
                   0.9 * wet.l[i];
        double r = b.lead.r[i] + b.keys.r[i] + b.bass.r[i] + b.drums.r[i] + 0.35 * echoes.r[i] +
                   0.9 * wet.r[i];
        // A gentle high-pass keeps sub-bass and offset out, run over both passes
        // so its state is settled when the kept pass begins.
        l = rumblel.Hp(l);
        r = rumbler.Hp(r);
        if (i >= len) {
            mix.l[i - len] = l;
            mix.r[i - len] = r;
        }
    }
    return mix;
}

}  // namespace pwsound
