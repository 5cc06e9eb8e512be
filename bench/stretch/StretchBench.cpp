// Renders 60 s of stereo 44.1 kHz material (a drum-like click pattern over a chord) at
// stretch 1.25 with pitch 0 and +3 semitones, in blocks of 512 frames on one thread, through
// every engine mode of both generations and through Rubber Band (R2 "faster", R3 "finer", real-time mode) and
// SoundTouch. Prints multiples of real time (seconds of input per second of thread CPU time)
// and each engine's ratio to every peer; then, on a 440 Hz sine with two clicks, each
// engine's click-to-click duration error and pitch error. Not a test: nothing here asserts.

#include "bench/stretch/StretchBenchSupport.h"

#include <rubberband/RubberBandStretcher.h>
#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

using namespace stretchbench;

namespace
{
// Returns the thread CPU seconds of the block loop alone; building the stretcher and its buffers
// comes before the clock starts. Here pitch is a frequency ratio, whereas runSoundTouch takes
// semitones.
double runRubberBand (const Material& m, bool finer, float pitch, std::vector<float>* capture = nullptr)
{
    using RB = RubberBand::RubberBandStretcher;
    const RB::Options options = RB::OptionProcessRealTime | (finer ? RB::OptionEngineFiner : RB::OptionEngineFaster);
    RB rb (static_cast<size_t> (sampleRate), 2, options, stretch, pitch);
    // No process call below hands over more than blockSize frames, which keeps this promise.
    rb.setMaxProcessSize (blockSize);
    std::vector<float> outL (blockSize), outR (blockSize);
    float* out[2] = { outL.data(), outR.data() };
    const int total = static_cast<int> (m.left.size());
    const double start = threadSeconds();
    for (int position = 0; position < total; position += blockSize)
    {
        const int n = std::min (blockSize, total - position);
        const float* in[2] = { m.left.data() + position, m.right.data() + position };
        // The last argument marks the final input and is true on the last pass only: 60 s is
        // 2,646,000 frames, so 5167 full blocks are followed by one of 496.
        rb.process (in, static_cast<size_t> (n), position + n >= total);
        // Output arrives in uneven amounts, so each pass drains whatever is ready, in pieces that
        // fit the output buffers. Zero and the negative value that signals the end both stop the
        // loop.
        while (rb.available() > 0)
        {
            const int got = static_cast<int> (rb.retrieve (out, static_cast<size_t> (std::min (rb.available(), blockSize))));
            // Only the left channel is kept.
            if (capture != nullptr)
                capture->insert (capture->end(), outL.begin(), outL.begin() + got);
        }
    }
    return threadSeconds() - start;
}

double runSoundTouch (const Material& m, float semitones, std::vector<float>* capture = nullptr)
{
    soundtouch::SoundTouch st;
    st.setSampleRate (static_cast<unsigned> (sampleRate));
    st.setChannels (2);
    // Tempo is the inverse of stretch: 1 / 1.25 = 0.8 plays slower and so lasts 1.25 times as
    // long, with the pitch set separately.
    st.setTempo (1.0 / stretch);
    st.setPitchSemiTones (semitones);
    std::vector<soundtouch::SAMPLETYPE> in (2 * blockSize), out (2 * blockSize);
    const int total = static_cast<int> (m.left.size());
    const double start = threadSeconds();
    for (int position = 0; position < total; position += blockSize)
    {
        const int n = std::min (blockSize, total - position);
        for (int i = 0; i < n; ++i)
        {
            // SoundTouch takes interleaved stereo, so frame i fills elements 2i and 2i + 1, and
            // the counts passed to and returned by it are frames, not single samples.
            in[static_cast<std::size_t> (2 * i)] = static_cast<soundtouch::SAMPLETYPE> (m.left[static_cast<std::size_t> (position + i)]);
            in[static_cast<std::size_t> (2 * i + 1)] = static_cast<soundtouch::SAMPLETYPE> (m.right[static_cast<std::size_t> (position + i)]);
        }
        st.putSamples (in.data(), static_cast<unsigned> (n));
        // The output is fetched even without a capture, so that its cost is part of the measured
        // time.
        for (unsigned got; (got = st.receiveSamples (out.data(), blockSize)) > 0;)
            for (unsigned i = 0; capture != nullptr && i < got; ++i)
                capture->push_back (static_cast<float> (out[2 * i]));
    }
    // The clock is read before the flush, which serves only to complete a capture.
    const double used = threadSeconds() - start;
    if (capture != nullptr)
    {
        st.flush();
        for (unsigned got; (got = st.receiveSamples (out.data(), blockSize)) > 0;)
            for (unsigned i = 0; i < got; ++i)
                capture->push_back (static_cast<float> (out[2 * i]));
    }
    return used;
}

} // namespace

int main (int, char**)
{
    const Material m = makeMaterial();
    const int repeats = 3;
    std::printf ("Stretch %.2f, %d-frame blocks, %.0f s stereo at 44.1 kHz, best of %d, one thread.\n", stretch,
                 blockSize, seconds, repeats);
    std::printf ("%-28s %-6s %12s %10s %10s %12s\n", "engine", "pitch", "x realtime", "/ RB R2", "/ RB R3", "/ SoundTouch");
    for (int semitones : { 0, 3 })
    {
        const float pitch = static_cast<float> (std::pow (2.0, semitones / 12.0));
        // The peers are timed before any row is printed, because each row divides by all three
        // times. Every repeat builds a fresh stretcher, and the shortest time counts.
        const double r2 = best ([&] { return runRubberBand (m, false, pitch); }, repeats);
        const double r3 = best ([&] { return runRubberBand (m, true, pitch); }, repeats);
        const double touch = best ([&] { return runSoundTouch (m, static_cast<float> (semitones)); }, repeats);
        auto row = [&] (const std::string& name, double used)
        {
            // runOurs reports an engine it cannot create as a negative time, which best passes on
            // without repeating.
            if (used < 0.0)
            {
                std::printf ("%-28s %+5d  %12s\n", name.c_str(), semitones, "not built");
                return;
            }
            // With 0.5 s used, x is 120; a peer that needed 1.5 s reaches 40, so its column shows
            // 3.00, and values above 1 mean faster than that peer.
            const double x = seconds / used;
            std::printf ("%-28s %+5d  %12.1f %10.2f %10.2f %12.2f\n", name.c_str(), semitones, x, x / (seconds / r2),
                         x / (seconds / r3), x / (seconds / touch));
        };
        for (const auto& which : oursList)
            row (which.name, best ([&] { return runOurs (m, which, pitch); }, repeats));
        row ("Rubber Band R2 (faster)", r2);
        row ("Rubber Band R3 (finer)", r3);
        row ("SoundTouch", touch);
    }

    printAccuracyTable ([] (const Ours&) { return true; });
    return 0;
}
