#include "plugin/actions/LoadUserbankAction.h"

#include "controllable/toolbox/BoundedXmlReader.h"
#include "controllable/toolbox/CategoryLogger.h"
#include "controllable/toolbox/XmlStateSerializer.h"
#include "engine/core/LoopCombinationsAfterRestore.h"
#include "plugin/actions/WarningMessageBox.h"

#include <cmath>
#include <set>

juce::XmlElement saveEngineState (SonivoEngine& engine)
{
    return tvnControllableToolbox::saveControllableToXml (engine.getControllable ());
}

void adoptRestoredLoopFlags (SonivoEngine& engine)
{
    if (auto* mixer = engine.getLoopMixer ())
        mixer->adoptAllLoopFlags ();
}

namespace
{
/** Takes the saved entries (groups of "p" entries) that drop says to leave out of a state. */
template <typename Predicate>
void removeSavedEntries (juce::XmlElement& state, Predicate drop)
{
    for (auto* group : state.getChildIterator ())
    {
        for (auto* entry = group->getFirstChildElement (); entry != nullptr;)
        {
            auto* next = entry->getNextElement ();
            if (drop (entry->getStringAttribute ("name"), *entry))
                group->removeChildElement (entry, true);
            entry = next;
        }
    }
}

/** Gives every loop that a restored state describes neutral pitch and formant slices when
    the state has none for it. Each slice keeps its place; only the values go back to the
    defaults. */
void neutraliseSlicesMissingFrom (SonivoEngine& engine, const juce::XmlElement& state)
{
    // The names within the engine (a group's prefix, "engine" in files, is not part of them).
    std::set<juce::String> names;
    for (auto* group : state.getChildIterator ())
        for (auto* entry : group->getChildIterator ())
            names.insert (entry->getStringAttribute ("name"));
    const auto& loops = engine.getLoops ();
    for (int i = 0; i < loops.size (); ++i)
    {
        const auto loopPrefix = "loop" + juce::String (i) + ".";
        const auto described = names.lower_bound (loopPrefix);
        if (described == names.end () || !described->startsWith (loopPrefix))
            continue;
        auto* loop = loops.getObjectPointerUnchecked (i)->getControllable ();
        bool changed = false;
        for (const char* target : {"pitchSemitones.slices", "formantFactor.slices"})
        {
            auto* slices = loop->findParameter (target);
            if (names.count (loopPrefix + target) > 0 || slices == nullptr)
                continue;
            const double neutral = slices->getDefaultValue ()->getAsDouble ();
            for (auto* value : slices->getValueList ()->getItems ())
                if (value->getAsDouble () != neutral)
                {
                    value->assign (*slices->getDefaultValue ());
                    changed = true;
                }
            slices->getValue ()->assign (*slices->getDefaultValue ());
            slices->notifyListeners (false);
        }
        // The rendering of the loop's sample followed the slices it had.
        if (changed)
            if (auto* adjusting = loop->findParameter ("adjusting"))
                adjusting->getValue ()->setAsBool (true);
    }
}
} // namespace

void logUserbankRefusal (const juce::String& reason)
{
    static const CategoryLogger logger ("Userbank");
    logger.log (CategoryLogger::warn, reason);
}

void forgetUnsetTempos (juce::XmlElement& state)
{
    removeSavedEntries (state,
                        [] (const juce::String& name, const juce::XmlElement& entry)
                        {
                            // Only a number counts as "no tempo": a NaN or an infinity goes on
                            // to the value, which refuses it and has it logged.
                            const double tempo = entry.getDoubleAttribute ("value");
                            return (name == "master.masterBpm" || name == "master.outputBpm") &&
                                   std::isfinite (tempo) && tempo <= 0.0;
                        });
}

void keepMasterStretchMode (juce::XmlElement& state)
{
    removeSavedEntries (state, [] (const juce::String& name, const juce::XmlElement&)
                        { return name == "master.durmixProcMode"; });
}

void leaveOutUnrestoredEntries (juce::XmlElement& state)
{
    forgetUnsetTempos (state);
    keepMasterStretchMode (state);
}

int loadSavedEngineState (SonivoEngine& engine, const juce::XmlElement& state)
{
    tvnControllableToolbox::XmlStateSerializer::Ptr serializer (
        new tvnControllableToolbox::XmlStateSerializer ());
    serializer->addControllable (engine.getControllable (), "engine");
    const LoopCombinationsAfterRestore combinations (engine);
    const int result = serializer->loadFromXml (state);
    neutraliseSlicesMissingFrom (engine, state);
    return result;
}

int restoreEngineState (SonivoEngine& engine, const juce::XmlElement& state)
{
    const int result = [&]
    {
        const LoopCombinationsAfterRestore combinations (engine);
        return tvnControllableToolbox::restoreControllableFromXml (engine.getControllable (),
                                                                   state);
    }();
    adoptRestoredLoopFlags (engine);
    return result;
}

LoadUserbankAction::LoadUserbankAction (SonivoEngine* engineToLoad, const juce::File& userbankFile)
    : engine (engineToLoad), file (userbankFile)
{
}

bool LoadUserbankAction::perform ()
{
    capturedState = saveEngineState (*engine);

    // An unreadable or unparsable file leaves every value as it was (status 1); why it was
    // refused is logged with the file's name.
    auto read = tvnControllableToolbox::BoundedXmlReader::parseFile (file);
    int result = 1;
    if (read.wasOk ())
    {
        leaveOutUnrestoredEntries (*read.element);
        result = loadSavedEngineState (*engine, *read.element);
    }
    else
    {
        logUserbankRefusal (read.error);
    }
    if (result == 0)
        adoptRestoredLoopFlags (*engine);
    else
        WarningMessageBox::show ("Failed to restore state",
                                 "The file was not in the expected format");
    return true;
}

bool LoadUserbankAction::undo ()
{
    return restoreEngineState (*engine, capturedState) == 0;
}
