/*
 * Holds the data of one soundbank sample and builds its display text. The row constructor takes
 * its fields by column position, so it is tied to the order of standardColumns. The alias text is
 * made on the first request and kept until setName() clears it.
 */
#include "library/items/SoundbankSample.h"

#include "library/items/SonivoSoundbank.h"
#include "library/items/SoundbankFolder.h"
#include "library/sqlite/SQLiteResult.h"

// Positions count from 0: s.name is 0, s.key 7, s.bpm 8 and s.soundbankId 11. A column put in the
// middle shifts every later index in the row constructor.
const juce::String SoundbankSample::standardColumns =
    "DISTINCT s.name, s.id, s.url, s.instrAbbr, i.family, i.name, i.shortName, s.key, s.bpm, s.folderType, "
    "s.sampleType, s.soundbankId";

SoundbankSample::SoundbankSample (const juce::String& sampleName, const SQLiteResult& row, SonivoSoundbank* owner,
                                  SonivoLibraryItem* parentItem)
    : id (row.getInt (1)),
      soundbankId (row.getInt64 (11)),
      instrAbbr (row.getText (3)),
      family (row.getText (4)),
      instrumentName (row.getText (5)),
      shortName (row.getText (6)),
      bpm (row.getInt (8)),
      key (row.getText (7)),
      isSingle (row.getInt (10) == 3),
      isConstructionKit (row.getInt (9) == 1)
{
    name = sampleName;
    url = row.getText (2);
    soundbank = owner;
    parent = parentItem;
}

SoundbankSample::SoundbankSample (const juce::String& sampleName, SonivoSoundbank* owner, SoundbankFolder* parentFolder)
{
    name = sampleName;
    soundbank = owner;
    parent = parentFolder;
}

void SoundbankSample::setName (const juce::String& newName)
{
    name = newName;
    aliasName = {};
}

SonivoLibraryItem::Array& SoundbankSample::getChildren()
{
    static Array noChildren;
    return noChildren;
}

juce::String SoundbankSample::getAliasName()
{
    if (aliasName.isNotEmpty())
        return aliasName;

    // A tempo of 29 gives the short name alone, 30 gives "30 BPM " and the short name.
    if (isSingle || bpm < 30)
        aliasName = shortName;
    else
        aliasName = juce::String (bpm) + " BPM " + shortName;

    // The placeholder is compared without its outer blanks, so " (N/A) " adds no key either.
    if (key.isNotEmpty() && key.trim() != "(N/A)")
        aliasName << " KEY " << key;

    return aliasName;
}
