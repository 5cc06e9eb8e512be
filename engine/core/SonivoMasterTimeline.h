#pragma once

#include "audiokit/core/AudioEventTimeline.h"

#include <atomic>
#include <cstdint>

/** The master chain's timeline: counts frames at 44100 Hz and expresses positions in bars of
    four beats at the output tempo ("outputBpm", read through a shortcut value). With a tempo
    of 0 or below (no tempo yet) its units are frames. Switching "triggerPlayMode" on moves
    it back to the start.

    Lifecycle: reference counted; made by the master chain, which hands it to its event queue.
    Listens to "triggerPlayMode" (message thread) until destroyed.
    Threads: advanceBy, setPosition and the conversions on the audio thread; the play-mode
    reaction on the message thread (the frame count is atomic).
*/
class SonivoMasterTimeline : public tvnControllableAudio::AudioEventTimeline
{
public:
    static constexpr double sampleRate = 44100.0;

    SonivoMasterTimeline (tvnControllableAPI::Parameter* outputBpm,
                          tvnControllableAPI::Parameter* triggerPlayMode);
    ~SonivoMasterTimeline () override;

    int barsToSamples (double bars) const noexcept;
    double samplesToBars (double frames) const noexcept;

    double getPosition () const noexcept override;
    void setPosition (const double& time) override;
    void parameterChanged (const Parameter::Ptr& parameter) override;
    double getTimeScale () const override;
    int samplesUntil (const double& time) const override;
    void advanceBy (const int& numSamples) override;
    bool isAhead (const double& time) const override { return time >= getPosition (); }

    std::int64_t getSamplePosition () const noexcept { return samplePosition.load (); }

    /** Moves to a frame position exactly (as setPosition does with bars). */
    void setSamplePosition (std::int64_t frames);

    const int beatsPerBar = 4;

private:
    double tempo () const noexcept { return bpm.get (); }
    void countCycleAndResort ();

    std::atomic<std::int64_t> samplePosition{0};
    tvnControllableLib::FloatShortcutValue bpm;
    Parameter::Ptr triggerPlayMode;
};
