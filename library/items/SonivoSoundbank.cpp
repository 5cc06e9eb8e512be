/*
 * Builds a soundbank from its database row or, during an import, from the archive's metadata, and
 * creates the folder chain for its samples. Objects built from a row try to get their top folder
 * in the constructor; an imported one needs setRootFolder() before getFolderForPath() can work.
 * Soundbank and top folder hold counted references to each other, which is why the constructors
 * guard the count and releaseRootFolder() exists.
 */
#include "library/items/SonivoSoundbank.h"

#include "library/items/LeadingInteger.h"
#include "library/items/SoundbankFolder.h"
#include "library/schema/DbTableGenre.h"
#include "library/schema/SoundbankCatalogue.h"
#include "library/sqlite/SQLiteSelectBuilder.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

namespace
{
bool isPresentFile (const juce::String& path)
{
    if (path.isEmpty())
        return false;

    const juce::File file (path);
    return file.exists() && ! file.isDirectory();
}

// The key/string pairs of the first "dict" child; keys compared ignoring case, a later pair
// replacing an earlier one.
juce::StringPairArray readDictionary (const juce::XmlElement* metadata)
{
    juce::StringPairArray pairs (true);
    if (metadata == nullptr)
        return pairs;

    const juce::XmlElement* dict = nullptr;
    for (auto* child : metadata->getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase ("dict"))
        {
            dict = child;
            break;
        }
    }

    if (dict == nullptr)
        return pairs;

    // Children pair up by position: of five, (0,1) and (2,3) are read and the last is ignored. A
    // value that is not a "string" loses only its own pair, since the step stays two.
    const auto numChildren = dict->getNumChildElements();
    for (int i = 0; i + 1 < numChildren; i += 2)
    {
        const auto* keyElement = dict->getChildElement (i);
        const auto* valueElement = dict->getChildElement (i + 1);
        if (keyElement->getTagName() == "key" && valueElement->getTagName() == "string")
            pairs.set (keyElement->getAllSubText(), valueElement->getAllSubText());
    }

    return pairs;
}
} // namespace

SonivoSoundbank::SonivoSoundbank (juce::int64 rowId, const juce::String& path, const juce::String& serial,
                                  const juce::String& soundbankTitle, const juce::String& soundbankGenre)
    : id (rowId), fullPathName (path), serialPrefix (serial), title (soundbankTitle), genre (soundbankGenre)
{
    available = isPresentFile (fullPathName);

    // The top folder takes a reference to this object: keep one ourselves while it does, so
    // that the count never returns to zero inside the constructor.
    incReferenceCount();
    loadRootFolder();
    // Leaves the count at the top folder's one reference, or at zero when no row was found,
    // without deleting; the creator's Ptr takes over from there.
    decReferenceCountWithoutDeleting();
}

SonivoSoundbank::SonivoSoundbank (juce::int64 rowId, const juce::String& path, const juce::String& serial,
                                  const juce::String& soundbankTitle, const juce::String& soundbankGenre,
                                  const TopFolderRow* topFolder)
    : id (rowId), fullPathName (path), serialPrefix (serial), title (soundbankTitle), genre (soundbankGenre)
{
    available = isPresentFile (fullPathName);
    if (topFolder != nullptr)
    {
        incReferenceCount(); // as above
        rootFolder = new SoundbankFolder (topFolder->name, topFolder->id, this);
        decReferenceCountWithoutDeleting();
    }
}

SonivoSoundbank::SonivoSoundbank (const juce::String& path, const juce::XmlElement* metadata) : fullPathName (path)
{
    readMetadata (metadata);
}

SonivoSoundbank::~SonivoSoundbank() = default;

SoundbankFolder* SonivoSoundbank::getRootFolder() const
{
    return rootFolder.get();
}

void SonivoSoundbank::setRootFolder (SoundbankFolder* folder)
{
    rootFolder = folder;
}

void SonivoSoundbank::releaseRootFolder()
{
    // The folder may die here and drop its reference to this soundbank, so the caller must still
    // hold a Ptr during the call.
    rootFolder = nullptr;
}

bool SonivoSoundbank::fileExists() const
{
    return isPresentFile (fullPathName);
}

void SonivoSoundbank::loadRootFolder()
{
    // Without a level 0 row rootFolder stays null. The inner block destroys the statement before
    // the transaction ends.
    SQLiteTransaction transaction;
    {
        SQLiteSelectBuilder select;
        select.columns = "id,name";
        select.setFrom ("SoundbankFolder", {});
        // The id is bound: every soundbank of a list runs the one statement prepared for the first.
        select.where = "soundbankId=? AND hierarchyLevel=0";

        SQLiteStatement statement (transaction, select.build());
        statement.bindInt64 (1, id);
        statement.next();
        if (statement.hasRow())
        {
            auto& row = statement.getResult();
            rootFolder = new SoundbankFolder (row.getText (1), row.getInt64 (0), this);
        }
    }
    transaction.end();
}

void SonivoSoundbank::readMetadata (const juce::XmlElement* metadata)
{
    const auto pairs = readDictionary (metadata);

    const auto serial = pairs.getValue ("serial", "0");
    // Serial "90010042" becomes 90010042 / 10000 = "9001", while a four-character "9001" is kept
    // as it is. Five or more characters without leading digits give "0", the same as a missing
    // serial.
    serialPrefix = serial.length() >= 5 ? juce::String (readLeadingInteger (serial) / serialDivisor) : serial;
    title = pairs.getValue ("title", {});
    available = isPresentFile (fullPathName);
    genre = SoundbankCatalogue().getValue (serialPrefix, {});

    // A genre the catalogue lacks is taken from the metadata and stored under the prefix.
    // "Various" replaces a missing key, but a key with empty text leaves the genre empty and
    // writes nothing. Prefix "0" is skipped because soundbanks without a serial share it.
    if (genre.isEmpty() && serialPrefix != "0")
    {
        genre = pairs.getValue ("genre", "Various");
        if (genre.isNotEmpty())
        {
            juce::StringPairArray genres;
            genres.set (serialPrefix, genre);

            SQLiteTransaction transaction;
            DbTableGenre::writeGenres (transaction, genres);
            transaction.end();
        }
    }
}

void SonivoSoundbank::setFullPathName (const juce::String& path)
{
    fullPathName = path;
    available = isPresentFile (fullPathName);

    // The row is found by id, so the id must be set before this call.
    SQLiteTransaction transaction;
    {
        SQLiteStatement update (transaction, "UPDATE Soundbank SET fullPathName=? WHERE id=?;");
        update.bindText (1, fullPathName);
        update.bindInt64 (2, id);
        update.execute();
    }
    transaction.end();
}

SoundbankFolder* SonivoSoundbank::getFolderForPath (const juce::String& folderPath, SQLiteTransaction& transaction)
{
    jassert (rootFolder != nullptr);
    if (rootFolder == nullptr)
        return nullptr;

    if (! folderPath.containsChar ('/'))
        return rootFolder->getOrCreateSubfolder (folderPath, transaction);

    // "Drums/Kicks/Deep" recurses to "Drums", which is looked up in the top folder; "Kicks" and
    // "Deep" follow as the calls return. Each parent thus has its row, and its id, before a
    // child's row refers to it.
    auto* parentFolder = getFolderForPath (folderPath.upToLastOccurrenceOf ("/", false, false), transaction);
    if (parentFolder == nullptr)
        return nullptr;

    return parentFolder->getOrCreateSubfolder (folderPath.fromLastOccurrenceOf ("/", false, false), transaction);
}
