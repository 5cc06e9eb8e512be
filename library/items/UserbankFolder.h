#pragma once

#include "library/items/SonivoLibraryItem.h"

/** A folder of the userbank tree: the library's folder "USERBANKS" (id 0, no row, no parent
    folder) or a folder the user made, with its row in UserbankFolder.

    Its children, read on the first getChildren(), are its subfolders and then its userbanks,
    each group ordered by name. The write operations (create a subfolder, rename, remove)
    drop the children of the folder that lists the changed one, so it reads them again next
    time; items handed out before stay alive with their old data while views hold them.

    Renaming a folder also rewrites the stored URLs of the folder, its subfolders and the
    userbanks below it, so that URLs saved earlier still name the rows they were saved for.

    Lifecycle: "USERBANKS" lives as long as the library; other folders die when dropped and
    released. Threads: as SonivoLibraryItem; every operation runs in a transaction of its own.
*/
class UserbankFolder : public SonivoLibraryItem
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<UserbankFolder>;

    /** The refusal of an empty name, for creation and renaming. */
    static const char* const emptyNameError;
    /** The refusal to rename the folder "USERBANKS", which has no row. */
    static const char* const topFolderError;

    /** The top folder "USERBANKS", made by the library. */
    UserbankFolder();

    /** A folder below parentFolder, listed from its row (or new, with id 0). */
    UserbankFolder (UserbankFolder* parentFolder, const juce::String& folderName, juce::int64 rowId);

    juce::String getName() const override { return name; }
    void setName (const juce::String& newName) override { name = newName; }
    int getItemType() const override { return userbankFolderType; }
    bool isSample() const override { return false; }
    bool containsSamples() const override { return false; }
    Array& getChildren() override;
    juce::int64 getId() const override { return id; }
    juce::String getDescription() const override { return getName(); }
    juce::String getUrlScheme() const override { return "userfolder:"; }

    /** Creates a subfolder; returns the error text, empty on success. */
    juce::String create (const juce::String& folderName);

    /** Renames the folder and moves the stored URLs below it; returns the error text. */
    juce::String rename (const juce::String& newName);

    /** Deletes the folder's own row (the browser offers it only for empty folders); the
        folder "USERBANKS" is left alone. Returns the empty text. */
    juce::String remove();

    /** Releases the children; the next getChildren() reads them again. */
    void dropChildren();

    UserbankFolder* getParentFolder() const noexcept { return parentFolder; }

private:
    Array children;
    juce::int64 id = 0;
    UserbankFolder* parentFolder = nullptr;
    bool childrenLoaded = false;
};
