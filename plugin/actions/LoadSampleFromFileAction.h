#pragma once

#include "plugin/actions/AbstractLoopAction.h"

#include <memory>

/** Loads a sample (a "sonivo:" URL or a file path) into a key. Built by sample and folder
    drops, the prelisten area's load button, the key area and the loops view's file chooser.

    The sample may be transposed and its formant set (semitones -12..12; any other value,
    callers use -13, keeps the key's pitch and formant). The key takes over the prelisten
    chain's Intonix settings as they were when the action was built, unless its own Intonix
    is already on; Intonix ends off on a key whose sample is excluded (no soundbank sample, or
    a drum, percussion or effect instrument) or when the keys with Intonix on, this one
    counted, reach the setting "maxIntonixInstanceCount". Whether that limit was reached is
    stored for the caller on the first perform only: a redo comes long after the caller's
    variable is gone. An optional follow-up map action then adjusts the same key within this
    action's snapshot, and the key becomes the edited one.

    Threads and lifecycle: see AbstractLoopAction; owns its follow-up action.
*/
class LoadSampleFromFileAction : public AbstractLoopAction
{
public:
    /** semitones outside -12..12 keep the key's pitch and formant. */
    LoadSampleFromFileAction (SonivoEngine* engine, int loopIndex,
                              tvnControllableAPI::Parameter* editLoopIndexParameter,
                              const juce::String& url, bool* intonixLimitReached,
                              double formantFactor, int semitones,
                              AbstractLoopAction* followUpAction);
    ~LoadSampleFromFileAction () override;

    bool performAction () override;

    const juce::ValueTree& getIntonixState () const noexcept { return intonixState; }

private:
    bool isExcludedSample () const;
    void takeOverIntonixState (tvnControllableAPI::Controllable& loop);

    tvnControllableAPI::Parameter* const editLoopIndexParameter;
    const juce::String url;
    const int semitones;
    const double formantFactor;
    bool* intonixLimitReached;
    juce::ValueTree intonixState{"intonixState"};
    std::unique_ptr<AbstractLoopAction> followUpAction;
};
