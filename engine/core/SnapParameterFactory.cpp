/*
 * Builds the snap pairs and refills a pair's grid when its mode changes. Creation appends to two
 * parallel arrays, so the index of a mode is also the index of its times parameter. A mode change
 * arrives in parameterChanged, which finds that index by pointer, and updateTimes then rewrites
 * the list.
 */
#include "engine/core/SnapParameterFactory.h"

#include "controllable/lib/ParameterTypeFloat.h"
#include "controllable/lib/ParameterTypeInt.h"
#include "controllable/lib/ScopedChangePostponer.h"
#include "engine/core/SnapModeValueConverter.h"

namespace
{
constexpr int snapModeChoices[] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64};
constexpr int defaultModeIndex = 7; // 16 divisions
} // namespace

SnapParameterFactory::~SnapParameterFactory ()
{
    // Others may hold references to the modes beyond this object's life, so each registration has
    // to end here.
    for (auto* mode : modes)
        mode->removeListener (this, true);
}

void SnapParameterFactory::createSnapParameters (
    const juce::String& timesName, const juce::String& modeName,
    juce::ReferenceCountedObjectPtr<tvnControllableAPI::ParameterDef>& timesOut,
    juce::ReferenceCountedObjectPtr<tvnControllableAPI::ParameterDef>& modeOut)
{
    timesOut = tvnControllableLib::ParameterTypeFloat::instance->createParameter (timesName);
    // Both arrays must hold the pair before the listener is added, because a mode change looks up
    // the times parameter by the mode's index.
    times.add (timesOut.get ());
    modeOut = tvnControllableLib::ParameterTypeInt::instance->createParameter (modeName);
    modes.add (modeOut.get ());

    auto* list = modeOut->getValueList ();
    for (int divisions : snapModeChoices)
        list->addInt (divisions);
    if (modeName == "loopSnapMode")
        list->addInt (SnapModeValueConverter::snapModeOff);

    modeOut->addListener (this, true);
    modeOut->setConverter (new SnapModeValueConverter ());
    // Counted from 0, index 7 is 16. "Off" is appended after the shared choices, so it does not
    // shift this index.
    const int initial = list->getItem (defaultModeIndex)->getAsInt ();
    modeOut->getDefaultValue ()->setAsInt (initial);
    modeOut->getValue ()->setAsInt (initial);
    // The first write may equal the parameter's unset default, so fill the grid explicitly.
    updateTimes (modes.size () - 1);
}

void SnapParameterFactory::parameterChanged (
    const juce::ReferenceCountedObjectPtr<Parameter>& parameter)
{
    for (int i = 0; i < modes.size (); ++i)
        if (modes.getObjectPointerUnchecked (i) == parameter.get ())
            updateTimes (i);
}

void SnapParameterFactory::updateTimes (int pairIndex)
{
    const int divisions = modes.getObjectPointerUnchecked (pairIndex)->getValue ()->getAsInt ();
    // A restored state may carry a count below 1; dividing by it would fill the grid with
    // non-numbers, so the grid stays as it was.
    if (divisions < 1)
        return;
    auto* timesParameter = times.getObjectPointerUnchecked (pairIndex);
    tvnControllableLib::ScopedChangePostponer postponer;
    postponer.add (timesParameter);
    auto* list = timesParameter->getValueList ();
    list->clear ();
    // Both ends are included: 4 divisions give the five entries 0, 0.25, 0.5, 0.75 and 1.
    for (int j = 0; j <= divisions; ++j)
        list->addDouble ((double)j / (double)divisions);
}
