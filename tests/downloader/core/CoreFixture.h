#pragma once

#include "downloader/core/App.h"
#include "tests/library/ArchiveWriter.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <mutex>

namespace kestrova::test
{
/** A juce::Logger that keeps every line while it is the current logger. Any thread. */
class CapturingLogger : public juce::Logger
{
public:
    CapturingLogger();
    ~CapturingLogger() override;

    void logMessage (const juce::String& message) override;
    juce::StringArray getLines() const;
    int count (const juce::String& line) const;

private:
    juce::Logger* previous = nullptr;
    mutable std::mutex lock;
    juce::StringArray lines;
};

/** Each test gets a fresh HOME (so a fresh application-data folder, settings, log and library
    file), restored afterwards. */
class FreshHome : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    juce::File appDataFolder() const;
    juce::File logFile() const;
    juce::File databaseFile() const;
    juce::String readLog() const;
    /** The log's lines without their time prefix. */
    juce::StringArray logMessages() const;

    juce::File home;

private:
    juce::String previousHome;
};

/** The window side of a test: records what the application asks of it, in order ("open",
    "database not writable", "welcome", the title and text of a library that cannot be used,
    "closed" when the application lets it go). */
struct InterfaceDouble : UserInterface
{
    explicit InterfaceDouble (juce::StringArray& c) : calls (c) {}
    ~InterfaceDouble() override { calls.add ("closed"); }

    void open() override { calls.add ("open"); }
    void showDatabaseNotWritableError() override { calls.add ("database not writable"); }
    void showWelcome() override { calls.add ("welcome"); }
    void showLibraryUnavailable (const juce::String& title, const juce::String& text) override
    {
        calls.add (title);
        calls.add (text);
    }

    juce::StringArray& calls;
};

/** An application setup for tests: the facade points at an unused loopback port with its
    watchdog slowed down, and the schema update runs without a window. */
App::Setup makeTestSetup();

/** Writes a well-formed soundbank archive with the title and a few generated WAV members. */
sonivo::test::ArchiveTree writeSoundbank (const juce::File& file, const juce::String& title);

/** A well-formed soundbank archive whose bulk is a member of that many random bytes (from the
    seed), which no compression shrinks: packages large enough to be cut into pieces. */
juce::MemoryBlock makeNoiseSoundbank (const juce::String& title, size_t noiseBytes, int seed);

/** The entries of a settings file read byte by byte: "CPRP", then a zlib stream of a
    little-endian entry count and zero-terminated UTF-8 keys and values. */
juce::StringPairArray readSettingsFile (const juce::File& file, bool& wellFormed);

/** The library as the player opens it: a fresh object on the same file, its list loaded. */
juce::StringArray listLibraryTitles();
} // namespace kestrova::test
