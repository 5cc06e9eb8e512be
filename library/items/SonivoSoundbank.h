#pragma once

#include <juce_core/juce_core.h>

class SoundbankFolder;
class SQLiteTransaction;

/** One installed soundbank: its Soundbank row id, the path of its archive, its serial prefix
    (product number), title and genre, whether its archive was present, and the top folder
    item through which the browser reaches its folders and samples.

    The library keeps one object per Soundbank row; the import builds one from the archive's
    "Info.plist" metadata before writing its row. A soundbank is reference counted: always
    create it with new and hold it through Ptr. Its folder and sample items hold counted
    references to it, and it holds its top folder, so whoever lets a soundbank go for good (the
    library's list reload, a failed import) calls releaseRootFolder() to break that cycle; items
    that views still hold then keep the soundbank alive until they go.

    Threads: used on the caller's thread, no lock; every database access opens its own
    transaction.
*/
class SonivoSoundbank : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SonivoSoundbank>;

    /** Long serials are reduced to the product number by this divisor (shared with the
        producer of the archives): serial 90010042 belongs to product 9001. */
    static constexpr int serialDivisor = 10000;

    /** A stored soundbank, from the columns of its row; loads its top folder row. */
    SonivoSoundbank (juce::int64 id, const juce::String& fullPathName, const juce::String& serialPrefix,
                     const juce::String& title, const juce::String& genre);

    /** The row of a top folder (hierarchy level 0) of a soundbank. */
    struct TopFolderRow
    {
        juce::int64 id = 0;
        juce::String name;
    };

    /** A stored soundbank whose top folder row the caller read already (with those of the
        other soundbanks of a list, in one query); null: it has none. */
    SonivoSoundbank (juce::int64 id, const juce::String& fullPathName, const juce::String& serialPrefix,
                     const juce::String& title, const juce::String& genre, const TopFolderRow* topFolder);

    /** A soundbank being imported, from the parsed "Info.plist" (the caller keeps the element).
        Has no id and no top folder yet; may write a SoundbankGenre row (see Algorithms in the
        class comment of the import). */
    SonivoSoundbank (const juce::String& fullPathName, const juce::XmlElement* metadata);

    ~SonivoSoundbank() override;

    virtual juce::String getFullPathName() const { return fullPathName; }
    virtual juce::String getSerialPrefix() const { return serialPrefix; }
    virtual juce::String getTitle() const { return title; }
    virtual const juce::String& getGenre() const { return genre; }
    virtual SoundbankFolder* getRootFolder() const;
    virtual juce::int64 getId() const { return id; }

    /** Stores the path, recomputes `available` and writes the path to the soundbank's row. */
    virtual void setFullPathName (const juce::String& path);

    /** Checks the file system now: something that is not a directory exists at the path. */
    bool fileExists() const;

    /** The folder item for a "/"-separated path below the top folder, creating missing folders
        and their rows on the way. Requires a top folder. */
    SoundbankFolder* getFolderForPath (const juce::String& folderPath, SQLiteTransaction& transaction);

    void setId (juce::int64 newId) noexcept { id = newId; }
    void setRootFolder (SoundbankFolder* folder);

    /** Drops the reference to the top folder (see the class comment). */
    void releaseRootFolder();

    bool available = false;

private:
    void loadRootFolder();
    void readMetadata (const juce::XmlElement* metadata);

    juce::int64 id = 0;
    juce::String fullPathName;
    juce::String serialPrefix;
    juce::String title;
    juce::String genre;
    juce::ReferenceCountedObjectPtr<SoundbankFolder> rootFolder;
};
