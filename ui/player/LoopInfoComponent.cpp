/*
 * Shows the name of the sample being edited as one fitted line of text. connect subscribes to the
 * engine's parameter, parameterChanged keeps a copy of its value in text, and paint draws that
 * copy without its scheme prefix. A click goes out as a command through the instance's command
 * manager, so connect must have run for it to do anything.
 */
#include "ui/player/LoopInfoComponent.h"

#include "plugin/SonivoPlayerInstance.h"
#include "ui/foundation/drawing/DrawingFunctions.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/player/LoopsViewComponent.h"
#include "ui/player/SonivoPalette.h"

LoopInfoComponent::LoopInfoComponent () : font (getMonoBoldFont (10.0f))
{
}

LoopInfoComponent::~LoopInfoComponent ()
{
    if (fileNameParameter != nullptr)
        fileNameParameter->removeListener (this, false);
}

void LoopInfoComponent::connect (SonivoPlayerInstance* instance)
{
    playerInstance = instance;
    // A later call only swaps the stored instance; the parameter found first stays the one
    // followed.
    if (instance == nullptr || fileNameParameter != nullptr)
        return;
    fileNameParameter = instance->engine->getControllable ()->findParameter ("editLoop.fileName");
    if (fileNameParameter == nullptr)
        return;
    fileNameParameter->addListener (this, false);
    // text starts empty, so the current value has to be announced once here instead of waiting for
    // the next change.
    fileNameParameter->notifyListeners (false);
}

void LoopInfoComponent::parameterChanged (
    const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& parameter)
{
    const auto newText = parameter->getValue ()->toString ();
    if (newText == text)
        return;
    text = newText;
    repaint ();
}

void LoopInfoComponent::mouseUp (const juce::MouseEvent&)
{
    if (playerInstance == nullptr)
        return;
    juce::ApplicationCommandTarget::InvocationInfo info (
        LoopsViewComponent::sampleInBrowserCommand);
    playerInstance->commandManager->invoke (info, true);
}

juce::String LoopInfoComponent::getShownText (const juce::String& url)
{
    // "userbank:Kit/a" is shown as "Kit/a"; at most one prefix is removed.
    for (auto* scheme : {"sonivo:", "userbank:", "usersample:"})
        if (url.startsWith (scheme))
            return url.substring (juce::String (scheme).length ());
    return url;
}

void LoopInfoComponent::paint (juce::Graphics& g)
{
    if (text.isEmpty ())
        return;
    g.setColour (SonivoPalette::iconColour);
    g.setFont (font);
    const auto w = (float)getWidth ();
    const auto h = (float)getHeight ();
    // Side margin: a height of 20 gives 6 pixels left and right.
    const auto k = (float)juce::roundToInt (0.3f * h);
    drawFittedLabelText (g, getShownText (text),
                         {k, 0.0f, juce::jmax (0.0f, w - 2.0f * k), juce::jmax (0.0f, h)},
                         juce::Justification::centredLeft, 1, 0.7f);
}

void LoopInfoComponent::resized ()
{
    font.setHeight ((float)(getHeight () * 0.9));
}
