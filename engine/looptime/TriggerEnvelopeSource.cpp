/*
 * Turns trigger changes into note-ons and note-offs and scales the input by a linear attack or
 * release. parameterChanged only raises a counter; processTriggerChanges compares it with the
 * count last seen and runs noteOn or noteOff, which fix the ramp length and set or clear
 * releaseStart. getNextAudioBlock then works out each gain from the loop's frame count, so no ramp
 * position is stored here. When a release has run out, it stops the loop and sends it back to its
 * begin.
 */
#include "engine/looptime/TriggerEnvelopeSource.h"

#include "engine/looptime/TriggerSyncMasterSource.h"

namespace
{
/** Multiplies frames [first, first + n) of the region by gainAt (k), k counted from 0. */
template <typename Gain>
void applyRamp (const juce::AudioSourceChannelInfo& info, int first, int n, Gain gainAt)
{
    auto& buffer = *info.buffer;
    for (int c = 0; c < buffer.getNumChannels (); ++c)
    {
        // Each channel runs k from 0 again, so all channels get the same gain at the same frame.
        auto* data = buffer.getWritePointer (c, info.startSample + first);
        for (int k = 0; k < n; ++k)
            data[k] *= gainAt (k);
    }
}
} // namespace

TriggerEnvelopeSource::TriggerEnvelopeSource (LoopTimeHost& loopToUse, Parameter* playing,
                                              Parameter* trigger, EndOfLoopEvent& endEvent,
                                              TriggerSyncMasterSource* syncSource)
    : loop (loopToUse), endOfLoop (endEvent), sync (syncSource), playingParameter (playing),
      triggerParameter (trigger)
{
    envelopeAttack.minimum.set (0);
    envelopeAttack.maximum.set (maximumLength);
    envelopeAttack.defaultValue.set (16);
    envelopeRelease.minimum.set (0);
    envelopeRelease.maximum.set (maximumLength);
    envelopeRelease.defaultValue.set (220);
    addParameter (envelopeAttack.def, false);
    addParameter (envelopeRelease.def, false);

    playingWriter.attach (playing->getValue ());
    triggerReader.attach (trigger->getValue ());
    // A trigger that is already on at construction counts as taken up: it causes no note-on, but
    // switching it off later does cause a note-off.
    triggerTaken.store (triggerReader.get ());
    triggerParameter->addListener (this, true);
}

TriggerEnvelopeSource::~TriggerEnvelopeSource ()
{
    triggerParameter->removeListener (this, true);
}

void TriggerEnvelopeSource::inputChanged (tvnControllableAudio::AudioSourceChain*,
                                          tvnControllableAudio::AudioSourceProvider*,
                                          tvnControllableAudio::AudioSourceProvider* newInput)
{
    // Without an input the buffer is left as the caller filled it, and the envelope is applied to
    // that.
    inputSource = newInput != nullptr ? newInput->getAudioSource () : nullptr;
}

void TriggerEnvelopeSource::parameterChanged (const Parameter::Ptr&)
{
    triggerChanges.fetch_add (1, std::memory_order_release);
}

bool TriggerEnvelopeSource::processTriggerChanges ()
{
    // The count is read before the trigger, so a change arriving between the two reads still
    // differs from changesSeen and is taken up at the next call instead of being lost.
    const unsigned changes = triggerChanges.load (std::memory_order_acquire);
    if (changes == changesSeen)
        return false;
    changesSeen = changes;
    const bool on = triggerReader.get ();
    // Only the final state counts: off, on and off again between two calls gives neither a note-on
    // nor a note-off.
    const bool wasOn = triggerTaken.exchange (on);
    if (on)
        noteOn (); // also when it was off and on again since the last block: a restart
    else if (wasOn)
        noteOff ();
    return on;
}

bool TriggerEnvelopeSource::rendersSilenceForCrossfade () const noexcept
{
    // The same cases as the cross-fade branch of getNextAudioBlock, where they scale by 0.
    if (!playingWriter.get ())
        return true;
    if (releaseStart >= 0 && !triggerReader.get ())
        return releaseLevel == 0.0f;
    return attackLength > 0 && loop.samplesPlayedInLoop ().load () == 0;
}

bool TriggerEnvelopeSource::isWaitingForSync () const noexcept
{
    return triggerTaken.load () && !playingWriter.get ();
}

void TriggerEnvelopeSource::startFromSync ()
{
    playingWriter.set (true);
}

void TriggerEnvelopeSource::noteOff ()
{
    // Taken once per note-off, so moving the parameter during a release does not bend the running
    // ramp.
    releaseLength = envelopeRelease.direct->load ();
    if (sync != nullptr)
        sync->updateSyncLoop (loop, false);
    loop.retriggerPending ().store (1);
    // The release is measured from this frame count, which getNextAudioBlock subtracts from the
    // current one.
    releaseStart = loop.samplesPlayedInLoop ().load ();
    loop.triggerStateSeen (false);
}

void TriggerEnvelopeSource::noteOn ()
{
    attackLength = envelopeAttack.direct->load ();
    // A release start still set means the note-on interrupts a release; this has to be tested
    // before releaseStart is reset below.
    if (releaseStart >= 0)
        loop.skipNextEventCrossfade ();
    loop.samplesPlayedInLoop ().store (0);
    endOfLoop.fire (); // back to the loop begin
    releaseStart = -1;
    loop.retriggerPending ().exchange (0);
    // When the sync source answers false, playing is left as it is, and a stopped loop waits for
    // startFromSync.
    if (sync == nullptr || sync->updateSyncLoop (loop, true))
        playingWriter.set (true);
    loop.triggerStateSeen (true);
}

void TriggerEnvelopeSource::clearOutput (const juce::AudioSourceChannelInfo& info)
{
    auto& buffer = *info.buffer;
    if (buffer.hasBeenCleared ())
        return;
    if (info.startSample == 0 && info.numSamples == buffer.getNumSamples ())
        buffer.clear (); // marks the whole buffer clear
    else
        info.clearActiveBufferRegion ();
}

void TriggerEnvelopeSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // While stopped, the input is not asked for audio, so it does not move on.
    if (!playingWriter.get ())
    {
        clearOutput (info);
        return;
    }
    if (inputSource != nullptr)
        inputSource->getNextAudioBlock (info);

    const int s = loop.samplesPlayedInLoop ().load ();
    const int a = attackLength;
    const int r = releaseLength;
    const int frames = info.numSamples;
    const bool releasing = releaseStart >= 0 && !triggerReader.get ();

    if (crossfadeRendering)
    {
        // The state before an event, rendered for a cross-fade: one gain, no state change.
        if (s < a || releasing)
        {
            // A release takes precedence over an unfinished attack, and its level is the one the
            // last normally rendered block ended on.
            const float gain = releasing ? releaseLevel : (float)s / (float)a;
            applyRamp (info, 0, frames, [gain] (int) { return gain; });
        }
        return;
    }

    if (!releasing)
    {
        // Without an attack no ramp would set the level, and a later release starts from it.
        if (a == 0)
            envelopeLevel = 1.0f;
        else if (s < a)
        {
            // With s = 10, a = 16 and 64 frames, n is 6: the gains run from 10/16 to 15/16, the
            // level ends at 1 and the other 58 frames stay untouched.
            const int n = juce::jmin (a - s, frames);
            applyRamp (info, 0, n, [s, a] (int k) { return (float)(s + k) / (float)a; });
            envelopeLevel = (float)(s + n) / (float)a;
        }
        return;
    }

    const int done = s - releaseStart;
    // With r = 220, done = 200 and 64 frames, n is 20: the gains fall from 20/220 to 1/220 of the
    // level, and the last 44 frames are cleared.
    const int n = juce::jmin (r - done, frames);
    if (done >= 0 && n >= 1)
    {
        // The level the attack had reached, so a note-off halfway through an attack fades from 0.5
        // instead of jumping to 1. It stays fixed for the whole release.
        const float level = envelopeLevel;
        applyRamp (info, 0, n,
                   [done, r, level] (int k)
                   { return (float)(1.0 - (double)(done + k) / r) * level; });
        if (n < frames)
            info.buffer->clear (info.startSample + n, frames - n);
        releaseLevel = (float)(1.0 - (double)(done + n) / r) * level;
    }
    else if (r == 0)
    {
        info.clearActiveBufferRegion ();
    }

    // A release that ends exactly with the block is finished here too: 156 frames done plus 64
    // reach 220.
    if (done + frames < r)
        return;
    // The release is over: stop and go back to the loop begin.
    playingWriter.set (false);
    endOfLoop.fire ();
    loop.samplesPlayedInLoop ().store (0);
    // Back to -1, so the next note-on is not taken for one that interrupts a release.
    releaseStart = -1;
    releaseLevel = 0.0f;
}
