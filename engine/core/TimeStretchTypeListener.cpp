/*
 * Keeps three parameters consistent through one change handler that compares their present values
 * and writes only where they disagree. Once they agree, a further notification, such as the echo
 * of its own write, changes nothing.
 */
#include "engine/core/TimeStretchTypeListener.h"

TimeStretchTypeListener::TimeStretchTypeListener (tvnControllableAPI::Parameter* type,
                                                  tvnControllableAPI::Parameter* mode,
                                                  tvnControllableAPI::Parameter* resampling)
    : stretchType (type), stretchMode (mode), resamplingMode (resampling)
{
    // All three pointers are used unchecked, so none may be null.
    for (auto* p : {stretchType.get (), stretchMode.get (), resamplingMode.get ()})
        p->addListener (this, false);
}

TimeStretchTypeListener::~TimeStretchTypeListener ()
{
    for (auto* p : {stretchType.get (), stretchMode.get (), resamplingMode.get ()})
        p->removeListener (this, false);
}

// Leaves "Pitch Speed": the type takes modeText, even over a text just picked, and the resampler
// returns to savedMode.
void TimeStretchTypeListener::restore (const juce::String& modeText)
{
    stretchMode->getValue ()->setFromString (modeText);
    stretchType->getValue ()->setFromString (modeText);
    resamplingMode->getValue ()->setAsInt (savedMode);
}

void TimeStretchTypeListener::parameterChanged (
    const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& changed)
{
    const juce::String modeText = stretchMode->getValue ()->toString ();
    const juce::String typeText = stretchType->getValue ()->toString ();
    const int rm = resamplingMode->getValue ()->getAsInt ();
    const bool isPitchSpeed = typeText == pitchSpeedText;
    const bool differs = modeText != typeText;

    if (changed == stretchType)
    {
        // An echo arriving with the resampler already in mode 3 is skipped, so savedMode never
        // becomes 3. From mode 0, savedMode stays 0 and leaving returns there.
        if (isPitchSpeed && rm != pitchSpeedMode)
        {
            savedMode = rm;
            resamplingMode->getValue ()->setAsInt (pitchSpeedMode);
        }
        else if (!isPitchSpeed && rm == pitchSpeedMode)
        {
            restore (modeText);
        }
        else if (!isPitchSpeed && differs)
        {
            stretchMode->getValue ()->setFromString (typeText);
        }
    }
    else if (changed == resamplingMode)
    {
        if (rm == pitchSpeedMode && !isPitchSpeed)
        {
            // The resampler already reads 3 here, so the mode it left can't be saved.
            savedMode = 1; // back to "Sliced" when the mode is left from the resampler's side
            stretchType->getValue ()->setFromString (pitchSpeedText);
        }
        else if (rm != pitchSpeedMode && isPitchSpeed)
        {
            restore (modeText);
        }
    }
    else if (changed == stretchMode && differs && !isPitchSpeed && rm != pitchSpeedMode)
    {
        stretchType->getValue ()->setFromString (modeText);
    }
}
