// The length of the background tune, shared by the generator and the checks
// of the committed files: a whole number of bars at a tempo whose beat is a
// whole number of samples, so the loop closes exactly on a bar line.
#pragma once

namespace pwsound {

constexpr int kSampleRate = 44100;
constexpr int kBeatsPerMinute = 150;
static_assert(kSampleRate * 60 % kBeatsPerMinute == 0, "beat must be whole samples");
constexpr int kSamplesPerBeat = kSampleRate * 60 / kBeatsPerMinute;
constexpr int kBeatsPerBar = 4;
constexpr int kStepsPerBeat = 4;  // the tune is written in sixteenth notes
constexpr int kSamplesPerStep = kSamplesPerBeat / kStepsPerBeat;
static_assert(kSamplesPerBeat % kStepsPerBeat == 0, "step must be whole samples");
constexpr int kBars = 24;
constexpr long kTuneSamples = static_cast<long>(kSamplesPerBeat) * kBeatsPerBar * kBars;

}  // namespace pwsound
