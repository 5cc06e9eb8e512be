#pragma once

#include "engine/samples/SamplePreparationJob.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <limits>

class SonivoLoopPreRenderJob;
class SonivoSampleAudioSource;
class SonivoSampleManager;

/** The first job of a loop's preparation: looks for the loop's finished rendering (pool or
    disk cache) of a soundbank member whose soundbank is present. A hit goes straight to the
    sample source; a miss queues a LoadFromFileJob, due at once, whose callback queues the
    pre-render job. The preparation belongs to the loop's sample generation of its start
    (SonivoLoopPreRenderChain::nameNewSample): what it finds or loads reaches the loop only
    while the loop still names that sample. Weight 20; it is its own callback.

    Lifecycle: made by the sample source for one preparation. Threads: preparation thread. */
class CacheLookupJob : public SamplePreparationJob, public SamplePreparationCallback
{
public:
    CacheLookupJob (const juce::String& url, juce::uint32 sampleGeneration,
                    SonivoLoopPreRenderJob& preRenderJob, SonivoSampleManager& manager,
                    SonivoSampleAudioSource& sampleSource);
    ~CacheLookupJob () override;

    int run (SamplePoolManager* pool) override;
    int getProgressWeight () const override { return 20; }
    void jobFinished (PreparedSample::Ptr& sample, int resultCode) override;

private:
    const juce::String url;
    const juce::uint32 sampleGeneration;
    // The stretch factor the look-up's key was made with (read before the key).
    double stretchFactor = std::numeric_limits<double>::quiet_NaN ();
    SonivoLoopPreRenderJob& preRenderJob;
    SonivoSampleManager& manager;
    SonivoSampleAudioSource& sampleSource;
};

/** Decodes a raw sample: a "sonivo:" soundbank member through the manager's library, or an
    absolute file path, with JUCE's basic formats. A file at another rate than 44100 Hz is
    converted to 44100 Hz (same pitch and duration). A raw sample still in memory is shared.
    Weight 20.

    Result codes: 0 loaded; 1 no decoder could open it (also: no library, a soundbank not
    installed, a path that is neither "sonivo:" nor absolute); 2 no channels; 3 no frames;
    4 too long for a 32-bit frame count, or no memory for it.

    The decoding is work a helper of the preparation thread may do ahead of the job's turn.

    Lifecycle: owns its callback. Threads: preparation thread and its helpers; the library is
    used only inside the manager's useLibrary, so a withdrawn library is never touched. */
class LoadFromFileJob : public SamplePreparationJob
{
public:
    static constexpr int tooLarge = 4;
    static constexpr double targetRate = 44100.0;

    LoadFromFileJob (const juce::String& url, SonivoSampleManager* manager,
                     SamplePreparationCallback* callback);

    int run (SamplePoolManager* pool) override;
    int getProgressWeight () const override { return 20; }
    bool canPrepareAhead () const override { return true; }

    /** A buffer at targetRate with the audio of buffer at rate (same duration). */
    static juce::AudioBuffer<float> convertRate (const juce::AudioBuffer<float>& buffer,
                                                 double rate);

protected:
    void prepareAhead (SamplePoolManager* pool) override;

private:
    int load (SamplePoolManager* pool);
    int decode (juce::AudioFormatReader* reader, SamplePoolManager* pool, const juce::String& key);

    const juce::String url;
    SonivoSampleManager* const manager;
    bool loadedAhead = false;
    int aheadCode = 0;
};

/** After a load: gives the loaded sample (or, after a failure, nothing) to the loop's
    pre-render chain, for the sample generation the preparation began with (the chain takes
    nothing for a sample the loop no longer names), and queues the loop's pre-render job.
    Owned by its load job. */
class RenderAfterLoadCallback : public SamplePreparationCallback
{
public:
    RenderAfterLoadCallback (SonivoSampleManager& manager, const juce::String& url,
                             juce::uint32 sampleGeneration, SonivoLoopPreRenderJob& preRenderJob);
    void jobFinished (PreparedSample::Ptr& sample, int resultCode) override;

private:
    SonivoSampleManager& manager;
    const juce::String url;
    const juce::uint32 sampleGeneration;
    SonivoLoopPreRenderJob& preRenderJob;
};
