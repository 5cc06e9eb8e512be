#pragma once

#include "controllable/toolbox/ControllableStateSerializer.h"

namespace tvnControllableToolbox
{
/** Saves and restores the registered controllables as command-line style text: one argument
    per saved value, each followed by one blank.

        --loop0.gain=0.5000000000 --loop0.fileName="/a b.wav" --loop0.slices=1 2 3

    A scalar parameter is written only when its value text differs from its default's; a list
    parameter (a parameter of the list-valued types) writes every entry of its value list, the
    first after "=", each further one as a bare word. Transient parameters are not written.

    A value that is empty, holds white space, a backslash, a "$" or a double quote, or starts
    with "-" is written inside double quotes, with every double quote and backslash inside
    escaped by a backslash, so that the reader gets back exactly the text that was saved. The
    reader splits at blanks outside quotes, undoes the escapes, sets each named parameter and
    rebuilds a list parameter from its entries; bare words that follow no list argument and
    paths that name no parameter are skipped. A value that refuses its text (NaN, an
    infinity) keeps what it held, a list with such an entry keeps all its entries, and the
    refusal is logged. The text is data only: it never reaches a shell.

    Lifecycle: reference counted; the text lives until the next write.
    Threads: the file and string operations take the serializer's lock; loadFromString itself
    takes it too, so a program change and a save never interleave.
*/
class CommandLineStateSerializer : public ControllableStateSerializer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<CommandLineStateSerializer>;

    CommandLineStateSerializer ();
    ~CommandLineStateSerializer () override;

    /** Replaces the file with the saved text (UTF-8, no terminator): 0 when written, 1 when
        the file could not be written, in which case an existing file keeps its content. */
    int saveToFile (const juce::File& file) override;

    /** Reads the whole file and loads it; a missing file reads as the empty text. */
    int loadFromFile (const juce::File& file) override;
    juce::String saveToString () override;
    int loadFromString (const juce::String& text) override;

    void beginWrite () override;
    void writeControllable (Controllable* controllable, const juce::String& prefix) override;
    void writeParameter (Parameter* parameter, const juce::String& path) override;

    /** Appends "--path=value " (or only "value " for a continuation), quoting as above. */
    virtual void appendArgument (const juce::String& path, const juce::String& valueText,
                                 bool continuation);

    int getNumControllables () const noexcept { return controllables.size (); }

    /** The value text as the writer puts it: quoted and escaped where needed. */
    static juce::String quoteIfNeeded (const juce::String& valueText);

private:
    juce::String text;
};
} // namespace tvnControllableToolbox
