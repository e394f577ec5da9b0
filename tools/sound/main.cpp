// make-sound OUTDIR: writes the cabinet's six sounds into OUTDIR.

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "synth.h"

using namespace pwsound;

namespace {

double Db(double v) { return 20.0 * std::log10(std::max(v, 1e-12)); }

void Report(const std::string& name, const Stereo& s) {
    std::printf("%-28s %6.3f s  peak %6.2f dBFS  rms %6.2f dBFS  loudest 0.2 s %6.2f dBFS\n",
                name.c_str(), s.Size() / kRateD, Db(Peak(s)), Db(Rms(s)), Db(LoudestRms(s, 0.2)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    mkdir(dir.c_str(), 0755);

    struct Item {
        const char* name;
        Stereo (*render)();
        double louddb;  // the loudest fifth of a second, RMS in dBFS
        bool mp3;
    };
    // The effects are set by how loud they sound, not by their peaks; a
    // limiter then keeps each strike's sharp edge under the ceiling, which for
    // the MP3s leaves room for the decoder's overshoot.
    const Item items[] = {
        {"cat1a.mp3", RenderGrip, -14.0, true},
        {"sei_ge_coin_watasu03.mp3", RenderCoin, -13.5, true},
        {"\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC"
         "4.wav",
         RenderRefusal, -13.0, false},  // "エラー4.wav"
        {"ta_ge_quiz_yes01.mp3", RenderWin, -12.5, true},
        {"Huseikai01-1.wav", RenderLose, -13.0, false},
    };
    bool ok = true;
    for (const Item& it : items) {
        Stereo s = it.render();
        Scale(s, DbGain(it.louddb) / LoudestRms(s, 0.2));
        const double reduced = Limit(s, DbGain(it.mp3 ? -2.5 : -1.5), 66, 0.04);
        Report(it.name, s);
        std::printf("%-28s limiter down to %.2f dB\n", "", reduced);
        const std::string path = dir + "/" + it.name;
        ok &= it.mp3 ? WriteMp3(path.c_str(), s, 192, false) : WriteWav(path.c_str(), s);
    }

    // The background tune: its average level is set, well under the effects.
    Stereo tune = RenderTune();
    Scale(tune, DbGain(-22.5) / Rms(tune));
    Report("color drop.mp3", tune);
    if (Peak(tune) > DbGain(-3.0)) {
        std::fprintf(stderr, "tune peaks above -3 dBFS\n");
        ok = false;
    }
    ok &= WriteMp3((dir + "/color drop.mp3").c_str(), tune, 192, true);

    if (!ok) std::fprintf(stderr, "make-sound: could not write every file\n");
    return ok ? 0 : 1;
}
