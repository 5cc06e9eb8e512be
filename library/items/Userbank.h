#pragma once

#include "library/items/SonivoLibraryItem.h"

#include "controllable/api/Controllable.h"

class SQLiteTransaction;
class UserbankFolder;

/** A userbank: a set of loops the user saved, stored as one Userbank row holding the engine's
    complete state XML and one UserbankSample row per loop slot that held a sample. Its
    children, read on the first getChildren(), are those slots in loop order.

    The row's url column holds the item's URL ("userbank:USERBANKS/Folder/Name"), by which the
    plug-in loads the state; an update keeps name, URL and modification time.

    Lifecycle: created by its folder when it lists its children, or briefly by create(); dies
    when dropped and released. Threads: as SonivoLibraryItem; the write operations run on the
    message thread, each in a transaction of its own.
*/
class Userbank : public SonivoLibraryItem
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Userbank>;

    Userbank (UserbankFolder* folder, const juce::String& userbankName, juce::int64 rowId);

    juce::String getName() const override { return name; }
    void setName (const juce::String& newName) override { name = newName; }
    int getItemType() const override { return userbankType; }
    bool isSample() const override { return false; }
    bool containsSamples() const override { return true; }
    Array& getChildren() override;
    juce::int64 getId() const override { return id; }
    juce::String getDescription() const override { return getName(); }
    juce::String getUrlScheme() const override { return "userbank:"; }

    /** Saves the engine's state as a new userbank in folder; the folder lists it at its next
        getChildren(). */
    static void create (UserbankFolder& folder, const juce::String& userbankName, tvnControllableAPI::Controllable* engine);

    /** Replaces the stored state and slot rows with the engine's current state. */
    void updateStateXml (tvnControllableAPI::Controllable* engine);

    /** Deletes the slot rows, then the userbank's row. */
    void remove();

    /** Writes one slot row per loop whose "loopN.fileName" in the state XML is not empty. */
    void insertSamples (const juce::String& stateXml, SQLiteTransaction& transaction);

    /** The engine's state as the document the plug-in state uses, under the prefix "engine". */
    static juce::String makeStateXml (tvnControllableAPI::Controllable* engine);

    void dropChildren();
    UserbankFolder* getParentFolder() const noexcept { return parentFolder; }

private:
    Array children;
    bool childrenLoaded = false;
    juce::int64 id = 0;
    UserbankFolder* parentFolder = nullptr;
};
