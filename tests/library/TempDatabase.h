#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

namespace sonivo::test
{
/** Plain SQLite access to a database file, independent of the code under test; each call opens
    its own connection and fails the current test on an SQL error. */
void rawExec (const juce::File& file, const juce::String& sql);
/** The first column of every row of the query, as text. */
juce::StringArray rawColumn (const juce::File& file, const juce::String& sql);
/** The first column of the first row as an integer (0 when there is none). */
juce::int64 rawScalar (const juce::File& file, const juce::String& sql);

/** A database file in a fresh folder under the test's temporary HOME that becomes the process-wide default database
    while alive; the folder is deleted afterwards. */
class TempDatabase
{
public:
    TempDatabase();
    ~TempDatabase();

    const juce::File& getFile() const noexcept { return file; }

    /** Runs SQL text (several statements) outside the wrapper; fails the test on error. */
    void exec (const juce::String& sql) const;

    /** The first column of every row of the query, as text. */
    juce::StringArray column (const juce::String& sql) const;

    /** The first column of the first row as an integer (0 when there is none). */
    juce::int64 scalar (const juce::String& sql) const;

private:
    juce::File folder;
    juce::File file;
};
} // namespace sonivo::test

namespace juce
{
// Readable failure output for the text lists the tests compare.
inline void PrintTo (const StringArray& strings, std::ostream* os)
{
    *os << "{ \"" << strings.joinIntoString ("\", \"") << "\" }";
}
} // namespace juce
