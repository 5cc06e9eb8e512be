#pragma once

#include "library/items/SonivoLibraryItem.h"

class SQLiteResult;
class SoundbankFolder;

/** One sample of a soundbank in the library tree, with the metadata the browser, the engine
    and the filters read: instrument, tempo, key and the type flags.

    Made from a row of the standard sample query (standardColumns over Sample s joined with
    Instrument i), whose URL it keeps as stored; or empty, under a folder, for the import to
    fill, in which case its URL follows the tree (scheme, title, folder names, file name).

    Threads: as SonivoLibraryItem; the alias text is built on first use.
*/
class SoundbankSample : public SonivoLibraryItem
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SoundbankSample>;

    /** The select list of the standard sample query, in the column order the row constructor
        reads. */
    static const juce::String standardColumns;

    /** From a row of the standard sample query; owner and parentItem may be null. */
    SoundbankSample (const juce::String& sampleName, const SQLiteResult& row, SonivoSoundbank* owner,
                     SonivoLibraryItem* parentItem);

    /** Empty, to be filled by the import. */
    SoundbankSample (const juce::String& sampleName, SonivoSoundbank* owner, SoundbankFolder* parentFolder);

    juce::String getName() const override { return name; }
    void setName (const juce::String& newName) override;
    int getItemType() const override { return soundbankSampleType; }
    bool isSample() const override { return true; }
    bool containsSamples() const override { return false; }
    Array& getChildren() override;
    juce::int64 getId() const override { return id; }
    juce::String getDescription() const override { return getName(); }

    virtual juce::int64 getSoundbankId() const { return soundbankId; }

    /** "120 BPM Drums KEY Am": tempo (not for single hits or below 30 BPM), the instrument's
        short name, and the key when there is one. */
    juce::String getAliasName();

    juce::int64 id = 0;
    juce::int64 soundbankId = 0;
    juce::String instrAbbr;
    juce::String family;
    juce::String instrumentName;
    juce::String shortName;
    int bpm = 0;
    juce::String key;
    bool isSingle = false;
    bool isConstructionKit = false;

private:
    juce::String aliasName;
};
