/*
 * Turns a loop's position into a drawn hand in stages that share the two angles and the cached
 * paths. parameterChanged writes targetAngle, timerCallback moves it into displayedAngle,
 * rebuildPaths turns that into paths, and paint only fills them. The parameters are held as raw
 * pointers, so the one listened to must still exist when the cursor re-attaches or is destroyed.
 */
#include "ui/player/WavelensCursor.h"

#include "engine/core/SonivoEngine.h"
#include "plugin/SonivoPlayerInstance.h"

namespace
{
constexpr double fullTurn = 6.2831854820251465;
}

WavelensCursor::WavelensCursor (int index) : loopIndex (index)
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
}

WavelensCursor::~WavelensCursor ()
{
    stopTimer ();
    if (currentTimeParameter != nullptr)
        currentTimeParameter->removeListener (this, false);
}

void WavelensCursor::attachToLoop (tvnControllableToolbox::ControllableComponentConnector*,
                                   SonivoPlayerInstance* instance)
{
    // Index 2 gives "loop2.currentTime", while -1 gives "editLoop.currentTime".
    const juce::String prefix = loopIndex == -1 ? juce::String ("editLoop")
                                                : "loop" + juce::String (loopIndex);
    auto* root = instance->engine->getControllable ();
    // Leaves the old parameter before the pointer is overwritten; otherwise a second attach would
    // stay registered there with no way to unregister.
    if (currentTimeParameter != nullptr)
        currentTimeParameter->removeListener (this, false);
    // "editLoop.currentTime" moves to the edited loop's timeline by itself, and tells its
    // listeners when it does.
    currentTimeParameter = root->findParameter (prefix + ".currentTime");
    playingParameter = root->findParameter (prefix + ".playing");
    if (currentTimeParameter != nullptr)
        currentTimeParameter->addListener (this, false);
    startTimer (25);
}

void WavelensCursor::parameterChanged (
    const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&)
{
    // Reads the stored parameter, not the argument. A value of 0.25 becomes about 1.571 rad, a
    // quarter turn.
    if (currentTimeParameter != nullptr)
        targetAngle = (float)(currentTimeParameter->getValue ()->getAsDouble () * fullTurn);
}

void WavelensCursor::timerCallback ()
{
    if (! isShowing ())
        return;
    if (currentTimeParameter == nullptr)
    {
        displayedAngle = 0.0f;
        return;
    }
    if (std::abs (displayedAngle - targetAngle) > 0.0001f)
    {
        displayedAngle = targetAngle;
        rebuildPaths ();
    }
}

void WavelensCursor::resized ()
{
    targetAngle = 0.0f;
    rebuildPaths ();
}

void WavelensCursor::rebuildPaths ()
{
    // Half the width serves as both x and y of the pivot, so the hand is centred only in square
    // bounds.
    const float c = (float)getWidth () / 2.0f;
    handPath.clear ();
    handPath.addLineSegment ({c, 0.0f, c, c}, 2.0f);
    // Each rebuild starts from an upright hand, so rotations don't accumulate between ticks.
    handPath.applyTransform (juce::AffineTransform::rotation (displayedAngle, c, c));
    juce::Array<juce::Path> trail;
    auto ghost = handPath;
    for (int i = 0; i < 5; ++i)
    {
        // Turns the previous ghost further back, giving offsets of 0.01, 0.02 and so on to 0.05
        // rad.
        ghost.applyTransform (juce::AffineTransform::rotation (-trailStep, c, c));
        trail.add (ghost);
    }
    trailPaths = trail;
    repaint ();
}

void WavelensCursor::paint (juce::Graphics& g)
{
    if (currentTimeParameter == nullptr)
        return;
    if (playingParameter != nullptr && playingParameter->getValue ()->getAsBool () &&
        ! trailPaths.isEmpty ())
    {
        const float n = (float)trailPaths.size ();
        auto colour = juce::Colour (0xffb9b9a3u);
        for (auto& ghost : trailPaths)
        {
            // With five ghosts alpha falls to about 0.8, 0.6, 0.4, 0.2 and 0, nearest the hand
            // first.
            colour = colour.withAlpha (colour.getFloatAlpha () - 1.0f / n);
            g.setColour (colour);
            g.fillPath (ghost);
        }
    }
    // Drawn last so the hand covers the ghosts it overlaps.
    g.setColour (juce::Colours::white);
    g.fillPath (handPath);
}
