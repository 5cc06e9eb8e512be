/*
 * Captures the prelisten chain's Intonix values at construction and applies them at each perform.
 * performAction writes the file name, then optional pitch and formant, settles whether Intonix may
 * be on, runs the follow-up and finally selects the key. The order matters: the keys with Intonix
 * on are counted before the takeover, and the follow-up comes after the pitch it may replace.
 */
#include "plugin/actions/LoadSampleFromFileAction.h"

#include "engine/core/IntonixPresets.h"
#include "library/database/SonivoSampleLibrary.h"
#include "library/items/SoundbankSample.h"

#include <functional>

namespace
{
// A controllable without the named parameter is skipped silently, so the rest of the edit still
// goes ahead.
void setIfPresent (tvnControllableAPI::Controllable& controllable, const char* name,
                   const std::function<void (tvnControllableAPI::ParameterValue&)>& write)
{
    if (auto* parameter = controllable.findParameter (name))
        write (*parameter->getValue ());
}
} // namespace

LoadSampleFromFileAction::LoadSampleFromFileAction (SonivoEngine* engineToEdit, int index,
                                                    tvnControllableAPI::Parameter* editLoopIndex,
                                                    const juce::String& sampleUrl,
                                                    bool* limitReached, double formant,
                                                    int semitonesToApply,
                                                    AbstractLoopAction* followUp)
    : AbstractLoopAction (engineToEdit, index), editLoopIndexParameter (editLoopIndex),
      url (sampleUrl), semitones (semitonesToApply), formantFactor (formant),
      intonixLimitReached (limitReached), followUpAction (followUp)
{
    // The prelisten settings of the moment the user dropped or loaded the sample, not those
    // of a later redo.
    auto* prelisten = engine != nullptr ? engine->getPrelistenChain () : nullptr;
    // The captured tree then stays empty, and takeOverIntonixState changes nothing.
    if (prelisten == nullptr)
        return;
    for (auto* parameter : prelisten->getControllable ()->getParameters ())
    {
        const auto& name = parameter->getName ();
        if (!name.containsIgnoreCase ("intonix."))
            continue;
        auto* type = parameter->getType ();
        auto* value = parameter->getValue ();
        // The value is stored under its own type because takeOverIntonixState picks the setter
        // from the stored type alone. Parameters of other types are not captured.
        if (type->isFloat ())
            intonixState.setProperty (name, value->getAsDouble (), nullptr);
        else if (type->isInt ())
            intonixState.setProperty (name, value->getAsInt (), nullptr);
        else if (type->isBool ())
            intonixState.setProperty (name, value->getAsBool (), nullptr);
    }
}

LoadSampleFromFileAction::~LoadSampleFromFileAction () = default;

bool LoadSampleFromFileAction::isExcludedSample () const
{
    // Anything that is not a soundbank sample of the library counts as excluded.
    SonivoLibraryItem::Ptr item;
    if (auto* library = engine->getLibrary ())
        item = library->getItemForUrl (url);
    return isIntonixExcludedSample (dynamic_cast<SoundbankSample*> (item.get ()));
}

void LoadSampleFromFileAction::takeOverIntonixState (tvnControllableAPI::Controllable& loop)
{
    for (int i = 0; i < intonixState.getNumProperties (); ++i)
    {
        const auto name = intonixState.getPropertyName (i);
        // The captured name is looked up unchanged in the loop; settings that only the prelisten
        // chain has are passed over.
        auto* parameter = loop.findParameter (name.toString ());
        if (parameter == nullptr)
            continue;
        const auto& value = intonixState.getProperty (name);
        if (value.isBool ())
            parameter->getValue ()->setAsBool ((bool)value);
        else if (value.isInt () || value.isInt64 ())
            parameter->getValue ()->setAsInt ((int)value);
        else if (value.isDouble ())
            parameter->getValue ()->setAsDouble ((double)value);
    }
}

bool LoadSampleFromFileAction::performAction ()
{
    auto* loop = getLoop ();
    auto& controllable = *loop->getControllable ();
    setIfPresent (controllable, "fileName", [&] (auto& v) { v.setFromString (url); });

    // With -13, for example, the whole block is skipped: pitch, formant and "adjusting" keep their
    // values and only the file name has changed so far.
    if (semitones >= -12 && semitones <= 12)
    {
        setIfPresent (controllable, "pitchSemitones.xyMode",
                      [&] (auto& v) { v.setAsInt (semitones); });
        setIfPresent (controllable, "formantFactor.xyMode",
                      [&] (auto& v) { v.setAsDouble (formantFactor); });
        setLoopBool (&controllable, "adjusting", true);
    }

    const bool excluded = isExcludedSample ();
    const int limit = engine->getMaxIntonixInstanceCount ();
    int count = 0;
    // Counts the keys as they stand before this one takes anything over. If the limit were 4 and
    // three other keys were on, a key that is off would see 3 and could still turn Intonix on;
    // with four others on it would see 4 and be refused.
    for (auto* each : engine->getLoops ())
        if (auto* enabled = each->getIntonixEnabledParameter ())
            count += enabled->getValue ()->getAsBool () ? 1 : 0;
    // An excluded sample never reports the limit, since its Intonix goes off regardless of the
    // count.
    const bool limitReached = !excluded && count >= limit;
    if (intonixLimitReached != nullptr)
    {
        *intonixLimitReached = limitReached;
        intonixLimitReached = nullptr;
    }

    if (auto* enabled = loop->getIntonixEnabledParameter ())
    {
        // A key whose Intonix is already on keeps its own settings; the captured ones would
        // overwrite them.
        if (!enabled->getValue ()->getAsBool ())
            takeOverIntonixState (controllable);
        // Read afresh because the takeover may just have switched Intonix on. Only the switch is
        // cleared here; the other settings taken over stay on the key.
        if (enabled->getValue ()->getAsBool () && (excluded || limitReached))
            enabled->getValue ()->setAsBool (false);
    }

    // Calls performAction rather than perform, so the follow-up's own canPerform and snapshot are
    // bypassed and this action's undo covers both edits. Its result is ignored. A
    // ChromaticMapAction here replaces the pitch written above.
    if (followUpAction != nullptr)
        followUpAction->performAction ();
    if (editLoopIndexParameter != nullptr)
        editLoopIndexParameter->getValue ()->setAsInt (loopIndex);
    return true;
}
