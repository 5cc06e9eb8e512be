#pragma once

#include "library/database/SonivoLibraryDatabase.h"
#include "tests/library/TestSoundbanks.h"

#include <gtest/gtest.h>

#include <memory>

namespace sonivo::test
{
/** A library object on a fresh library file in the test HOME's Documents folder, built with
    the schema update run in place (no window), and a folder for archives. bankB() is a second
    soundbank, "Rock Drums", with bass and drum loops and one bass one-shot. */
class LibraryObjectFixture : public ::testing::Test, private juce::ChangeListener
{
protected:
    LibraryObjectFixture();
    ~LibraryObjectFixture() override;

    static juce::File libraryFile();
    static ArchiveTree bankB (const juce::String& title = "Rock Drums");

    /** Writes the tree to the archive folder and imports it through importingLibrary();
        returns the soundbank id (0 and a failure on an error). */
    juce::int64 import (const ArchiveTree& tree, const juce::String& fileName);

    /** The library that import() fills: the fixture's own, unless a fixture handed it on. */
    virtual SonivoLibraryDatabase& importingLibrary() { return *library; }

    /** A library on the same file; the fixture counts its change callbacks. */
    std::unique_ptr<SonivoLibraryDatabase> makeLibrary();

    /** Runs SQL on the library file outside the code under test. */
    void exec (const juce::String& sql) const;
    juce::StringArray column (const juce::String& sql) const;
    juce::int64 scalar (const juce::String& sql) const;

    /** Pumps the message loop until the library's change messages are delivered; returns how
        many callbacks arrived. */
    int countChangeCallbacks();

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    int changeCallbacks = 0;
    TempFolder files;
    std::unique_ptr<SonivoLibraryDatabase> library;
};
} // namespace sonivo::test
