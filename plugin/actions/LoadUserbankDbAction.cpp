#include "plugin/actions/LoadUserbankDbAction.h"

#include "controllable/toolbox/XmlNestingCheck.h"
#include "controllable/toolbox/XmlStateSerializer.h"
#include "engine/core/LoopCombinationsAfterRestore.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "plugin/actions/LoadUserbankAction.h"
#include "plugin/actions/WarningMessageBox.h"

#include <optional>

namespace
{
/** The stored state XML of the userbank with this URL, or nothing when there is no row. */
std::optional<juce::String> readStoredState (const juce::String& url)
{
    std::optional<juce::String> stateXml;
    SQLiteTransaction transaction;
    {
        SQLiteStatement query (transaction, "SELECT stateXml FROM Userbank WHERE url=?;");
        query.bindText (1, url);
        query.next ();
        if (query.hasRow ())
            stateXml = query.getResult ().getText (0);
    }
    transaction.end ();
    return stateXml;
}
} // namespace

LoadUserbankDbAction::LoadUserbankDbAction (SonivoEngine* engineToLoad,
                                            const juce::String& userbankUrl)
    : engine (engineToLoad), url (userbankUrl)
{
}

bool LoadUserbankDbAction::perform ()
{
    capturedState = saveEngineState (*engine);

    const auto stateXml = readStoredState (url);
    if (!stateXml.has_value ())
        return true;

    // The stored text is checked before it is parsed, as every loaded state is: a text nested
    // too deeply would overflow the parser's stack.
    std::unique_ptr<juce::XmlElement> root;
    if (tvnControllableToolbox::isXmlNestingWithin (*stateXml))
        root = juce::parseXML (*stateXml);
    if (root == nullptr)
    {
        WarningMessageBox::show ("Failed to load Userbank",
                                 "There was an error trying to load the userbank.");
        return true;
    }

    leaveOutUnrestoredEntries (*root);
    tvnControllableToolbox::XmlStateSerializer::Ptr serializer (
        new tvnControllableToolbox::XmlStateSerializer ());
    serializer->addControllable (engine->getControllable (), "engine");
    int result = 0;
    {
        const LoopCombinationsAfterRestore combinations (*engine);
        result = serializer->loadFromXml (*root);
        neutraliseSlicesMissingFrom (*engine, *root);
    }
    if (result != 0)
        WarningMessageBox::show ("Failed to load Userbank",
                                 "There was an error trying to load the userbank.");
    adoptRestoredLoopFlags (*engine);
    for (auto* loop : engine->getLoops ())
        if (auto* adjusting = loop->getControllable ()->findParameter ("adjusting"))
            adjusting->getValue ()->setAsBool (true);
    return true;
}

bool LoadUserbankDbAction::undo ()
{
    return restoreEngineState (*engine, capturedState) == 0;
}
