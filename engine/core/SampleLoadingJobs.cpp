/*
 * Brings a loop's sample from its URL to audio in up to two jobs. CacheLookupJob asks the pool for
 * the finished rendering and hands a hit to the sample source; on a miss it queues
 * LoadFromFileJob, which finds or decodes the raw sample. RenderAfterLoadCallback then passes that
 * sample to the pre-render chain and queues the pre-render job. The sample generation given at the
 * start goes along with each hand-over to the loop, and a result code of 0 is the only one that
 * carries a sample on.
 */
#include "engine/core/SampleLoadingJobs.h"

#include "audiokit/core/MemoryAudioSource.h"
#include "engine/core/SonivoLoopPreRenderChain.h"
#include "engine/core/SonivoLoopPreRenderJob.h"
#include "engine/core/SonivoSampleAudioSource.h"
#include "engine/samples/PreparedSampleKey.h"
#include "engine/samples/SamplePoolManager.h"
#include "engine/samples/SamplePreparationThread.h"
#include "engine/samples/SonivoSampleManager.h"
#include "library/database/SonivoSampleLibrary.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <limits>
#include <new>
#include <utility>

namespace
{
const juce::String soundbankScheme ("sonivo:");
} // namespace

CacheLookupJob::CacheLookupJob (const juce::String& u, juce::uint32 generation,
                                SonivoLoopPreRenderJob& job, SonivoSampleManager& m,
                                SonivoSampleAudioSource& source)
    : url (u), sampleGeneration (generation), preRenderJob (job), manager (m), sampleSource (source)
{
    callback = this;
}

CacheLookupJob::~CacheLookupJob ()
{
    callback = nullptr; // itself: nothing for the base to delete
}

int CacheLookupJob::run (SamplePoolManager* pool)
{
    stretchFactor = preRenderJob.getCurrentStretchFactor ();
    const auto keyText = preRenderJob.getChain ().makeCacheKey ();
    // The stream is opened only to learn whether the member exists, and it is closed again before
    // useLibrary returns. A plain file path fails the scheme test, so it is reported as a miss and
    // goes on to the load job.
    const bool present =
        url.startsWith (soundbankScheme) &&
        manager.useLibrary (
            [this] (SonivoSampleLibrary* library)
            {
                if (library == nullptr)
                    return false;
                std::unique_ptr<juce::InputStream> member (library->createInputStreamForUrl (url));
                return member != nullptr;
            });
    if (!present || pool == nullptr)
        return 1;
    result = pool->lookup (makePreparedSampleKey (url, keyText));
    return result != nullptr ? 0 : 1;
}

void CacheLookupJob::jobFinished (PreparedSample::Ptr& sample, int resultCode)
{
    if (resultCode == 0 && sample != nullptr)
    {
        sampleSource.handOver (sampleGeneration, sample, 0, stretchFactor);
        // The source has been given the sample, so the job drops its own reference to it.
        result = nullptr;
        return;
    }
    // The load job owns this callback, which holds its own copies of the URL and generation and so
    // does not depend on the look-up job.
    auto* load = new LoadFromFileJob (
        url, &manager, new RenderAfterLoadCallback (manager, url, sampleGeneration, preRenderJob));
    // Due at once: made in the millisecond the queue is next looked at, it would be passed
    // over for the pre-render jobs of loops whose look-ups came after this one.
    load->notBeforeMs = SamplePreparationJob::currentTimeMs () - 1;
    manager.getPreparationThread ().addJob (load, false);
}

LoadFromFileJob::LoadFromFileJob (const juce::String& u, SonivoSampleManager* m,
                                  SamplePreparationCallback* cb)
    : url (u), manager (m)
{
    callback = cb;
}

// The exchange also lowers loadedAhead, so a result made ahead serves one run and a further run
// would load again.
int LoadFromFileJob::run (SamplePoolManager* pool)
{
    // Decoded ahead: the result is in place already.
    if (std::exchange (loadedAhead, false))
        return aheadCode;
    return load (pool);
}

void LoadFromFileJob::prepareAhead (SamplePoolManager* pool)
{
    // A failure is kept like a success: run then returns this code without a second attempt.
    aheadCode = load (pool);
    loadedAhead = true;
}

// Looks in the pool first, then goes by the URL to a soundbank member or a file. A format that
// cannot open the data is passed over for the next one, but once a reader is open, the code that
// decode returns is final.
int LoadFromFileJob::load (SamplePoolManager* pool)
{
    const auto key = makePreparedSampleKey (url, {});
    if (pool != nullptr)
        if (auto found = pool->lookup (key))
        {
            result = found;
            return 0;
        }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats ();

    if (url.startsWith (soundbankScheme))
    {
        if (manager == nullptr)
            return 1;
        // The whole decode stays inside: a withdrawal waits for it.
        return manager->useLibrary (
            [&] (SonivoSampleLibrary* library)
            {
                if (library == nullptr)
                    return 1;
                std::unique_ptr<juce::InputStream> stream (library->createInputStreamForUrl (url));
                if (stream == nullptr)
                    return 1;
                const auto start = stream->getPosition ();
                for (auto* format : formats)
                {
                    // A format reads from the stream to examine it, and the false leaves the
                    // stream alive after a refusal. That is why it is set back to start before the
                    // next format tries.
                    if (auto* reader = format->createReaderFor (stream.get (), false))
                    {
                        stream.release (); // the reader owns it now
                        std::unique_ptr<juce::AudioFormatReader> owned (reader);
                        return decode (reader, pool, key);
                    }
                    stream->setPosition (start);
                }
                return 1;
            });
    }

    if (!juce::File::isAbsolutePath (url))
        return 1;
    const juce::File file (url);
    for (auto* format : formats)
    {
        if (!format->canHandleFile (file))
            continue;
        auto stream = file.createInputStream ();
        if (stream == nullptr)
            continue;
        // Unlike the soundbank branch, each attempt gets a new stream, and the true has the format
        // delete it on refusal, so there is nothing to rewind or release here.
        if (auto* reader = format->createReaderFor (stream.release (), true))
        {
            std::unique_ptr<juce::AudioFormatReader> owned (reader);
            return decode (reader, pool, key);
        }
    }
    return 1;
}

int LoadFromFileJob::decode (juce::AudioFormatReader* reader, SamplePoolManager* pool,
                             const juce::String& key)
{
    if (reader->numChannels == 0)
        return 2;
    // The length is checked before anything is allocated, and the cast to int below relies on the
    // upper limit.
    if (reader->lengthInSamples <= 0)
        return 3;
    if (reader->lengthInSamples > std::numeric_limits<int>::max ())
        return tooLarge;

    try
    {
        const int frames = (int)reader->lengthInSamples;
        auto* recycler = pool != nullptr ? &pool->getBufferRecycler () : nullptr;
        auto forward = SampleBufferRecycler::take (recycler, (int)reader->numChannels, frames);
        reader->read (forward.get (), 0, frames, 0, true, true);
        // Converted before the reversed copy is made, so both directions share one rate and
        // length. A reader that gives no positive rate has its frames taken as they are.
        if (reader->sampleRate > 0.0 && reader->sampleRate != targetRate)
            *forward = convertRate (*forward, reader->sampleRate);
        auto reversed = SampleBufferRecycler::takeReversedCopy (recycler, *forward);
        result = new PreparedSample (key, pool, std::move (forward), std::move (reversed));
    }
    catch (const std::bad_alloc&)
    {
        // convertRate throws the same exception for a result that would be too long, so that case
        // also ends as tooLarge, with no sample left in result.
        result = nullptr;
        return tooLarge;
    }
    return 0;
}

juce::AudioBuffer<float> LoadFromFileJob::convertRate (const juce::AudioBuffer<float>& buffer,
                                                       double rate)
{
    // From 48000 Hz the ratio is about 1.088, so 48000 input frames become 44100; from 22050 Hz it
    // is 0.5 and the frame count doubles.
    const double ratio = rate / targetRate; // input frames per output frame
    const int inFrames = buffer.getNumSamples ();
    const double outLength = std::nearbyint ((double)inFrames / ratio);
    // Tested while still a double, because a low rate multiplies the frame count (fourfold from
    // 11025 Hz) and the cast below needs a value within int.
    if (outLength > (double)std::numeric_limits<int>::max () - 1024.0)
        throw std::bad_alloc ();
    // A single frame at 96000 Hz would round to 0 frames; at least one is kept.
    const int outFrames = juce::jmax (1, (int)outLength);
    // The interpolator's output lags by its latency: make that much more and drop it.
    const int lag = (int)std::lround (juce::WindowedSincInterpolator::getBaseLatency () / ratio);

    juce::AudioBuffer<float> converted (buffer.getNumChannels (), outFrames);
    juce::HeapBlock<float> scratch ((size_t)(outFrames + lag));
    for (int c = 0; c < buffer.getNumChannels (); ++c)
    {
        // The interpolator carries a history of past input, so each channel gets a new one;
        // otherwise the end of one channel would sound in the start of the next.
        juce::WindowedSincInterpolator interpolator;
        // The extra lag frames need input from beyond the end. With the last argument 0 the
        // interpolator takes silence there instead of reading past inFrames or wrapping round.
        interpolator.process (ratio, buffer.getReadPointer (c), scratch.get (), outFrames + lag,
                              inFrames, 0);
        converted.copyFrom (c, 0, scratch.get () + lag, outFrames);
    }
    return converted;
}

RenderAfterLoadCallback::RenderAfterLoadCallback (SonivoSampleManager& m, const juce::String& u,
                                                  juce::uint32 generation,
                                                  SonivoLoopPreRenderJob& job)
    : manager (m), url (u), sampleGeneration (generation), preRenderJob (job)
{
}

void RenderAfterLoadCallback::jobFinished (PreparedSample::Ptr& sample, int resultCode)
{
    // The chain gets the sample before the job is queued, since the preparation thread may start
    // on the pre-render as soon as it is in the queue.
    preRenderJob.getChain ().setRawSample (url, resultCode == 0 ? sample : nullptr,
                                           sampleGeneration);
    // After a failure it finds no raw sample and reports none for the URL: the loop falls
    // silent. When the loop names another sample by now, it finds nothing and reports that
    // the sample went away.
    manager.getPreparationThread ().addJob (&preRenderJob, false);
}
