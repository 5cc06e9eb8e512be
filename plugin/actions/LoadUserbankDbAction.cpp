/*
 * Reads a userbank's state XML from the database by its URL and restores it into the engine. The
 * database work is finished before the first engine value changes. Text that cannot be parsed ends
 * the load before the restore, whereas a restore that reports an error still goes on to the loop
 * flags and the "adjusting" marks. undo writes back what perform captured, so perform has to run
 * first.
 */
#include "plugin/actions/LoadUserbankDbAction.h"

#include "controllable/toolbox/BoundedXmlReader.h"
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
        // The inner block destroys the statement before the transaction is ended below. The URL is
        // bound, not joined into the SQL, so a quote character in it cannot change the query.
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
    // Taken ahead of the early returns, because perform reports success on those paths too and
    // undo then relies on this snapshot.
    capturedState = saveEngineState (*engine);

    const auto stateXml = readStoredState (url);
    if (!stateXml.has_value ())
        return true;

    auto read = tvnControllableToolbox::BoundedXmlReader::parse (*stateXml,
                                                                 "The userbank " + url.quoted ());
    auto root = std::move (read.element);
    if (root == nullptr)
    {
        logUserbankRefusal (read.error);
        WarningMessageBox::show ("Failed to load Userbank",
                                 "There was an error trying to load the userbank.");
        return true;
    }

    leaveOutUnrestoredEntries (*root);
    if (loadSavedEngineState (*engine, *root) != 0)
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
