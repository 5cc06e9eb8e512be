/*
 * Lays the engine's parameters out as one list of prefixed names and tells the "editLoop." ones
 * which loop they currently stand for. Master, prelisten and loop names are bound to fixed
 * parameters while the list is built; the "editLoop." names get this object as their provider and
 * find their target through getValue. Both halves read the dispatcher's loop array, so a loop
 * appended after the build can be picked by index but has no "loopN." names in that list.
 */
#include "engine/core/SonivoEngineForwardingStrategy.h"

#include "controllable/api/ValueRole.h"
#include "controllable/lib/DelegatingParameter.h"
#include "controllable/lib/DynamicDelegatingParameter.h"
#include "controllable/lib/DynamicParameterValues.h"
#include "controllable/lib/ParameterTypeBool.h"
#include "engine/core/EditLoopFlagProvider.h"
#include "engine/core/SonivoEngine.h"

SonivoEngineForwardingStrategy::SonivoEngineForwardingStrategy (SonivoEngine& e,
                                                                SonivoEngineDispatcher& d)
    : engine (e), dispatcher (d)
{
}

void SonivoEngineForwardingStrategy::forwardWithPrefix (const juce::String& prefix,
                                                        Controllable* controllable,
                                                        juce::ReferenceCountedArray<Parameter>& out)
{
    if (controllable == nullptr)
        return;
    // Takes the names present now: with prefix "loop3.", "gain.fine" becomes "loop3.gain.fine".
    for (auto* parameter : controllable->getParameters ())
        out.add (new tvnControllableLib::DelegatingParameter (prefix + parameter->getName (),
                                                              parameter));
}

void SonivoEngineForwardingStrategy::buildForwardedParameters (
    const juce::ReferenceCountedArray<Controllable>&, juce::ReferenceCountedArray<Parameter>& out)
{
    if (auto* master = engine.getMasterChain ())
        forwardWithPrefix ("master.", master->getControllable (), out);
    if (auto* prelisten = engine.getPrelistenChain ())
        forwardWithPrefix ("prelisten.", prelisten->getControllable (), out);

    auto* editLoopIndex = dispatcher.getEditLoopIndexParameter ();
    const auto loops = dispatcher.getLoopControllables (); // a snapshot
    for (int i = 0; i < loops.size (); ++i)
    {
        const juce::String prefix = "loop" + juce::String (i) + ".";
        forwardWithPrefix (prefix, loops.getObjectPointerUnchecked (i), out);

        juce::ReferenceCountedObjectPtr<tvnControllableAPI::ParameterDef> flag (
            tvnControllableLib::ParameterTypeBool::instance->createParameter (prefix + "edit"));
        flag->setTransient (true);
        auto* provider = new EditLoopFlagProvider (editLoopIndex, i, flag.get ());
        tvnControllableAPI::ParameterValue::Ptr computed (
            new tvnControllableLib::DynamicBoolParameterValue (
                flag.get (), tvnControllableAPI::ValueRole::current, provider, true));
        // The computed value goes in before the flag joins the list, so nobody finds the flag
        // there with its plain stored value.
        flag->replaceValue (flag->getValue (), computed.get ());
        out.add (flag.get ());
    }

    // Loop 0 supplies the names below, and getFirst gives null on an empty array.
    if (loops.isEmpty ())
        return;
    for (auto* parameter : loops.getFirst ()->getParameters ())
    {
        auto* forwarded = new tvnControllableLib::DynamicDelegatingParameter (
            "editLoop." + parameter->getName (), parameter->getName (), this);
        // The list takes its counted reference first, so a temporary one taken during the
        // listener's setup cannot delete the parameter.
        out.add (forwarded);
        forwarded->setSelectorListener (new tvnControllableLib::DynamicForwardingChangeListener (
            editLoopIndex, *forwarded, false));
        forwarded->getTarget ();
    }
}

tvnControllableAPI::Controllable* SonivoEngineForwardingStrategy::getEditLoopControllable () const
{
    // Read once, so the value checked is the value used. With four loops, 0 to 3 pass, while -1
    // and 4 give null.
    const int index = dispatcher.getEditLoopIndex ();
    auto& loops = dispatcher.getLoopControllables ();
    return juce::isPositiveAndBelow (index, loops.size ()) ? loops.getObjectPointerUnchecked (index)
                                                           : nullptr;
}

// Ignores which parameter asks. The result is 0 even without an edit loop; only a null out shows
// that.
int SonivoEngineForwardingStrategy::getValue (tvnControllableAPI::ParameterValue*,
                                              Controllable*& out)
{
    out = getEditLoopControllable ();
    return 0;
}

int SonivoEngineForwardingStrategy::setValue (tvnControllableAPI::ParameterValue*, Controllable*)
{
    return -1;
}
