#include "library/schema/LibraryDatabaseFile.h"

#include "library/sqlite/SQLiteDatabase.h"

namespace LibraryDatabaseFile
{
juce::File getLocation()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("SonivoPlayer")
        .getChildFile ("SonivoV3Library.db");
}

juce::File locate()
{
    const auto file = getLocation();

    // A folder that cannot be created shows up as the open failure of the first transaction.
    if (! file.getParentDirectory().isDirectory())
        file.getParentDirectory().createDirectory();

    SQLiteDatabase::setDefaultPath (file.getFullPathName());
    return file;
}
} // namespace LibraryDatabaseFile
