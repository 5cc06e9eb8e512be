/*
 * Renders a list of loops block by block through one stereo scratch pair and adds what should be
 * heard to channel pairs of the output. getNextAudioBlock clears the output, lets the prelisten
 * chain sync, and cuts the block into pieces that fit the scratch; renderPiece renders them,
 * decides from the solo and mute bits what is heard, and leaves routing to addToBus. The setters
 * change the bits first and then copy them into the loops' parameters, while adoptLoopFlags goes
 * the other way. Until prepareToPlay has set a capacity, blocks stay silent.
 */
#include "engine/core/SonivoLoopMixer.h"

#include "audiokit/sources/SliceAwareResampler.h"
#include "engine/core/SonivoPrelistenChain.h"
#include "engine/looptime/TriggerSyncMasterSource.h"

#include <algorithm>

namespace
{
// The scratch pair holds at least this many frames, whatever block size is announced.
constexpr int minimumScratchFrames = 1024;
} // namespace

SonivoLoopMixer::SonivoLoopMixer (const juce::ReferenceCountedArray<SonivoLoop>& loopList)
    : loops (loopList)
{
    // The atomics have no initialiser of their own, so this gives them their first values: bus 3
    // begins at channel 6.
    for (int bus = 0; bus < numBuses; ++bus)
        busChannels[(size_t)bus].store (2 * bus, std::memory_order_relaxed);
}

void SonivoLoopMixer::setBusChannels (const std::array<int, numBuses>& firstChannels) noexcept
{
    // Each entry is stored on its own, so a block rendered meanwhile may route some loops by the
    // old map and others by the new one.
    for (int bus = 0; bus < numBuses; ++bus)
        busChannels[(size_t)bus].store (firstChannels[(size_t)bus], std::memory_order_relaxed);
}

int SonivoLoopMixer::getBusChannel (int bus) const noexcept
{
    return juce::isPositiveAndBelow (bus, numBuses)
               ? busChannels[(size_t)bus].load (std::memory_order_relaxed)
               : -1;
}

SonivoLoopMixer::~SonivoLoopMixer () = default;

bool SonivoLoopMixer::testBit (const Bits& bits, int index) noexcept
{
    if (!juce::isPositiveAndBelow (index, maxLoops))
        return false;
    // Index 70 is bit 6 of word 1.
    return (bits[(size_t)(index / 64)].load (std::memory_order_acquire) >> (index % 64)) & 1u;
}

// Does not check the index: callers pass one that isLoopIndex accepted or highestBit returned. The
// atomic or/and leaves the other 63 bits of the word as they are, even if another thread writes
// them at the same time.
void SonivoLoopMixer::writeBit (Bits& bits, int index, bool on) noexcept
{
    const auto mask = std::uint64_t{1} << (index % 64);
    auto& word = bits[(size_t)(index / 64)];
    if (on)
        word.fetch_or (mask, std::memory_order_acq_rel);
    else
        word.fetch_and (~mask, std::memory_order_acq_rel);
}

bool SonivoLoopMixer::anyBit (const Bits& bits) noexcept
{
    for (auto& word : bits)
        if (word.load (std::memory_order_acquire) != 0)
            return true;
    return false;
}

// Returns -1 when no bit is set. As solo is exclusive, the highest solo bit is also the one to
// clear when another loop takes over.
int SonivoLoopMixer::highestBit (const Bits& bits) noexcept
{
    for (int w = (int)bits.size () - 1; w >= 0; --w)
        if (const auto word = bits[(size_t)w].load (std::memory_order_acquire); word != 0)
            for (int b = 63; b >= 0; --b)
                if ((word >> b) & 1u)
                    return w * 64 + b;
    return -1;
}

bool SonivoLoopMixer::isLoopIndex (int loopIndex) const noexcept
{
    // A bit without a loop would silence every loop while nobody could un-solo it.
    return juce::isPositiveAndBelow (loopIndex, juce::jmin (loops.size (), maxLoops));
}

void SonivoLoopMixer::updateLoopSoloMute (int loopIndex)
{
    if (auto* loop = loops[loopIndex].get ())
    {
        loop->getSoloedParameter ()->getValue ()->setAsBool (testBit (soloedLoops, loopIndex));
        loop->getMutedParameter ()->getValue ()->setAsBool (testBit (mutedLoops, loopIndex));
    }
}

void SonivoLoopMixer::setLoopSoloed (int loopIndex, bool soloed)
{
    if (!isLoopIndex (loopIndex) || testBit (soloedLoops, loopIndex) == soloed)
        return;
    if (!soloed)
    {
        writeBit (soloedLoops, loopIndex, false);
        updateLoopSoloMute (loopIndex);
        return;
    }
    // Unmuting comes before the solo bit is set, so the audio thread does not find a loop newly
    // soloed but still muted.
    if (testBit (mutedLoops, loopIndex))
    {
        writeBit (mutedLoops, loopIndex, false);
        updateLoopSoloMute (loopIndex);
    }
    // This cannot be loopIndex itself, whose solo bit was found clear above. With loop 2 soloed,
    // soloing loop 5 clears bit 2 and then sets bit 5; the other way round, highestBit would find
    // 5 and clear the wrong one.
    if (const int previous = highestBit (soloedLoops); previous >= 0)
    {
        writeBit (soloedLoops, previous, false);
        updateLoopSoloMute (previous);
    }
    writeBit (soloedLoops, loopIndex, true);
    updateLoopSoloMute (loopIndex);
}

void SonivoLoopMixer::setLoopMuted (int loopIndex, bool muted)
{
    if (!isLoopIndex (loopIndex) || testBit (mutedLoops, loopIndex) == muted)
        return;
    // Both bits are settled before the one update below, which mirrors them together. Unmuting
    // does not bring back a solo that muting took away.
    writeBit (mutedLoops, loopIndex, muted);
    if (muted && testBit (soloedLoops, loopIndex))
        writeBit (soloedLoops, loopIndex, false);
    updateLoopSoloMute (loopIndex);
}

void SonivoLoopMixer::adoptLoopFlags (const juce::Array<int>& loopIndexes)
{
    struct Flags
    {
        int loop;
        bool muted, soloed;
    };
    juce::Array<Flags> flags;
    for (const int index : loopIndexes)
        if (auto* loop = loops[index].get ())
            flags.add ({index, loop->getMutedParameter ()->getValue ()->getAsBool (),
                        loop->getSoloedParameter ()->getValue ()->getAsBool ()});
    // The later call wins: a loop flagged both muted and soloed ends soloed and unmuted, and of
    // several soloed loops the last in the list keeps its solo.
    for (const auto& f : flags)
    {
        setLoopMuted (f.loop, f.muted);
        setLoopSoloed (f.loop, f.soloed);
    }
}

void SonivoLoopMixer::adoptAllLoopFlags ()
{
    juce::Array<int> all;
    for (int index = 0; index < loops.size (); ++index)
        all.add (index);
    adoptLoopFlags (all);
}

void SonivoLoopMixer::attachTempo (tvnControllableAPI::Parameter* masterBpm)
{
    // masterBpm must not be null, whereas the settings passed to the other attach methods may be,
    // and are then left unattached.
    masterTempo.attach (masterBpm->getValue ());
}

void SonivoLoopMixer::attachRealtimeStretchingSetting (tvnControllableAPI::Parameter* setting)
{
    if (setting != nullptr)
        realtimeStretching.attach (setting->getValue ());
}

void SonivoLoopMixer::attachPrelisten (SonivoPrelistenChain* chain,
                                       TriggerSyncMasterSource* syncSource,
                                       tvnControllableAPI::Parameter* levelSetting,
                                       tvnControllableAPI::Parameter* busSetting)
{
    // Plain pointers that the audio thread reads without synchronisation, which is why they have
    // to be in place before the first block.
    prelisten = chain;
    triggerSync = syncSource;
    if (levelSetting != nullptr)
        prelistenLevel.attach (levelSetting->getValue ());
    if (busSetting != nullptr)
        prelistenBus.attach (busSetting->getValue ());
}

void SonivoLoopMixer::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    scratchCapacity = juce::jmax (samplesPerBlockExpected, minimumScratchFrames);
    scratch.setSize (2, scratchCapacity);
    for (int i = loops.size (); --i >= 0;)
        loops.getObjectPointerUnchecked (i)->prepareToPlay (samplesPerBlockExpected, sampleRate);
    if (prelisten != nullptr)
        prelisten->prepareToPlay (samplesPerBlockExpected, sampleRate);
}

void SonivoLoopMixer::releaseResources ()
{
    for (auto* loop : loops)
        loop->releaseResources ();
    if (prelisten != nullptr)
        prelisten->releaseResources ();
}

double SonivoLoopMixer::getSyncBeatPosition () const noexcept
{
    const double bpm = masterTempo.get ();
    // Written as a negated comparison so that a NaN tempo returns 0 as well.
    if (!(bpm > 0.0) || triggerSync == nullptr || triggerSync->getNumSyncLoops () < 1)
        return 0.0;
    auto* leader = dynamic_cast<SonivoLoop*> (triggerSync->getSyncLoop (0));
    if (leader == nullptr)
        return 0.0;
    auto& sampleSource = leader->getSampleSource ();
    const double length = (double)sampleSource.getTotalLength ();
    if (length <= 0.0)
        return 0.0;
    const double position = (double)sampleSource.getNextReadPosition ();
    double tempo = bpm;
    auto& resampler = leader->getResampler ();
    if (resampler.getMode () == 3 && resampler.getRatio () != 0.0)
        tempo /= resampler.getRatio ();
    // The length cancels out, leaving position / 44100 / 60 * tempo: 88200 frames at 120 bpm are 4
    // beats, or 2 beats in mode 3 with a ratio of 2, where the tempo drops to 60.
    return (position / length) * (tempo * length / 44100.0 / 60.0);
}

int SonivoLoopMixer::findLoopIndex (SonivoLoop& loop) const noexcept
{
    // The linear search runs until it succeeds; after that the index kept in the loop is used
    // without another look at the list, so it holds only while the loop keeps its place.
    if (loop.engineLoopIndex < 0)
        loop.engineLoopIndex = loops.indexOf (&loop);
    return loop.engineLoopIndex;
}

void SonivoLoopMixer::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // Buses are added to the output, not copied, so it has to start from silence; the early return
    // below relies on this too.
    info.clearActiveBufferRegion ();
    // With a capacity of 0 the loop below would get pieces of 0 frames and not end.
    if (info.buffer->getNumChannels () < 1 || scratchCapacity == 0)
        return;
    contentPosition += info.numSamples;

    // Done before the loops render, so that the beat position is the leader's at the start of the
    // block.
    if (prelisten != nullptr)
        prelisten->applyPendingSync (masterTempo.get (), getSyncBeatPosition ());

    // Read once per block, so that every loop of a block goes the same way.
    const bool routeByBus = !realtimeStretching.get ();
    // With a capacity of 1024, a block of 2500 frames becomes pieces of 1024, 1024 and 452.
    for (int done = 0; done < info.numSamples;)
    {
        const int frames = juce::jmin (info.numSamples - done, scratchCapacity);
        renderPiece (juce::AudioSourceChannelInfo (info.buffer, info.startSample + done, frames),
                     routeByBus);
        done += frames;
    }
}

void SonivoLoopMixer::renderPiece (const juce::AudioSourceChannelInfo& info, bool routeByBus)
{
    const bool anySoloed = anyBit (soloedLoops);
    // Within the capacity set at prepare, so the memory is kept; a loop that renders
    // silence over the whole piece leaves the scratch marked clear and is not added.
    scratch.setSize (2, info.numSamples, false, false, true);
    // All sources share this piece and it is not cleared between them, so each must fill or clear
    // it whole, or the previous loop's audio would be added again.
    const juce::AudioSourceChannelInfo piece (&scratch, 0, info.numSamples);
    const int count = loops.size ();
    // Every loop asks for its events a few blocks ahead, each loop about a window of its own
    // (SonivoLoop::touchEventsAhead): loops in step cross slice boundaries and their loop
    // begin together, and the fetch of all their events would otherwise land on one block.
    // Small blocks spread it over up to four blocks before, large ones look one block ahead.
    const int touchSpread = juce::jlimit (1, 4, touchedFramesAhead / juce::jmax (info.numSamples, 1));
    int parked = 0;
    for (int index = 0; index < count; ++index)
    {
        auto* loop = loops.getObjectPointerUnchecked (index);
        // The next loop's sample frames and memory come from main memory while this loop
        // renders: its last block was a whole pass over the other loops ago.
        if (index + 1 < count)
        {
            auto* next = loops.getObjectPointerUnchecked (index + 1);
            next->prefetchForTriggerChange ();
            if (!next->isParkedAtBegin ())
                next->prefetchNextBlock (info.numSamples);
        }
        if (loop->isParkedAtBegin ())
        {
            // The list has room for maxLoops entries; a parked loop beyond that is skipped like
            // the others but not asked in askParkedLoops.
            if (parked < maxLoops)
                parkedLoops[(size_t)parked++] = index;
            continue;
        }
        loop->getNextAudioBlock (piece);
        // At 128 frames the spread is 4, so loop 6 looks at frames 384 to 512: (1 + 6 % 4) * 128
        // and one piece more.
        const int touchFrom = (1 + index % touchSpread) * info.numSamples;
        if (loop->getEventQueue ()->mayHoldEventsBefore (touchFrom + info.numSamples))
            loop->touchEventsAhead (touchFrom, touchFrom + info.numSamples);

        const int i = findLoopIndex (*loop);
        // A loop without bits, at index 128 or above, cannot be muted or soloed and is heard only
        // while no loop is soloed. Mute is tested first, so it wins in the moment when
        // setLoopMuted has set the mute bit but not yet cleared the solo bit.
        const bool known = juce::isPositiveAndBelow (i, maxLoops);
        bool heard = !anySoloed;
        if (known && testBit (mutedLoops, i))
            heard = false;
        else if (known && testBit (soloedLoops, i))
            heard = true;
        if (heard)
            addToBus (info, routeByBus ? loop->getOutputBus () : 0, info.numSamples);
    }

    if (parked > 0)
        askParkedLoops (parked, info.numSamples);

    if (prelisten != nullptr)
    {
        prelisten->getNextAudioBlock (piece);
        scratch.applyGain (0, info.numSamples, (float)prelistenLevel.get ());
        addToBus (info, routeByBus ? prelistenBus.get () : 0, info.numSamples);
    }
}

// The count rounds up, so a single parked loop is asked in every piece, and it is capped at
// parked, so a piece longer than the round asks no loop twice.
void SonivoLoopMixer::askParkedLoops (int parked, int frames) noexcept
{
    // A few of this piece's parked loops (parkedLoops, in loop order), going on from where the
    // last piece stopped, so that each is asked about once per round of parkedRoundFrames
    // whatever the block size.
    const int wanted = juce::jmin (parked, (parked * frames + parkedRoundFrames - 1) / parkedRoundFrames);
    const auto* first = parkedLoops.data ();
    // The binary search needs parkedLoops in ascending order, as renderPiece fills it. The resume
    // point is a loop index, not a place in the list, so it survives loops parking or starting:
    // with 2, 5 and 9 parked and 6 next, it finds 9 and then wraps to 2.
    auto next = (int)(std::lower_bound (first, first + parked, nextParkedToAsk) - first);
    for (int asked = 0; asked < wanted; ++asked)
    {
        if (next >= parked)
            next = 0;
        const int index = parkedLoops[(size_t)next++];
        loops.getObjectPointerUnchecked (index)->keepNoteOnStateCached ();
        nextParkedToAsk = index + 1;
    }
}

void SonivoLoopMixer::addToBus (const juce::AudioSourceChannelInfo& info, int bus, int frames)
{
    if (frames <= 0 || scratch.hasBeenCleared ())
        return;
    auto& out = *info.buffer;
    int first = getBusChannel (bus);
    // The whole pair must fit: in a 4-channel output, a bus beginning at channel 6 falls back to
    // channels 0 and 1.
    if (first < 0 || first + 1 >= out.getNumChannels ())
        first = 0;
    for (int c = 0; c < 2; ++c)
    {
        const int destination = first + c;
        // Matters for a mono output, which gets the left scratch channel while the right one is
        // dropped.
        if (destination < out.getNumChannels ())
            out.addFrom (destination, info.startSample, scratch, c, 0, frames);
    }
}
