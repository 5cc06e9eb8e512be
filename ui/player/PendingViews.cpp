#include "ui/player/PendingViews.h"

#include "ui/foundation/drawing/MonoFonts.h"

PendingViewPlaceholder::PendingViewPlaceholder (const juce::String& viewName)
{
    setName (viewName);
}

void PendingViewPlaceholder::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff222324));
    g.setColour (juce::Colour (0xff353838));
    g.drawRect (getLocalBounds (), 1);
    g.setColour (juce::Colour (0xffb9b9a4));
    g.setFont (getMonoFont (juce::jlimit (8.0f, 16.0f, (float) getHeight () * 0.5f)));
    g.drawFittedText (getName () + " (placeholder)", getLocalBounds ().reduced (4), juce::Justification::centred, 1);
}

LoopsViewComponent::LoopsViewComponent () : PendingViewPlaceholder ("LoopsViewComponent")
{
    for (auto* choice : {"Standard", "Chromatic", "Slices", "Sampler"})
        mappingMode.choices.add (juce::String (choice));
    mappingMode.value.set (juce::String ("Standard"));
}

LoopsViewComponent::~LoopsViewComponent ()
{
    // The loop components listen to the engine too: delete them while this view still exists.
    deleteAllChildren ();
    if (auto* editLoopIndex = editLoopIndexValue.getFinalParameter ())
        editLoopIndex->removeListener (this, false);
    if (triggerPlayModeParameter != nullptr)
        triggerPlayModeParameter->removeListener (this, false);
}

void LoopsViewComponent::selectLoop (int loopIndex)
{
    const auto old = selection;
    selection.clear ();
    if (loopIndex >= 0)
    {
        if (loopIndex < keyComponents.size ())
            selection.add (loopIndex);
        editLoopIndexValue.set (loopIndex);
    }
    sendChangeMessage ();
    repaint ();
}

void LoopsViewComponent::addLoopToSelection (int loopIndex, bool sendChange, bool makeEditLoop, bool)
{
    if (loopIndex < 0 || loopIndex >= keyComponents.size ())
        return;
    selection.add (loopIndex);
    if (makeEditLoop)
        editLoopIndexValue.set (loopIndex);
    if (sendChange)
        sendChangeMessage ();
    repaint ();
}

bool LoopsViewComponent::handleLoopMouseEvent (int, const juce::MouseEvent&)
{
    return false;
}

int LoopsViewComponent::getMappingMode () const
{
    return juce::jmax (0, mappingMode.def->getValue ()->getChoiceIndex ());
}

void LoopsViewComponent::setMappingMode (int choiceIndex)
{
    if (auto* choices = mappingMode.def->getChoices ())
        if (auto choice = choices->getItem (choiceIndex))
            mappingMode.def->getValue ()->assign (*choice);
}

void repaintLoopArea (LoopsViewComponent& view, juce::Rectangle<int> bounds)
{
    view.repaint (bounds.expanded (1).getIntersection (view.getLocalBounds ()));
    view.updateInfoOverlay ();
}
