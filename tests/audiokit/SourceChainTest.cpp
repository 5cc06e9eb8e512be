/*
 * Checks how a source chain links a root with its filters: the order in which calls reach them,
 * how parameters are found along the way, who deletes what, and how the positionable proxy places
 * the next block. Small probe sources write what happens to them into variables of the test,
 * through references, so these variables must outlive the probes. The effects are read from the
 * log, the samples or the parameters.
 */
#include "audiokit/core/AudioSourceChain.h"
#include "audiokit/core/ChainableAudioSourceProviderAdapter.h"
#include "audiokit/core/GainAudioSource.h"
#include "audiokit/core/MemoryAudioSource.h"
#include "tests/audiokit/AudioKitTestSupport.h"
#include "tests/controllable/ParameterTestSupport.h"

#include <gtest/gtest.h>

using namespace tvnControllableAudio;
using sonivo::test::RampSource;

namespace
{
/** A buffer whose sample i holds i in every channel. */
juce::AudioBuffer<float>* makeIndexBuffer (int channels, int length)
{
    // Made with new and returned raw, so the caller decides who frees it. Floats hold whole
    // numbers exactly up to 2^24, so the tests can compare for equality.
    auto* b = new juce::AudioBuffer<float> (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b->setSample (c, i, static_cast<float> (i));
    return b;
}

/** Records the order in which sources are prepared, released and pulled. */
class OrderSource : public juce::AudioSource
{
public:
    OrderSource (juce::String n, std::vector<juce::String>& l) : name (std::move (n)), log (l) {}
    void prepareToPlay (int, double) override { log.push_back ("prepare " + name); }
    void releaseResources() override { log.push_back ("release " + name); }
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        log.push_back ("pull " + name);
        // Doubling in place shows how many filters a block went through, and just the requested
        // range is touched.
        info.buffer->applyGain (info.startSample, info.numSamples, 2.0f);
    }

    juce::String name;
    std::vector<juce::String>& log;
};

/** A plain source that reports its deletion. */
class DeletionProbe : public juce::AudioSource
{
public:
    explicit DeletionProbe (bool& flag) : deleted (flag) {}
    ~DeletionProbe() override { deleted = true; }
    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override {}
    bool& deleted;
};
} // namespace

TEST (AudioSourceChain, MembersArePreparedInOrderAndOnlyTheLastIsPulled)
{
    std::vector<juce::String> log;
    RampSource ramp;
    // These sources are on the stack and declared before the chain, so they outlive it; false
    // keeps the chain from deleting them.
    OrderSource first ("first", log), second ("second", log);
    AudioSourceChain::Ptr chain (new AudioSourceChain (sonivo::test::makeStrategy()));
    chain->setRootAudioSource (&ramp, false);
    chain->addFilterAudioSource (&first, false);
    chain->addFilterAudioSource (&second, false);
    chain->prepareToPlay (256, 48000.0);
    EXPECT_EQ (ramp.preparedBlock, 256);
    EXPECT_EQ (chain->getSampleRate(), 48000.0);

    juce::AudioBuffer<float> buffer (1, 8);
    chain->getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    chain->releaseResources();
    // The second filter is logged after the first, since its input has to be rendered before it.
    // Release runs in the same order as prepare, not backwards. The ramp writes no log and is
    // checked by its own fields.
    EXPECT_EQ (log, (std::vector<juce::String> { "prepare first", "prepare second", "pull first", "pull second",
                                                 "release first", "release second" }));
    // Each filter doubled the ramp in place: 3 * 4 = 12.
    EXPECT_EQ (buffer.getSample (0, 3), 12.0f);
    EXPECT_EQ (ramp.releases, 1);
}

TEST (AudioSourceChain, WithoutARootSourceABlockLeavesEverythingUntouched)
{
    AudioSourceChain::Ptr chain (new AudioSourceChain (sonivo::test::makeStrategy()));
    juce::AudioBuffer<float> buffer (1, 8);
    buffer.clear();
    buffer.setSample (0, 0, 0.5f);
    // Neither the samples nor the timeline may change: 0.5 stays where it was, and the position
    // does not advance by the 8 frames.
    chain->getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    EXPECT_EQ (buffer.getSample (0, 0), 0.5f);
    EXPECT_EQ (chain->getTimeline()->getPosition(), 0.0);
}

TEST (AudioSourceChain, FindParameterUpstreamReturnsTheNearestUpstreamParameter)
{
    MemoryAudioSource::Ptr memory (new MemoryAudioSource());
    GainAudioSource::Ptr firstGain (new GainAudioSource()), secondGain (new GainAudioSource());
    AudioSourceChain::Ptr chain (new AudioSourceChain (sonivo::test::makeStrategy()));
    chain->setRootAudioSource (memory.get(), false);
    chain->addFilterAudioSource (firstGain.get(), false);
    chain->addFilterAudioSource (secondGain.get(), false);
    auto& members = chain->getMembers();
    // The root is not counted among the members, so index 0 is the first gain.
    ASSERT_EQ (members.size(), 2);

    // The search starts at the member's input, not at the member: both gains have "gain", and the
    // second one gets the first one's. "totalLength" is found further up, at the root.
    EXPECT_EQ (members[1]->findParameterUpstream ("gain"), firstGain->findParameter ("gain"));
    EXPECT_EQ (members[1]->findParameterUpstream ("totalLength"), memory->findParameter ("totalLength"));
    EXPECT_EQ (members[0]->findParameterUpstream ("gain"), nullptr); // only the member itself has it
    EXPECT_EQ (members[0]->findParameterUpstream ("noSuchName"), nullptr);
}

TEST (AudioSourceChain, ItsControllableReachesMemberAndEventParametersByName)
{
    MemoryAudioSource::Ptr memory (new MemoryAudioSource());
    GainAudioSource::Ptr gain (new GainAudioSource());
    AudioSourceChain::Ptr chain (new AudioSourceChain (sonivo::test::makeStrategy()));
    chain->setRootAudioSource (memory.get(), false);
    chain->addFilterAudioSource (gain.get(), false);

    auto* controllable = chain->getControllable();
    ASSERT_NE (controllable, nullptr);
    auto* forwarded = controllable->findParameter ("gain");
    ASSERT_NE (forwarded, nullptr);
    // Set on the chain's side and read on the gain's, which shows that the write goes through to
    // the member.
    forwarded->getValue()->setAsDouble (0.25);
    EXPECT_EQ (gain->findParameter ("gain")->getValue()->getAsDouble(), 0.25);
    EXPECT_NE (controllable->findParameter ("sourceLooping"), nullptr);
}

TEST (AudioSourceChain, DetachingAMemberTellsItAndReleasesTheInputAfterwards)
{
    RampSource ramp;
    AudioSourceChain::Ptr chain (new AudioSourceChain (sonivo::test::makeStrategy()));
    chain->setRootAudioSource (&ramp, false);
    // The adapter is told to delete the ramp it wraps, as nobody else holds it. The handle keeps
    // the adapter alive past the chain, so that its links can be looked at afterwards.
    ChainableAudioSourceProvider::Ptr member (new ChainableAudioSourceProviderAdapter (new RampSource(), true));
    chain->appendProvider (member.get());
    EXPECT_EQ (member->getChain(), chain.get());
    ASSERT_NE (member->getInput(), nullptr);
    EXPECT_EQ (member->getInput(), chain->getRootProvider());
    // Drops the last handle, so the destructor runs here and not at the end of the test.
    chain = nullptr; // the chain's destructor detaches every member
    EXPECT_EQ (member->getInput(), nullptr);
    EXPECT_EQ (member->getChain(), nullptr);
}

TEST (AudioSourceProviderAdapter, DeletesAPlainSourceOnlyWhenAskedAndACountedOneByItsCount)
{
    for (const bool deleteWhenRemoved : { false, true })
    {
        SCOPED_TRACE (deleteWhenRemoved);
        bool rootDeleted = false, filterDeleted = false;
        auto* root = new DeletionProbe (rootDeleted);
        auto* filter = new DeletionProbe (filterDeleted);
        {
            AudioSourceChain::Ptr chain (new AudioSourceChain (sonivo::test::makeStrategy()));
            chain->setRootAudioSource (root, deleteWhenRemoved);
            chain->addFilterAudioSource (filter, deleteWhenRemoved);
        }
        EXPECT_EQ (rootDeleted, deleteWhenRemoved);
        EXPECT_EQ (filterDeleted, deleteWhenRemoved);
        if (! deleteWhenRemoved)
        {
            delete root;
            delete filter;
        }
    }

    // A counted source held by its owner outlives the chain whatever the flag says.
    GainAudioSource::Ptr gain (new GainAudioSource());
    {
        AudioSourceChain::Ptr chain (new AudioSourceChain (sonivo::test::makeStrategy()));
        // This counted source has no handle in the test, so the references held through the chain
        // are what keeps it alive.
        chain->setRootAudioSource (new MemoryAudioSource(), true);
        chain->addFilterAudioSource (gain.get(), true);
    }
    // The one reference left is the local handle's: the chain has given its own back and has not
    // deleted the object despite true.
    EXPECT_EQ (gain->getReferenceCount(), 1);
}

TEST (PositionableProxy, ParameterSetBetweenBlocksRepositionsTheNextBlock)
{
    MemoryAudioSource::Ptr memory (new MemoryAudioSource());
    memory->setBuffer (makeIndexBuffer (1, 100), false);
    AudioSourceChain::Ptr chain (new AudioSourceChain (sonivo::test::makeStrategy()));
    chain->setRootAudioSource (memory.get(), false);
    // The proxy takes the place of the chain's own output: getAudioSource returns it from now on.
    auto* proxy = chain->createPositionableProxy();
    ASSERT_NE (proxy, nullptr);
    EXPECT_EQ (chain->getAudioSource(), proxy);
    EXPECT_EQ (chain->getPositionableSource(), proxy);
    EXPECT_EQ (proxy->getTotalLength(), 100);
    proxy->prepareToPlay (16, 44100.0);

    auto* next = proxy->findParameter ("nextReadPosition");
    ASSERT_NE (next, nullptr);
    juce::AudioBuffer<float> buffer (2, 16);
    proxy->getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    EXPECT_EQ (buffer.getSample (0, 0), 0.0f);
    // The position runs on by the block's 16 frames; the value set next replaces it and is not
    // added to it.
    EXPECT_EQ (next->getValue()->getAsInt(), 16);

    next->getValue()->setAsInt (40);
    proxy->getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    EXPECT_EQ (buffer.getSample (0, 0), 40.0f);
    // Frame 15 after 40 holds 55; the single input channel also fills the second output channel.
    EXPECT_EQ (buffer.getSample (1, 15), 55.0f);
    EXPECT_EQ (next->getValue()->getAsInt(), 56);
    EXPECT_EQ (memory->getNextReadPosition(), 56);

    // A new buffer at the root reaches the proxy's "totalLength" (and the bound it sets).
    sonivo::test::RecordingListener listener;
    auto* total = proxy->findParameter ("totalLength");
    total->addListener (&listener, true);
    memory->setBuffer (makeIndexBuffer (1, 300), true);
    EXPECT_EQ (total->getValue()->getAsInt(), 300);
    EXPECT_GE (listener.count(), 1);
    // 250 lies past the old length of 100, so it holds only if the bound has grown with the new
    // buffer.
    next->getValue()->setAsInt (250);
    EXPECT_EQ (next->getValue()->getAsInt(), 250);
    total->removeListener (&listener, true);
    memory->setBuffer (nullptr, true);
}
