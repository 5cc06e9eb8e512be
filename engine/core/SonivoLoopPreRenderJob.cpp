#include "engine/core/SonivoLoopPreRenderJob.h"

#include "audiokit/core/AudioEventTimeline.h"
#include "engine/core/LoopSeamBlend.h"
#include "engine/core/TransientSpreadLimit.h"
#include "engine/core/SonivoLoop.h"
#include "engine/core/SonivoLoopPreRenderChain.h"
#include "engine/looptime/OneShotSampleName.h"
#include "engine/samples/PreparedSampleKey.h"
#include "engine/samples/SamplePoolManager.h"

#include <cmath>
#include <limits>
#include <new>
#include <utility>

std::atomic<int> SonivoLoopPreRenderJob::renderCount{0};

namespace
{
constexpr double neutralTolerance = 0.001;
constexpr double sliceTolerance = 0.0001;
constexpr int renderBlockSize = 1024;
constexpr double renderSampleRate = 44100.0;
// Makes a key no rendering key (those name cache files and are looked up) can be.
constexpr const char* movedSettingsMark = "~moved";

/** True when some per-slice value of the sequencer differs from its list's default. */
bool slicesDiffer (const SliceSequencer& sequencer)
{
    const juce::ScopedLock guard (sequencer.getLock ()); // a new slice count rewrites the list
    auto* parameter = sequencer.getSlicesParameter ();
    const double neutral = parameter->getDefaultValue ()->getAsDouble ();
    for (auto* value : parameter->getValueList ()->getItems ())
        if (std::abs (value->getAsDouble () - neutral) > sliceTolerance)
            return true;
    return false;
}
} // namespace

SonivoLoopPreRenderJob::SonivoLoopPreRenderJob (SonivoLoopPreRenderChain& c,
                                                SamplePreparationCallback* cb, int fade)
    : chain (c), fadeLength (fade), stretchSource (&c.getStretchSource ())
{
    callback = cb;
    auto& memory = chain.getMemorySource ();
    readPositionValue.attach (memory.findParameter ("nextReadPosition")->getValue ());
    stretchFactorValue.attach (stretchSource->findParameter ("stretchFactor")->getValue ());
}

bool SonivoLoopPreRenderJob::hasNeutralSettings ()
{
    const double stretch = stretchFactorValue.get ();
    // The semitones as they are: a fraction such as 0.4 is a pitch change too.
    const double semitones = chain.pitchSemitonesXy.value.get ();
    const double fine = chain.pitchSemitonesFine.value.get ();
    const double formant = chain.formantFactorXy.value.get ();
    if (std::abs (stretch - 1.0) > neutralTolerance || std::abs (semitones) > neutralTolerance ||
        std::abs (fine) > neutralTolerance || std::abs (formant - 1.0) > neutralTolerance)
        return false;
    // The chain's own sequencers ("pitchSemitones", "formantFactor"), not names to look up.
    for (auto* sequencer : chain.getSliceSequencers ())
        if (slicesDiffer (*sequencer))
            return false;
    return true;
}

void SonivoLoopPreRenderJob::applyFades (juce::AudioBuffer<float>& buffer, int length)
{
    const int frames = buffer.getNumSamples ();
    const int fadeIn = length >= 8 ? juce::jmin (length / 8, frames) : 0;
    const int fadeOut = length > 0 ? juce::jmin (length, frames) : 0;
    for (int c = 0; c < buffer.getNumChannels (); ++c)
    {
        auto* data = buffer.getWritePointer (c);
        for (int i = 0; i < fadeIn; ++i)
            data[i] *= (float)i / (float)fadeIn;
        for (int i = 0; i < fadeOut; ++i)
            data[frames - fadeOut + i] *= 1.0f - (float)i / (float)fadeOut;
    }
}

int SonivoLoopPreRenderJob::run (SamplePoolManager* pool)
{
    // Held until the end: a sample the work ahead found stays in the pool for the look-up.
    const PreparedSample::Ptr ahead = std::exchange (aheadSample, nullptr);
    const bool aheadIsRendering = std::exchange (renderedAhead, false);
    const auto aheadVersion = std::exchange (aheadInputVersion, 0);

    for (;;)
    {
        const auto input = chain.getInput ();
        resultGeneration.store (input.sampleGeneration);
        if (input.sample == nullptr)
        {
            // A load that failed is reported for its sample; nothing at all to render means
            // the sample went away (the loop was cleared or given another) after its load.
            result = nullptr;
            return input.url.isNotEmpty () ? 1 : withdrawn;
        }

        // The factor first, then the key: a factor that moves in between leaves the result
        // marked for the old one, and the change asks for a new preparation anyway.
        resultStretchFactor.store (stretchFactorValue.get ());
        const auto key = makePreparedSampleKey (input.url, chain.makeCacheKey ());
        if (aheadIsRendering && ahead != nullptr && aheadVersion == input.version &&
            ahead->key == key)
        {
            result = ahead; // rendered ahead from this input, for the settings that still hold
            chain.consumeInput (input.version);
            return 0;
        }

        if (pool != nullptr)
            if (auto found = pool->lookup (key))
            {
                result = found; // the chain keeps its raw sample for the next setting
                return 0;
            }

        if (hasNeutralSettings ())
        {
            result = input.sample; // played as it is; its key has no "-": never on disk
            chain.consumeInput (input.version);
            return 0;
        }

        const int code = render (pool, input, key, result, false);
        if (code == inputChanged)
            continue; // the sample went away under the rendering: see what there is now
        if (code == 0)
            resultStretchFactor.store (renderedStretchFactor);
        chain.consumeInput (input.version);
        return code;
    }
}

void SonivoLoopPreRenderJob::prepareAhead (SamplePoolManager* pool)
{
    aheadSample = nullptr;
    renderedAhead = false;
    aheadInputVersion = 0;
    const auto input = chain.getInput ();
    if (input.sample == nullptr)
        return;
    const auto key = makePreparedSampleKey (input.url, chain.makeCacheKey ());
    if (pool != nullptr)
        if (auto found = pool->lookup (key))
        {
            aheadSample = found; // read from disk now; the turn's look-up finds it in memory
            return;
        }
    if (hasNeutralSettings ())
        return;
    PreparedSample::Ptr rendered;
    if (render (pool, input, key, rendered, true) == 0)
    {
        aheadSample = rendered;
        renderedAhead = true;
        aheadInputVersion = input.version;
    }
}

bool SonivoLoopPreRenderJob::renderFrames (juce::AudioBuffer<float>& buffer, int start, int count,
                                           const SonivoLoopPreRenderChain::Input& input, bool ahead)
{
    for (int done = 0; done < count;)
    {
        // A sample that went away ends the rendering; a helper asked to exit leaves the
        // rendering to the job's turn.
        if (!chain.isInputCurrent (input.version) ||
            (ahead && juce::Thread::currentThreadShouldExit ()))
            return false;
        const int n = juce::jmin (renderBlockSize, count - done);
        chain.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, start + done, n));
        done += n;
    }
    return true;
}

bool SonivoLoopPreRenderJob::renderLeadIn (juce::AudioBuffer<float>& buffer,
                                           juce::AudioBuffer<float>& beforeStart, int leadIn,
                                           double stretch, int length,
                                           const SonivoLoopPreRenderChain::Input& input, bool ahead)
{
    auto* timeline = chain.getTimeline ();
    const int frames = buffer.getNumSamples ();
    // The lead-in ends where a pass of the sample ends: the last frames of its first pass
    // (all of them when it holds whole passes), then whole passes. Its last frames are kept
    // for the seam, the others land in the buffer's start, which the rendering proper then
    // overwrites.
    int toPassEnd = leadIn % frames != 0 ? leadIn % frames : frames;
    const double first = juce::jmax (0.0, 1.0 - toPassEnd / (stretch * length));
    // The memory source loops: the read position wraps to the sample's tail.
    const int rawLeadIn = (int)std::nearbyint (leadIn / stretch);
    readPositionValue.set (((-rawLeadIn) % length + length) % length);
    timeline->setPosition (first);
    chain.writeSliceValuesAt (first);
    const int keptFrom = leadIn - beforeStart.getNumSamples ();
    for (int done = 0; done < leadIn;)
    {
        const bool kept = done >= keptFrom;
        const int n = juce::jmin (toPassEnd, (kept ? leadIn : keptFrom) - done);
        if (!renderFrames (kept ? beforeStart : buffer, kept ? done - keptFrom : 0, n, input,
                           ahead))
            return false;
        done += n;
        toPassEnd -= n;
        if (toPassEnd == 0)
        {
            // The pass ends: its events lie behind, the next pass starts at the first frame.
            timeline->setPosition (0.0);
            toPassEnd = frames;
        }
    }
    return true;
}

int SonivoLoopPreRenderJob::render (SamplePoolManager* pool,
                                    const SonivoLoopPreRenderChain::Input& input,
                                    const juce::String& key, PreparedSample::Ptr& rendered,
                                    bool ahead)
{
    auto& memory = chain.getMemorySource ();
    auto* looping = memory.findParameter ("sourceLooping")->getValue ();
    const bool wasLooping = looping->getAsBool ();
    // Only the rendering points the memory source at a sample, and only at the one it holds
    // (input): whatever becomes of the chain's input meanwhile, the sample and its length
    // stay what they were when the rendering began.
    const int length = input.sample->forwardBuffer->getNumSamples ();
    memory.setBuffer (input.sample->forwardBuffer.get (), false);
    const auto finish = [&] (int code)
    {
        memory.setBuffer (nullptr, false);
        looping->setAsBool (wasLooping);
        if (code != 0)
            rendered = nullptr;
        return code;
    };
    // A sample that loops is rendered as the circle it plays: the stretch engine hears its
    // tail before its first frame and its first frames after its last, so the rendering's end
    // runs into its start as the sample's does. A one-shot is rendered from silence into
    // silence, and faded at both ends.
    const bool circular = !isOneShotSampleName (input.url);
    looping->setAsBool (circular);

    const double stretch = stretchFactorValue.get ();
    const double frames = std::nearbyint (stretch * length);
    if (length < 1 || !(frames >= 1.0) || frames > (double)std::numeric_limits<int>::max ())
        return finish (1);

    auto* recycler = pool != nullptr ? &pool->getBufferRecycler () : nullptr;
    SampleBufferRecycler::Buffer buffer, reversed;
    try
    {
        buffer = SampleBufferRecycler::take (recycler, 2, (int)frames);
        buffer->clear ();

        chain.prepareToPlay (renderBlockSize, renderSampleRate);
        bool completed = true;
        juce::AudioBuffer<float> beforeStart;
        if (circular)
        {
            beforeStart.setSize (2, juce::jmin (seamFrames, (int)frames / 2));
            completed =
                renderLeadIn (*buffer, beforeStart, primingFrames + beforeStart.getNumSamples (),
                              stretch, length, input, ahead);
        }
        else
        {
            readPositionValue.set (0);
            chain.getTimeline ()->setPosition (0.0);
        }
        completed = completed && renderFrames (*buffer, 0, buffer->getNumSamples (), input, ahead);
        chain.releaseResources ();
        if (!completed)
            return finish (chain.isInputCurrent (input.version) ? 1 : inputChanged);

        if (circular)
            blendLoopSeam (*buffer, beforeStart);
        // Nothing the stretch spread across the sample's sudden changes is kept.
        if (!buffer->hasBeenCleared ())
            limitSpreadAroundTransients (*buffer, *input.sample->forwardBuffer, circular);
        if (!circular && !buffer->hasBeenCleared ())
            applyFades (*buffer, fadeLength);
        reversed = SampleBufferRecycler::takeReversedCopy (recycler, *buffer);
        // Settings changed while it rendered (an edit on the message thread reaches the
        // stretch source at once) make a mix of both: it plays until the preparation the
        // change asked for replaces it, under a key that nothing looks up or saves.
        const bool settingsHeld = makePreparedSampleKey (input.url, chain.makeCacheKey ()) == key;
        renderedStretchFactor =
            stretchFactorValue.get () == stretch ? stretch : movedStretchFactor;
        rendered = new PreparedSample (settingsHeld ? key : key + movedSettingsMark, pool,
                                       std::move (buffer), std::move (reversed));
    }
    catch (const std::bad_alloc&)
    {
        chain.releaseResources ();
        return finish (1);
    }
    ++renderCount;
    return finish (0);
}
