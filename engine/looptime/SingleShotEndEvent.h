#pragma once

#include "engine/looptime/EndOfLoopEvent.h"

/** Stops a loop that does not loop ("loopingEnabled" false) when it reaches its loop end:
    "trigger" and "playing" go off and the read position returns to the loop begin. A loop
    that has played no frame since its start is not stopped, so a trigger on the very end
    frame still sounds. The timeline is left where it is; the stopped loop's render parks it
    at the begin. The loop's sound ends with a fade of what it played last (the fade of a
    jump), so nothing past the end is heard.

    Lifecycle: reference counted; built by the loop after the end-of-loop event, whose range
    parameters it reads; its time follows "endLoopFraction". Priority 3; active exactly when
    the end-of-loop event is not.
    Threads: perform on the audio thread; the re-timing on the thread that changed the end.
*/
class SingleShotEndEvent : public tvnControllableAudio::AbstractAudioEvent,
                           public tvnControllableAPI::ParameterChangeListener
{
public:
    using Parameter = tvnControllableAPI::Parameter;

    SingleShotEndEvent (LoopTimeHost& loop, EndOfLoopEvent& endOfLoop, Parameter* trigger,
                        Parameter* playing, Parameter* nextReadPosition, Parameter* totalLength);
    ~SingleShotEndEvent () override;

    juce::String describe () override;
    bool isActive () const override;
    void perform () override;
    /** When it stops the loop: the audio after it is silence, whatever lies past the end. */
    bool movesPlayPosition () const override;
    void parameterChanged (const Parameter::Ptr& parameter) override;

private:
    /** Whether perform stops the loop now. */
    bool stops () const;

    LoopTimeHost& loop;
    Parameter::Ptr endLoopFraction;
    tvnControllableLib::BoolShortcutValue triggerWriter, playingWriter, loopingReader;
    tvnControllableLib::FloatShortcutValue beginReader, endReader;
    tvnControllableLib::IntShortcutValue positionWriter, lengthReader;
};
