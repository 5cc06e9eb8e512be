/*
 * Pulls input through a pitch-correction engine in pieces of at most 128 frames and blends the
 * result with an equally delayed dry signal. The engine decides how much input a piece needs, so
 * the chain's root reads ahead of what is heard, and dryDelay holds the frames in between. Output
 * made during a cross-fade pre-render can be recorded and is replayed at the start of the next
 * ordinary block. Two atomic flags, processingEnabled and audioThreadInside, keep the audio thread
 * out of the buffers and the engine while another thread replaces them. Work on the root, the ring
 * and the recording is left as pending bits for the next block.
 */
#include "audiokit/intonix/IntonixAudioSource.h"

#include "audiokit/core/AudioSourceChain.h"

#include <thread>

namespace tvnControllableAudio
{
IntonixAudioSource::IntonixAudioSource (bool recordWhilePreRendering_)
    : recordWhilePreRendering (recordWhilePreRendering_)
{
    addParameter (params.sensitivityFactor.def, false);
    addParameter (params.transientFactor.def, false);
    addParameter (params.smoothingFactor.def, false);
    addParameter (params.pitchCorrectFactor.def, false);
    addParameter (params.rootPitch.def, false);
    addParameter (params.pitchOffsetInSemitones.def, false);
    addParameter (params.isEnabled.def, false);
    addParameter (params.dryWetFactor.def, false);
    for (auto& point : params.mapPoints)
        addParameter (point->def, false);
    // Off by default, yet a new source corrects.
    params.isEnabled.value.set (true);
    params.isEnabled.def->addListener (this, false);
}

IntonixAudioSource::~IntonixAudioSource ()
{
    // The listener goes first, so that a later parameter change cannot switch the correction on
    // again during destruction.
    params.isEnabled.def->removeListener (this, false);
    processingEnabled.store (false);
    releaseResources ();
}

juce::PositionableAudioSource* IntonixAudioSource::getRootSource () const
{
    // Null outside a chain or in a chain without a root; callers then skip moving or reading the
    // position.
    if (auto* owner = getChain ())
        if (auto* root = owner->getRootProvider ())
            return root->getPositionableSource ();
    return nullptr;
}

void IntonixAudioSource::prepareToPlay (int samplesPerBlockExpected, double rate)
{
    // The buffers below are reallocated, so the corrected path is closed first and a block still
    // inside it is waited for. Without the wait that block could write into freed memory.
    processingEnabled.store (false);
    while (audioThreadInside.load ())
        std::this_thread::yield ();
    blockSize = samplesPerBlockExpected;
    sampleRate = rate;

    const int need = IntonixUnit::inputNeedOfAResetEngine (rate, maxPieceFrames);
    if (need <= 0)
        return; // the correction stays off; "intonix.isEnabled" keeps its value

    // Both buffers get the input need of a freshly reset engine for the largest piece, and
    // correct() never asks the input for more than that.
    for (auto* buffer : {&inputBuffer, &recordBuffer})
    {
        buffer->setSize (2, need);
        buffer->clear ();
    }
    inputInfo = juce::AudioSourceChannelInfo (&inputBuffer, 0, 0);
    recordInfo = juce::AudioSourceChannelInfo (&recordBuffer, 0, 0);
    dryDelay.init (2, 2 * need, 0, true);
    dryDelay.reset (false);
    // Drops a rewind requested before this prepare: the ring it would have measured has just been
    // emptied.
    pendingAtBlockStart.store (0);
    if (params.isEnabled.value.get ())
        setIntonixEnabled (true);
}

void IntonixAudioSource::releaseResources ()
{
    if (!inputBuffer.hasBeenCleared ())
        inputBuffer.clear ();
    unit.requestReset ();
}

void IntonixAudioSource::parameterChanged (
    const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& parameter)
{
    if (parameter.get () == params.isEnabled.def)
        setIntonixEnabled (params.isEnabled.value.get ());
}

void IntonixAudioSource::setIntonixEnabled (bool on)
{
    // Cleared before the wait below: a block that starts after this sees false and passes its
    // input through, so the wait ends once the current block is done.
    processingEnabled.store (false);
    // The root, the dry ring and the recording belong to the audio thread: it moves the root
    // back (off) and empties them (off, and on for the fresh instance) at its next block.
    pendingAtBlockStart.fetch_or (on ? emptyPending : rewindPending | emptyPending);
    if (!on)
        return;
    while (audioThreadInside.load ())
        std::this_thread::yield ();
    unit.configure (tarvon::ProcessingSetup ((float)sampleRate, blockSize), {});
    // Published last, when the engine is configured. Without a successful prepare the input buffer
    // has no frames, the flag stays false and blocks pass straight through.
    processingEnabled.store (inputBuffer.getNumSamples () > 0);
}

void IntonixAudioSource::switchAtBlockStart ()
{
    // Takes and clears the bits in one step, so a request arriving during this block stays for the
    // next one.
    const int pending = pendingAtBlockStart.exchange (0);
    if (pending == 0)
        return;
    auto* root = (pending & rewindPending) != 0 ? getRootSource () : nullptr;
    if (root != nullptr)
    {
        const int position = (int)root->getNextReadPosition ();
        const int total = (int)root->getTotalLength ();
        // Must be read before the ring is reset below, as it is the distance the root has run
        // ahead.
        const int held = dryDelay.getNumFramesAvailable ();
        if (position != 0 && total != 0)
        {
            // At position 10000 with 512 frames held the root goes to 9488. At position 100 the
            // result is -412: a looping source of 44100 frames wraps to 43688, another one starts
            // at 0.
            int back = position - held;
            if (back < 0)
                back = root->isLooping () ? (back % total + total) % total : 0;
            root->setNextReadPosition (back);
        }
    }
    dryDelay.reset (false);
    unit.requestReset ();
    recordInfo.startSample = 0;
    recordInfo.numSamples = 0;
}

void IntonixAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    auto* input = getInput () != nullptr ? getInput ()->getAudioSource () : nullptr;
    if (input == nullptr)
    {
        info.clearActiveBufferRegion ();
        return;
    }

    // Raised before processingEnabled is read, while a switching thread clears that flag before it
    // reads this one. So either this block sees false or the other thread waits for it.
    audioThreadInside.store (true);
    switchAtBlockStart ();
    if (!processingEnabled.load ())
    {
        // Lowered before the input runs, so a switch need not wait for a plain block.
        audioThreadInside.store (false);
        input->getNextAudioBlock (info);
        return;
    }

    const juce::ScopedNoDenormals noDenormals;
    juce::AudioSourceChannelInfo w (info);
    const int length = w.numSamples;

    // With 100 recorded frames and a block of 256, the first 100 come from the recording and w
    // shrinks to the other 156, which are corrected below. With 512 recorded, the whole block is
    // replayed and 256 frames stay for the next.
    if (recordInfo.numSamples > 0 && !crossfadeRendering)
    {
        const int replayed = juce::jmin (length, recordInfo.numSamples);
        // The engine has already consumed the input up to this position, so live correction after
        // the replay has to read on from here.
        if (auto* root = getRootSource ())
            root->setNextReadPosition (replayReadPosition);
        const int channels =
            juce::jmin (w.buffer->getNumChannels (), recordBuffer.getNumChannels ());
        for (int c = 0; c < w.buffer->getNumChannels (); ++c)
        {
            if (c < channels && !recordBuffer.hasBeenCleared ())
                w.buffer->copyFrom (c, w.startSample, recordBuffer, c, recordInfo.startSample,
                                    replayed);
            else
                w.buffer->clear (c, w.startSample, replayed);
        }
        const bool coveredBlock = length <= recordInfo.numSamples;
        w.startSample += replayed;
        w.numSamples = length - replayed;
        recordInfo.startSample += replayed;
        recordInfo.numSamples -= replayed;
        if (coveredBlock)
        {
            audioThreadInside.store (false);
            return;
        }
    }

    // A block of 300 frames runs as 128, 128 and 44.
    for (int done = 0; done < w.numSamples;)
    {
        juce::AudioSourceChannelInfo piece (w);
        piece.startSample += done;
        piece.numSamples = juce::jmin (maxPieceFrames, w.numSamples - done);
        // Taken before the call, because piece is passed by reference. Advancing by the frames
        // asked for keeps the loop moving whatever count comes back.
        const int asked = piece.numSamples;
        correct (*input, piece);

        if (crossfadeRendering && recordWhilePreRendering)
        {
            if (recordInfo.numSamples == 0)
                recordInfo.startSample = 0;
            // The recording stays within its buffer; a longer pre-render is not kept whole.
            const int offset = recordInfo.startSample + recordInfo.numSamples;
            // With room for 1000 frames and 960 recorded, a piece of 128 adds only 40.
            const int kept = juce::jmin (piece.numSamples, recordBuffer.getNumSamples () - offset);
            if (kept > 0)
            {
                const int channels =
                    juce::jmin (piece.buffer->getNumChannels (), recordBuffer.getNumChannels ());
                for (int c = 0; c < channels; ++c)
                    recordBuffer.copyFrom (c, offset, *piece.buffer, c, piece.startSample, kept);
                recordInfo.numSamples += kept;
            }
            if (auto* root = getRootSource ())
                replayReadPosition = (int)root->getNextReadPosition ();
        }
        done += asked;
    }
    audioThreadInside.store (false);
}

void IntonixAudioSource::correct (juce::AudioSource& input, juce::AudioSourceChannelInfo& piece)
{
    auto* engine = unit.takePendingReset ();
    if (engine == nullptr)
    {
        piece.buffer->clear (piece.startSample, piece.numSamples);
        return;
    }
    // The engine names the input it needs for this piece; the limit keeps the read within
    // inputBuffer.
    const int need =
        juce::jlimit (0, inputBuffer.getNumSamples (), engine->setBlockSize (piece.numSamples));
    inputInfo.startSample = 0;
    inputInfo.numSamples = need;
    if (need > 0)
    {
        // The buffer still holds the previous piece's dry frames, which would be heard again
        // wherever the input writes nothing.
        inputBuffer.clear (0, need);
        input.getNextAudioBlock (inputInfo);
        // The ring copies the frames at once: inputBuffer is overwritten below.
        if (dryDelay.write (const_cast<float**> (inputBuffer.getArrayOfWritePointers ()), need))
            dryDelay.compact ();
    }
    params.pushInto (*engine);
    unit.processBlock (inputInfo, piece);

    // The engine is done with its input, so the buffer is reused for the delayed dry frames. If a
    // first piece of 128 took in 640 frames, 512 stay in the ring, and that is the lead a rewind
    // undoes.
    const int produced = juce::jmin (piece.numSamples, inputBuffer.getNumSamples ());
    if (produced <= 0)
        return;
    // If the ring cannot deliver, the dry share of the mix is silence instead of undelayed input.
    if (!dryDelay.read (const_cast<float**> (inputBuffer.getArrayOfWritePointers ()), produced))
        inputBuffer.clear (0, produced);
    params.mixDryIntoWet (piece, inputBuffer, produced);
}
} // namespace tvnControllableAudio
