// A small synthesiser: oscillators, envelopes, filters, a delay and a room
// reverb, all in double precision at 44.1 kHz. Everything is deterministic:
// noise comes from seeded generators, never from the clock.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tune_length.h"

namespace pwsound {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRateD = kSampleRate;

using Mono = std::vector<double>;

struct Stereo {
    Mono l, r;
    Stereo() = default;
    explicit Stereo(size_t n) : l(n, 0.0), r(n, 0.0) {}
    size_t Size() const { return l.size(); }
    void Resize(size_t n) {
        l.resize(n, 0.0);
        r.resize(n, 0.0);
    }
};

inline size_t Samples(double seconds) { return static_cast<size_t>(std::lround(seconds * kRateD)); }
inline double MidiHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }
inline double DbGain(double db) { return std::pow(10.0, db / 20.0); }

// Seeded white noise in [-1, 1).
class Noise {
public:
    explicit Noise(uint32_t seed) : s_(seed * 2654435761u + 0x9E3779B9u) {
        if (s_ == 0) s_ = 1;
        for (int i = 0; i < 8; ++i) Next();
    }
    double Next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return static_cast<double>(s_) / 2147483648.0 - 1.0;
    }

private:
    uint32_t s_;
};

// Band-limited saw and pulse (polyBLEP), sine and triangle.
class Osc {
public:
    enum Shape { kSine, kSaw, kPulse, kTriangle };
    explicit Osc(Shape shape, double phase = 0.0) : shape_(shape), phase_(phase) {}

    // One sample at frequency hz; width is the pulse's duty cycle.
    double Next(double hz, double width = 0.5) {
        const double dt = std::min(hz / kRateD, 0.5);
        double v = 0.0;
        switch (shape_) {
        case kSine: v = std::sin(2.0 * kPi * phase_); break;
        case kSaw: v = 2.0 * phase_ - 1.0 - Blep(phase_, dt); break;
        case kPulse: {
            double p2 = phase_ + (1.0 - width);
            if (p2 >= 1.0) p2 -= 1.0;
            v = (phase_ < width ? 1.0 : -1.0) + Blep(phase_, dt) - Blep(p2, dt);
            // Centre the pulse so a narrow duty carries no offset.
            v -= 2.0 * width - 1.0;
            break;
        }
        case kTriangle: v = phase_ < 0.5 ? 4.0 * phase_ - 1.0 : 3.0 - 4.0 * phase_; break;
        }
        phase_ += dt;
        if (phase_ >= 1.0) phase_ -= 1.0;
        return v;
    }

private:
    static double Blep(double t, double dt) {
        if (t < dt) {
            t /= dt;
            return t + t - t * t - 1.0;
        }
        if (t > 1.0 - dt) {
            t = (t - 1.0) / dt;
            return t * t + t + t + 1.0;
        }
        return 0.0;
    }
    Shape shape_;
    double phase_;
};

// Attack, decay, sustain and release in seconds; the gate is how long the key
// is held. Attack and release are smooth (raised-cosine and exponential) so
// no note starts or stops with a click.
struct Adsr {
    double a = 0.005, d = 0.1, s = 0.7, r = 0.1;

    double Held(double t) const {
        if (t < a) return 0.5 - 0.5 * std::cos(kPi * t / a);
        const double td = t - a;
        return s + (1.0 - s) * std::exp(-td / std::max(d, 1e-6));
    }
    double At(double t, double gate) const {
        if (t < 0.0) return 0.0;
        if (t < gate) return Held(t);
        const double tr = t - gate;
        if (tr >= r * 6.0) return 0.0;
        // Exponential release that reaches exactly zero at 6 r.
        const double k = std::exp(-tr / r * 1.0);
        const double end = std::exp(-6.0);
        return Held(gate) * (k - end) / (1.0 - end);
    }
    double Length(double gate) const { return gate + 6.0 * r; }
};

// Zero-delay state-variable filter with low-, band- and high-pass outputs.
class Svf {
public:
    struct Out {
        double lp, bp, hp;
    };
    Out Next(double x, double hz, double q) {
        hz = std::clamp(hz, 10.0, kRateD * 0.45);
        const double g = std::tan(kPi * hz / kRateD);
        const double k = 1.0 / std::max(q, 0.05);
        const double a1 = 1.0 / (1.0 + g * (g + k));
        const double a2 = g * a1;
        const double a3 = g * a2;
        const double v3 = x - ic2_;
        const double v1 = a1 * ic1_ + a2 * v3;
        const double v2 = ic2_ + a2 * ic1_ + a3 * v3;
        ic1_ = 2.0 * v1 - ic1_;
        ic2_ = 2.0 * v2 - ic2_;
        return {v2, v1, x - k * v1 - v2};
    }

private:
    double ic1_ = 0.0, ic2_ = 0.0;
};

// One-pole low-pass and high-pass for gentle tone shaping.
class OnePole {
public:
    explicit OnePole(double hz) { Set(hz); }
    void Set(double hz) { a_ = std::exp(-2.0 * kPi * hz / kRateD); }
    double Lp(double x) { return y_ = (1.0 - a_) * x + a_ * y_; }
    double Hp(double x) { return x - Lp(x); }

private:
    double a_ = 0.0, y_ = 0.0;
};

// Adds a mono sound into a stereo bus at a sample offset, with equal-power
// panning (-1 left, +1 right). Samples past the end of the bus are dropped.
inline void AddMono(Stereo& bus, long at, const Mono& v, double gain, double pan) {
    const double angle = (pan + 1.0) * 0.25 * kPi;
    const double gl = gain * std::cos(angle) * std::sqrt(2.0);
    const double gr = gain * std::sin(angle) * std::sqrt(2.0);
    for (size_t i = 0; i < v.size(); ++i) {
        const long j = at + static_cast<long>(i);
        if (j < 0) continue;
        if (j >= static_cast<long>(bus.Size())) break;
        bus.l[j] += v[i] * gl;
        bus.r[j] += v[i] * gr;
    }
}

inline void AddStereo(Stereo& bus, long at, const Stereo& v, double gain) {
    for (size_t i = 0; i < v.Size(); ++i) {
        const long j = at + static_cast<long>(i);
        if (j < 0) continue;
        if (j >= static_cast<long>(bus.Size())) break;
        bus.l[j] += v.l[i] * gain;
        bus.r[j] += v.r[i] * gain;
    }
}

// A stereo echo whose repeats alternate between the sides; returns only the
// echoes (the caller keeps the dry signal).
inline Stereo PingPong(const Stereo& in, size_t delay, double feedback, double tonehz) {
    Stereo out(in.Size());
    OnePole tl(tonehz), tr(tonehz);
    for (size_t i = 0; i < in.Size(); ++i) {
        if (i < delay) continue;
        const double fromr = out.r[i - delay];
        const double froml = out.l[i - delay];
        // Left echo takes the input (summed) and the right side's last repeat.
        out.l[i] = tl.Lp(0.5 * (in.l[i - delay] + in.r[i - delay]) + feedback * fromr);
        out.r[i] = tr.Lp(feedback * froml);
    }
    return out;
}

// A room reverb of parallel damped combs into series all-passes per side,
// the right side's delays a little longer for width. Returns the wet signal.
class Reverb {
public:
    Reverb(double room, double damp) {
        static const int kComb[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        static const int kPass[4] = {556, 441, 341, 225};
        for (int side = 0; side < 2; ++side) {
            const int spread = side ? 23 : 0;
            for (int c : kComb) combs_[side].push_back(Comb(c + spread, room, damp));
            for (int p : kPass) passes_[side].push_back(Pass(p + spread));
        }
    }
    Stereo Process(const Stereo& in) {
        Stereo out(in.Size());
        for (size_t i = 0; i < in.Size(); ++i) {
            const double x = (in.l[i] + in.r[i]) * 0.015;
            for (int side = 0; side < 2; ++side) {
                double acc = 0.0;
                for (Comb& c : combs_[side]) acc += c.Next(x);
                for (Pass& p : passes_[side]) acc = p.Next(acc);
                (side ? out.r : out.l)[i] = acc;
            }
        }
        return out;
    }

private:
    struct Comb {
        Comb(int n, double fb, double damp) : buf(n, 0.0), fb(fb), damp(damp) {}
        double Next(double x) {
            const double y = buf[pos];
            store = y * (1.0 - damp) + store * damp;
            buf[pos] = x + store * fb;
            if (++pos == buf.size()) pos = 0;
            return y;
        }
        Mono buf;
        size_t pos = 0;
        double fb, damp, store = 0.0;
    };
    struct Pass {
        explicit Pass(int n) : buf(n, 0.0) {}
        double Next(double x) {
            const double b = buf[pos];
            const double y = b - x;
            buf[pos] = x + b * 0.5;
            if (++pos == buf.size()) pos = 0;
            return y;
        }
        Mono buf;
        size_t pos = 0;
    };
    std::vector<Comb> combs_[2];
    std::vector<Pass> passes_[2];
};

inline double Peak(const Stereo& s) {
    double p = 0.0;
    for (size_t i = 0; i < s.Size(); ++i) p = std::max({p, std::fabs(s.l[i]), std::fabs(s.r[i])});
    return p;
}

inline double Rms(const Stereo& s) {
    double acc = 0.0;
    for (size_t i = 0; i < s.Size(); ++i) acc += s.l[i] * s.l[i] + s.r[i] * s.r[i];
    return s.Size() ? std::sqrt(acc / (2.0 * s.Size())) : 0.0;
}

inline void Scale(Stereo& s, double g) {
    for (size_t i = 0; i < s.Size(); ++i) {
        s.l[i] *= g;
        s.r[i] *= g;
    }
}

// Scales so the loudest sample sits at the given level in dBFS.
inline void NormalisePeak(Stereo& s, double db) {
    const double p = Peak(s);
    if (p > 0.0) Scale(s, DbGain(db) / p);
}

// RMS of the loudest stretch of the given length: how loud a sound is while
// it sounds, whatever silence it ends in.
inline double LoudestRms(const Stereo& s, double seconds) {
    const size_t w = std::min(s.Size(), Samples(seconds));
    const size_t hop = std::max<size_t>(1, w / 8);
    double best = 0.0;
    for (size_t at = 0; at + w <= s.Size(); at += hop) {
        double acc = 0.0;
        for (size_t i = at; i < at + w; ++i) acc += s.l[i] * s.l[i] + s.r[i] * s.r[i];
        best = std::max(best, std::sqrt(acc / (2.0 * w)));
    }
    return best;
}

// A look-ahead peak limiter: the gain eases down over `look` samples before
// a peak that would pass `ceiling` and recovers over `release` seconds, so
// the sharp edge of a strike is held under the ceiling without distortion.
// Returns the deepest gain reduction in dB.
inline double Limit(Stereo& s, double ceiling, size_t look, double release) {
    const size_t n = s.Size();
    Mono need(n), gmin(n), g(n);
    for (size_t i = 0; i < n; ++i) {
        const double a = std::max(std::fabs(s.l[i]), std::fabs(s.r[i]));
        need[i] = a > ceiling ? ceiling / a : 1.0;
    }
    for (size_t i = 0; i < n; ++i) {
        double m = 1.0;
        for (size_t j = i; j < std::min(n, i + look + 1); ++j) m = std::min(m, need[j]);
        gmin[i] = m;
    }
    const double rel = 1.0 - std::exp(-1.0 / (release * kRateD));
    double cur = 1.0, deepest = 1.0;
    for (size_t i = 0; i < n; ++i) {
        cur = gmin[i] < cur ? gmin[i] : cur + (1.0 - cur) * rel;
        g[i] = std::min(cur, gmin[i]);
    }
    // Before the first sample the gain is taken as already at the first one's,
    // so a peak in the opening samples is held down too.
    const double g0 = n ? g[0] : 1.0;
    Mono w(look, g0);
    double acc = g0 * look;
    for (size_t i = 0; i < n; ++i) {
        // The average of the last `look` gains: a smooth ramp that is fully down
        // by the time the peak arrives (every gain in the window is at most the
        // peak's own).
        acc += g[i] - w[i % look];
        w[i % look] = g[i];
        const double gain = acc / look;
        deepest = std::min(deepest, gain);
        s.l[i] *= gain;
        s.r[i] *= gain;
    }
    return 20.0 * std::log10(deepest);
}

// The pieces, rendered at full scale.
Stereo RenderTune();
Stereo RenderCoin();
Stereo RenderGrip();
Stereo RenderRefusal();
Stereo RenderWin();
Stereo RenderLose();

// Writers for the two file formats the cabinet plays.
// With `loop`, the tune is encoded with the end of the loop before it and
// the start after it, so the encoder codes both edges as the continuous
// music they are; the info tag tells the decoder to drop that context again.
bool WriteMp3(const char* path, const Stereo& s, int kbps, bool loop);
bool WriteWav(const char* path, const Stereo& s);

}  // namespace pwsound
