#pragma once

#include "audiokit/core/AudioSourceChain.h"
#include "audiokit/core/CrossfadeableSource.h"
#include "audiokit/stretch/JumpCrossfade.h"
#include "controllable/api/ParameterChangeListener.h"

namespace tvnControllableAudio
{
/** A chain that keeps an event from clicking: before it fires an event it pre-renders
    "crossfadeBufferSize" samples (0..1024, 128 at start; 0 disables) of what the chain would
    have played, with every member's state saved before and restored after (each member's
    crossfadeRendering flag is set in between), fades them out, fires the event and then fades
    the new audio in over the same length while adding the faded-out samples, so that the two
    sum to unity gain. An event that moves the play position (AudioEvent::movesPlayPosition,
    also one of several at the same time) is faded otherwise: what lies past the jump is not
    played there, so the fade-out is a hold of what the chain played last, the material after
    the jump comes in (up to JumpCrossfade::maximumLag frames late) where it lines up with
    that hold, and the gains follow how alike the two are (JumpCrossfade); material that
    moves slowly (a low tone caught near its crest) is faded over up to longestJumpFade times
    the length, so that the fade moves it no faster than it moves itself. An event that
    changes nothing audible (AudioEvent::changesAudio) fires without a fade: the audio after
    it is the audio before it. When the derived chain knows
    that it would play silence without the event (playsSilenceBeforeEvent), there is nothing
    to fade from and the event fires without a fade: the audio after it is not faded in (a
    loop whose envelope silenced it ramps it up itself). A fade may span pieces and blocks; an
    event during a running fade fires without another one, but for a jump, whose fade starts
    afresh from what the chain played. A running fade finishes with the length it started
    with, whatever the parameter does meanwhile.

    Every member must be crossfadeable; plain sources are wrapped in the crossfadable
    adapters by setRootAudioSource and addFilterAudioSource.

    Lifecycle: only the base of derived chains. The fade buffer is made once at the largest
    length; setTimeline drops a running fade and sets the length back to 128.
    Threads: rendering and events on the thread that pulls the chain, without a lock of its
    own; "crossfadeBufferSize" may be changed from any thread (read once per event).
*/
class EventCrossfadeAudioChain : public AudioSourceChain, public tvnControllableAPI::ParameterChangeListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<EventCrossfadeAudioChain>;

    ~EventCrossfadeAudioChain() override;

    void setRootAudioSource (juce::AudioSource* source, bool deleteWhenRemoved) override;
    void setRootProvider (AudioSourceProvider* provider) override;
    void addFilterAudioSource (juce::AudioSource* source, bool deleteWhenRemoved) override;
    void appendProvider (ChainableAudioSourceProvider* provider) override;

    void renderSegment (juce::AudioSource& source, const juce::AudioSourceChannelInfo& info, int numSamples) override;
    void fireEvent (AbstractAudioEvent* event, juce::AudioSource& source) override;
    void setTimeline (tvnControllableLib::ForwardingStrategy* strategy, AudioEventTimeline* timeline) override;

    /** The length is read at each event, so nothing needs updating here. */
    void parameterChanged (const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& parameter) override;

    int getCrossfadeRemaining() const noexcept { return crossfadeRemaining; }

    /** The next event the chain fires goes without its cross-fade (a caller that fades the
        change itself). Rendering thread. */
    void skipNextEventCrossfade() noexcept { skipNextCrossfade = true; }

    static constexpr int initialCrossfadeLength = 128;
    static constexpr int maximumCrossfadeLength = 1024;
    /** A jump's fade over slowly moving material may last this many times the set length. */
    static constexpr int longestJumpFade = 4;

protected:
    explicit EventCrossfadeAudioChain (tvnControllableLib::ForwardingStrategy* strategy);

    void initialise();

    /** True when pre-rendering the state before an event would only give silence (the event
        then fires without a fade). Rendering thread, before an event fires. */
    virtual bool playsSilenceBeforeEvent() const noexcept { return false; }

    /** The chain's sound starts afresh (it has been silent): a jump's fade takes nothing of
        what it played before. Rendering thread. */
    void forgetPlayed() noexcept { jump->forget(); }

    /** For a chain that has stopped rendering its sources (an event stopped its sound) while
        the fade of that event runs: adds what is left of the fade's outgoing side into the
        frames of info from its start (the incoming side is the silence that follows), without
        moving the timeline. Returns the frames the fade still covered. Rendering thread. */
    int finishFadeIntoSilence (const juce::AudioSourceChannelInfo& info) noexcept;

    juce::Array<CrossfadeableSource*> crossfadeableMembers;
    tvnControllableHandle::IntParamDefHandle crossfadeBufferSize;
    int crossfadeRemaining = 0;
    int crossfadeLength = 0;
    std::unique_ptr<juce::AudioBuffer<float>> crossfadeBuffer;
    bool skipNextCrossfade = false;

private:
    /** Renders frames of what the chain would play into the first frames of buffer, with
        every member's state saved before and restored after. */
    void renderAside (juce::AudioSource& source, juce::AudioBuffer<float>& buffer, int frames);
    /** Makes the fade of a jump, at the first frame after it (see the class comment), into
        what source renders after it, or into silence when source is null. */
    void prepareJumpFade (juce::AudioSource* source);

    std::unique_ptr<JumpCrossfade> jump;
    // A fade was prepared and no frame rendered since: more events at the same time may join.
    bool fadeStarting = false;
    // The fade starting crosses a jump; the fade running uses the jump's gains.
    bool fadeAcrossJump = false;
    bool fadeUsesJumpGains = false;
    // Frames the running jump's fade begins with the hold alone.
    int fadeDelay = 0;

    JUCE_DECLARE_NON_COPYABLE (EventCrossfadeAudioChain)
};
} // namespace tvnControllableAudio
