/*
 * Stores the engine's state as a userbank and lists the loop slots it held. The state is
 * serialized to XML first; one transaction then writes it to the Userbank row and, through
 * insertSamples(), writes the slot rows derived from the same XML. Each write drops the cached
 * list it made stale, so the next getChildren() reads the tables again.
 */
#include "library/items/Userbank.h"

#include "controllable/toolbox/BoundedXmlReader.h"
#include "controllable/toolbox/XmlStateSerializer.h"
#include "library/items/UserbankFolder.h"
#include "library/items/UserbankSample.h"
#include "library/sqlite/SQLiteSelectBuilder.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

Userbank::Userbank (UserbankFolder* folder, const juce::String& userbankName, juce::int64 rowId)
    : id (rowId), parentFolder (folder)
{
    parent = folder;
    name = userbankName;
}

SonivoLibraryItem::Array& Userbank::getChildren()
{
    // A flag is kept because an empty array is a valid result: a userbank without slots would
    // otherwise be queried at each call.
    if (childrenLoaded)
        return children;

    SQLiteTransaction transaction;
    {
        // The block ends the statement's lifetime before transaction.end() is called.
        SQLiteSelectBuilder select;
        select.columns = "name,loopIndex,sampleUrl";
        select.setFrom ("UserbankSample", "");
        select.where = "userbankId=?";
        select.orderBy = "loopIndex";

        SQLiteStatement statement (transaction, select.build());
        statement.bindInt64 (1, id);
        statement.next();
        auto& row = statement.getResult();
        while (row.moveNext())
            children.add (new UserbankSample (this, row.getText (0), row.getInt (1), row.getText (2)));
    }
    childrenLoaded = true;
    transaction.end();
    return children;
}

void Userbank::dropChildren()
{
    children.clear();
    childrenLoaded = false;
}

juce::String Userbank::makeStateXml (tvnControllableAPI::Controllable* engine)
{
    const tvnControllableToolbox::XmlStateSerializer::Ptr serializer (new tvnControllableToolbox::XmlStateSerializer());
    serializer->addControllable (engine, "engine");
    return serializer->saveToString();
}

// Adds rows without removing old ones, and stores getId() in each, so the userbank must already
// have its row id. XML that yields no root element adds no rows.
void Userbank::insertSamples (const juce::String& stateXml, SQLiteTransaction& transaction)
{
    SQLiteStatement insert (transaction, "INSERT INTO UserbankSample VALUES (NULL,?,?,?,?)");
    const auto root = tvnControllableToolbox::BoundedXmlReader::parse (stateXml, "The userbank state").element;
    if (root == nullptr)
        return;

    // The index moves on only when its element is found, so the fileName elements are matched in
    // one forward pass and must come in ascending loop order.
    int loopIndex = 0;
    for (auto* owner : root->getChildIterator())
    {
        if (owner->getStringAttribute ("prefix") != "engine")
            continue;

        for (auto* element : owner->getChildIterator())
        {
            if (element->getStringAttribute ("name") != "loop" + juce::String (loopIndex) + ".fileName")
                continue;

            const auto sampleUrl = element->getStringAttribute ("value");
            if (sampleUrl.isNotEmpty())
            {
                insert.reset();
                insert.bindText (1, UserbankSample::makeSlotName (loopIndex, sampleUrl));
                insert.bindInt64 (2, getId());
                insert.bindInt (3, loopIndex);
                insert.bindText (4, sampleUrl);
                insert.insert();
            }
            // An empty slot is counted too. With samples in loops 0 and 2 and an empty value for
            // loop 1, the rows get the indices 0 and 2.
            ++loopIndex;
        }
    }
}

void Userbank::create (UserbankFolder& folder, const juce::String& userbankName, tvnControllableAPI::Controllable* engine)
{
    const auto stateXml = makeStateXml (engine);
    // A temporary item with id 0, placed under the folder so that getUrl() can give the URL to
    // store. It is not added to the folder's list, which makes its own item from the row.
    const Ptr userbank (new Userbank (&folder, userbankName, 0));

    SQLiteTransaction transaction;
    {
        SQLiteStatement insert (transaction, "INSERT INTO Userbank VALUES (NULL,?,?,?,?,?);");
        insert.bindText (1, userbank->getName());
        insert.bindText (2, userbank->getUrl());
        insert.bindInt64 (3, folder.getId());
        insert.bindInt64 (4, juce::Time::currentTimeMillis());
        insert.bindText (5, stateXml);
        // The new row id has to be set here, before insertSamples() writes it as userbankId.
        userbank->id = insert.insert();
    }
    userbank->insertSamples (stateXml, transaction);
    folder.dropChildren();
    transaction.end();
}

void Userbank::updateStateXml (tvnControllableAPI::Controllable* engine)
{
    const auto stateXml = makeStateXml (engine);

    SQLiteTransaction transaction;
    {
        SQLiteStatement update (transaction, "UPDATE Userbank SET stateXml=? WHERE id=?;");
        update.bindText (1, stateXml);
        update.bindInt64 (2, id);
        update.execute();
    }
    {
        // The old slots must go first: insertSamples() only adds, so loops that were saved before
        // would be listed twice.
        SQLiteStatement remove (transaction, "DELETE FROM UserbankSample WHERE userbankId=?;");
        remove.bindInt64 (1, id);
        remove.execute();
    }
    insertSamples (stateXml, transaction);
    dropChildren();
    transaction.end();
}

void Userbank::remove()
{
    SQLiteTransaction transaction;
    for (const auto* sql : { "DELETE FROM UserbankSample WHERE userbankId=?;", "DELETE FROM Userbank WHERE id=?;" })
    {
        SQLiteStatement remove (transaction, sql);
        remove.bindInt64 (1, id);
        remove.execute();
    }
    // The folder's list may hold the last reference to this item, so no member is used after this
    // call; the transaction is a local.
    if (parentFolder != nullptr)
        parentFolder->dropChildren();
    transaction.end();
}
