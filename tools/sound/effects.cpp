// The five effects: coin, claw grip, refusal beep, win fanfare and lose
// buzzer. Each is short, starts sounding at once and ends in silence.

#include "synth.h"

namespace pwsound {
namespace {

// One vibrating mode of a struck body.
struct Mode {
    double ratio;  // to the body's base frequency
    double amp;
    double decay;  // seconds to fall by 1/e
};

// A strike on a body with the given modes: a short noise tick for the
// impact and the modes ringing out. `damping` shortens the ring (a coin
// lying against metal rings less than one in the air); from `choke` seconds
// on, the ring is stopped.
void Strike(Mono& out, double t0, double hz, const std::vector<Mode>& modes, double gain,
            double damping, uint32_t seed, double tick = 0.5, double tickhz = 6000.0,
            double choke = -1.0) {
    const long start = static_cast<long>(Samples(t0));
    Noise nz(seed);
    Svf tickf;
    double longest = 0.0;
    for (const Mode& m : modes) longest = std::max(longest, m.decay * damping);
    const size_t n = Samples(std::max(longest * 7.0, 0.01));
    for (size_t i = 0; i < n; ++i) {
        const long j = start + static_cast<long>(i);
        if (j >= static_cast<long>(out.size())) break;
        const double t = i / kRateD;
        const double attack = std::min(1.0, t / 0.0003);
        double v = 0.0;
        for (size_t k = 0; k < modes.size(); ++k) {
            const Mode& m = modes[k];
            const double d = m.decay * damping;
            const double fade = std::max(0.0, 1.0 - t / (d * 7.0));
            v += m.amp * std::sin(2.0 * kPi * hz * m.ratio * t + 0.7 * k) * std::exp(-t / d) * fade;
        }
        // Something stops the ring: it dies within a few hundredths of a second.
        if (choke >= 0.0 && t > choke) v *= std::exp(-(t - choke) / 0.015);
        double tk = 0.0;
        if (t < 0.003) tk = tickf.Next(nz.Next(), tickhz, 0.9).bp * (1.0 - t / 0.003);
        out[j] += gain * (v * attack + tick * tk);
    }
}

// A dull knock: a falling sine with a puff of low noise.
void Thud(Mono& out, double t0, double hzfrom, double hzto, double decay, double gain,
          uint32_t seed) {
    const long start = static_cast<long>(Samples(t0));
    const size_t n = Samples(decay * 7.0);
    Noise nz(seed);
    OnePole lp(900.0);
    double phase = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const long j = start + static_cast<long>(i);
        if (j >= static_cast<long>(out.size())) break;
        const double t = i / kRateD;
        const double hz = hzto + (hzfrom - hzto) * std::exp(-t / (decay * 0.5));
        phase += hz / kRateD;
        const double attack = std::min(1.0, t / 0.001);
        const double fade = std::max(0.0, 1.0 - t / (decay * 7.0));
        const double puff = lp.Lp(nz.Next()) * std::exp(-t / 0.012);
        out[j] += gain * attack * fade *
                  (std::sin(2.0 * kPi * phase) * std::exp(-t / decay) + 0.8 * puff);
    }
}

// Runs a mono sound through a small room and spreads it to stereo.
Stereo Room(const Mono& dry, double room, double damp, double wetgain, double width) {
    Stereo s(dry.size());
    AddMono(s, 0, dry, 1.0, 0.0);
    Stereo wet = Reverb(room, damp).Process(s);
    for (size_t i = 0; i < s.Size(); ++i) {
        const double mid = 0.5 * (wet.l[i] + wet.r[i]);
        const double side = 0.5 * (wet.l[i] - wet.r[i]) * width;
        s.l[i] += wetgain * (mid + side);
        s.r[i] += wetgain * (mid - side);
    }
    return s;
}

// Fades the last `seconds` to silence so every effect ends at zero.
void FadeOut(Stereo& s, double seconds) {
    const size_t n = std::min(s.Size(), Samples(seconds));
    for (size_t i = 0; i < n; ++i) {
        const size_t j = s.Size() - n + i;
        const double g = 0.5 + 0.5 * std::cos(kPi * (i + 1.0) / n);
        s.l[j] *= g;
        s.r[j] *= g;
    }
}

// A brass voice: three detuned saws, a scoop up into pitch and a filter that
// blooms on the attack.
void Brass(Mono& out, double t0, double gate, double pitch, double gain, double vibrato) {
    const Adsr env{0.018, 0.25, 0.75, 0.12};
    const long start = static_cast<long>(Samples(t0));
    const size_t n = Samples(env.Length(gate));
    Osc a(Osc::kSaw, 0.0), b(Osc::kSaw, 0.33), c(Osc::kSaw, 0.71);
    Svf f;
    const double hz = MidiHz(pitch);
    for (size_t i = 0; i < n; ++i) {
        const long j = start + static_cast<long>(i);
        if (j >= static_cast<long>(out.size())) break;
        const double t = i / kRateD;
        const double scoop = std::pow(2.0, -0.35 / 12.0 * std::exp(-t / 0.012));
        const double depth = vibrato * std::clamp((t - 0.18) / 0.25, 0.0, 1.0);
        const double vib = 1.0 + depth * std::sin(2.0 * kPi * 5.2 * t);
        const double h = hz * scoop * vib;
        const double x = a.Next(h * 0.9954) + b.Next(h) + c.Next(h * 1.0046);
        const double bloom = 1.0 - std::exp(-t / 0.02);
        const double cutoff = 700.0 + 4200.0 * bloom * (0.55 + 0.45 * std::exp(-t / 0.15));
        out[j] += gain * f.Next(x, cutoff, 0.9).lp * env.At(t, gate);
    }
}

// A glockenspiel note: FM bell with a bright, quickly fading edge.
void Glock(Mono& out, double t0, double pitch, double gain) {
    const long start = static_cast<long>(Samples(t0));
    const size_t n = Samples(0.9);
    const double hz = MidiHz(pitch);
    for (size_t i = 0; i < n; ++i) {
        const long j = start + static_cast<long>(i);
        if (j >= static_cast<long>(out.size())) break;
        const double t = i / kRateD;
        const double index = 2.2 * std::exp(-t / 0.05);
        const double attack = std::min(1.0, t / 0.001);
        const double fade = std::max(0.0, 1.0 - t / 0.9);
        out[j] += gain * attack * fade * std::exp(-t / 0.25) *
                  std::sin(2.0 * kPi * hz * t + index * std::sin(2.0 * kPi * hz * 3.5 * t));
    }
}

// A soft-edged buzzer tone: square and saw, low-passed with a "wah" that
// opens on the attack and closes as the note dies, gliding to `to_pitch`.
void Buzz(Mono& out, double t0, double gate, double pitch, double topitch, double gain) {
    const Adsr env{0.012, 0.3, 0.8, 0.06};
    const long start = static_cast<long>(Samples(t0));
    const size_t n = Samples(env.Length(gate));
    Osc sq(Osc::kPulse), sw(Osc::kSaw, 0.25), sub(Osc::kSine);
    Svf f;
    for (size_t i = 0; i < n; ++i) {
        const long j = start + static_cast<long>(i);
        if (j >= static_cast<long>(out.size())) break;
        const double t = i / kRateD;
        const double glide = std::clamp((t - gate * 0.35) / (gate * 0.65), 0.0, 1.0);
        const double vib = 1.0 + 0.006 * std::sin(2.0 * kPi * 5.0 * t) * glide;
        const double hz = MidiHz(pitch + (topitch - pitch) * glide * glide) * vib;
        const double x =
            0.5 * sq.Next(hz, 0.42) + 0.4 * sw.Next(hz * 1.004) + 0.5 * sub.Next(hz * 0.5);
        const double open = (1.0 - std::exp(-t / 0.035)) * std::exp(-t / (gate + 0.15));
        const double cutoff = 420.0 + 1700.0 * open;
        out[j] += gain * f.Next(x, cutoff, 1.6).lp * env.At(t, gate);
    }
}

}  // namespace

// A coin meets the slot's rim with a bright clink, tips and clinks again,
// rattles down the chute and lands with a dull knock in the coin box.
Stereo RenderCoin() {
    Mono m(Samples(0.95), 0.0);
    const std::vector<Mode> coin = {{1.00, 0.90, 0.30}, {1.51, 0.70, 0.22}, {2.15, 0.55, 0.15},
                                    {2.74, 0.40, 0.11}, {3.39, 0.30, 0.08}, {4.12, 0.20, 0.06}};
    const std::vector<Mode> chute = {{1.0, 0.5, 0.05}, {2.3, 0.3, 0.03}};
    // The first two ring on until the coin drops into the chute.
    Strike(m, 0.000, 2250.0, coin, 0.55, 1.0, 101, 0.9, 7000.0, 0.2);
    Strike(m, 0.082, 2250.0, coin, 0.32, 0.45, 102, 0.6, 7000.0, 0.2 - 0.082);
    const double ticks[4][2] = {{0.205, 0.15}, {0.252, 0.12}, {0.287, 0.09}, {0.313, 0.07}};
    for (int k = 0; k < 4; ++k) {
        Strike(m, ticks[k][0], 2250.0, coin, ticks[k][1], 0.25, 110 + k, 0.8, 5000.0);
        Strike(m, ticks[k][0] + 0.0015, 820.0, chute, ticks[k][1] * 0.8, 1.0, 120 + k, 0.0);
    }
    Thud(m, 0.405, 160.0, 85.0, 0.06, 0.55, 130);
    Strike(m, 0.405, 2250.0, coin, 0.12, 0.18, 131, 0.5, 3000.0);
    Strike(m, 0.470, 2250.0, coin, 0.05, 0.12, 132, 0.3, 3000.0);
    Stereo s = Room(m, 0.55, 0.45, 0.35, 0.8);
    FadeOut(s, 0.05);
    return s;
}

// The claw closes on a ball: the prongs clack shut, the servo strains as it
// takes the weight, and the latch clicks home.
Stereo RenderGrip() {
    Mono m(Samples(0.6), 0.0);
    const std::vector<Mode> prong = {
        {1.00, 0.8, 0.035}, {1.83, 0.6, 0.026}, {2.61, 0.4, 0.018}, {3.72, 0.3, 0.012}};
    Strike(m, 0.000, 1250.0, prong, 0.55, 1.0, 201, 1.2, 2800.0);
    Thud(m, 0.000, 320.0, 190.0, 0.025, 0.45, 202);
    Strike(m, 0.017, 1340.0, prong, 0.42, 0.9, 203, 1.0, 3000.0);
    Thud(m, 0.017, 300.0, 180.0, 0.02, 0.3, 204);

    // The servo: a geared motor whine, falling a little as it takes the load.
    const double t0 = 0.035, t1 = 0.40;
    const long start = static_cast<long>(Samples(t0));
    const size_t n = Samples(t1 - t0);
    Osc whine(Osc::kSaw), gear(Osc::kPulse), ripple(Osc::kSine);
    Svf band, hiss;
    Noise nz(205);
    for (size_t i = 0; i < n; ++i) {
        const double t = i / kRateD;
        const double u = t / (t1 - t0);
        const double hz = 560.0 - 120.0 * u * u + 25.0 * std::exp(-t / 0.03);
        const double env =
            std::min(1.0, t / 0.03) * (u < 0.88 ? 1.0 : std::max(0.0, (1.0 - u) / 0.12));
        const double rip = 1.0 - 0.35 * (0.5 + 0.5 * ripple.Next(hz / 14.0));
        const double x = whine.Next(hz) + 0.6 * gear.Next(hz * 0.25, 0.2) +
                         0.25 * hiss.Next(nz.Next(), 3000.0, 0.7).bp;
        m[start + static_cast<long>(i)] += 0.5 * env * rip * band.Next(x, 1500.0, 1.3).bp;
    }

    const std::vector<Mode> latch = {{1.0, 0.7, 0.02}, {2.2, 0.5, 0.012}};
    Strike(m, 0.405, 1900.0, latch, 0.35, 1.0, 206, 1.0, 4000.0);
    Stereo s = Room(m, 0.5, 0.5, 0.25, 0.7);
    FadeOut(s, 0.05);
    return s;
}

// No coin left: two low beeps, the second a fourth lower.
Stereo RenderRefusal() {
    Mono m(Samples(0.55), 0.0);
    const struct { double t0, gate, hz; } beeps[2] = {{0.0, 0.12, 294.0}, {0.175, 0.2, 220.0}};
    for (const auto& b : beeps) {
        const Adsr env{0.006, 0.05, 0.85, 0.025};
        const long start = static_cast<long>(Samples(b.t0));
        const size_t n = Samples(env.Length(b.gate));
        Osc sq(Osc::kPulse), sq2(Osc::kPulse, 0.5), sine(Osc::kSine);
        Svf f;
        for (size_t i = 0; i < n; ++i) {
            const double t = i / kRateD;
            const double x = 0.5 * sq.Next(b.hz, 0.5) + 0.25 * sq2.Next(b.hz * 1.006, 0.5) +
                             0.6 * sine.Next(b.hz);
            m[start + static_cast<long>(i)] += 0.6 * f.Next(x, 1700.0, 0.8).lp * env.At(t, b.gate);
        }
    }
    Stereo s = Room(m, 0.4, 0.5, 0.12, 0.5);
    FadeOut(s, 0.04);
    return s;
}

// A ball came out: a quick brass run up to a held chord, a timpani hit and a
// glockenspiel sparkling over the top (in the tune's key, D major).
Stereo RenderWin() {
    Mono m(Samples(1.85), 0.0);
    const double run[5][3] = {{0.000, 0.06, 69},
                              {0.075, 0.06, 74},
                              {0.150, 0.06, 78},
                              {0.225, 0.13, 81},
                              {0.380, 0.07, 78}};
    for (const auto& r : run) Brass(m, r[0], r[1], r[2], 0.22, 0.0);
    const double chord[4] = {74, 78, 81, 86};
    for (double p : chord) Brass(m, 0.47, 0.78, p, 0.17, 0.004);
    Thud(m, 0.47, 110.0, 73.4, 0.22, 0.35, 301);
    const double sparkle[6][2] = {{0.47, 86}, {0.53, 90}, {0.59, 93},
                                  {0.65, 98}, {0.80, 93}, {0.95, 98}};
    for (const auto& g : sparkle) Glock(m, g[0], g[1], 0.12);

    // A soft cymbal swell under the chord.
    {
        Noise nz(302);
        Svf hp;
        const long start = static_cast<long>(Samples(0.47));
        const size_t n = Samples(1.2);
        for (size_t i = 0; i < n && start + static_cast<long>(i) < static_cast<long>(m.size());
             ++i) {
            const double t = i / kRateD;
            const double env = std::min(1.0, t / 0.003) * std::exp(-t / 0.35);
            m[start + static_cast<long>(i)] += 0.07 * env * hp.Next(nz.Next(), 6500.0, 0.7).hp;
        }
    }
    Stereo s = Room(m, 0.78, 0.35, 0.55, 1.0);
    FadeOut(s, 0.25);
    return s;
}

// Nothing won: a buzzer stepping down three notes, the last one sagging.
Stereo RenderLose() {
    Mono m(Samples(1.25), 0.0);
    Buzz(m, 0.00, 0.15, 59, 59, 0.5);     // B3
    Buzz(m, 0.19, 0.15, 55, 55, 0.5);     // G3
    Buzz(m, 0.38, 0.62, 52, 50.6, 0.55);  // E3, sagging
    Stereo s = Room(m, 0.5, 0.5, 0.18, 0.6);
    FadeOut(s, 0.08);
    return s;
}

}  // namespace pwsound
