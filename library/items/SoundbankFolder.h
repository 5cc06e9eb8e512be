#pragma once

#include "library/items/SonivoLibraryItem.h"

class SQLiteTransaction;
class SoundbankSample;

/** One folder of a soundbank in the library tree: the soundbank's top folder (named after its
    title) or a folder below it.

    Its children (subfolders first, in the order of the database's grouping, then samples by
    name) are read from the database the first time they are asked for and kept; a folder that
    found none asks again next time. During an import, getOrCreateSubfolder() builds the
    folder chain of the new soundbank and insertRow() writes each folder's row.

    A child folder computes its URL when it is made, while its parent is certainly alive, so a
    folder a view keeps after its parent went still answers its URL.

    Threads: no lock; loading runs on the thread that asks, with transactions of its own, or on
    another thread (createChildLoad), which reads only the folder's id, name and soundbank.
*/
class SoundbankFolder : public SonivoLibraryItem
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SoundbankFolder>;

    /** A soundbank's top folder: id from its row, or 0 while it is being imported. */
    SoundbankFolder (const juce::String& folderName, juce::int64 rowId, SonivoSoundbank* owner);

    /** A folder below parentFolder: loaded from a row, or new (id 0 until insertRow).
        directSamples: how many samples it holds itself, when its parent's count told it. */
    SoundbankFolder (SoundbankFolder& parentFolder, const juce::String& folderName, juce::int64 rowId,
                     bool holdsSamples, int directSamples = -1);

    juce::String getName() const override { return name; }
    void setName (const juce::String& newName) override { name = newName; }
    int getItemType() const override { return soundbankFolderType; }
    bool isSample() const override { return false; }
    bool containsSamples() const override { return hasSamples; }
    Array& getChildren() override;
    juce::int64 getId() const override { return id; }
    juce::String getDescription() const override { return getName(); }
    std::unique_ptr<ChildLoad> createChildLoad() override;
    bool hasLoadedChildren() const override { return ! children.isEmpty(); }

    /** The child folder of that name (ignoring case) among the children held now, or a new one
        whose row is written in the transaction. The folder is held by this one's children. */
    SoundbankFolder* getOrCreateSubfolder (const juce::String& folderName, SQLiteTransaction& transaction);

    /** Writes the folder's SoundbankFolder row and sets its id (-1 when the insertion failed).
        Returns the error texts of the transaction's connection, empty on success. */
    juce::String insertRow (SQLiteTransaction& transaction);

    SoundbankFolder* getParentFolder() const noexcept { return parentFolder; }

private:
    class Load;

    void loadSubfolders (Array& out);
    void loadSamples (Array& out);

    bool hasSamples = false;
    int sampleCount = -1; // the samples it holds itself, as its parent counted them; -1 unknown
    Array children;
    juce::int64 id = 0;
    SoundbankFolder* parentFolder = nullptr;
};

/** Appends every sample item at or below item, depth first (a folder's subfolders' samples
    before its own samples); loads children where needed. */
void collectSamples (juce::ReferenceCountedArray<SoundbankSample>& out, SonivoLibraryItem* item);
