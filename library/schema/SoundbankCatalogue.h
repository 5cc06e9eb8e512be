#pragma once

#include <juce_core/juce_core.h>

/** The built-in catalogue of the publisher's soundbanks: serial prefix -> genre text (several
    genres joined by "-"), keys compared ignoring case.

    The catalogue text has one row per product, rows separated by "\r\n", three comma-separated
    columns: serial prefix, title in double quotes, genre in double quotes. Empty rows and rows
    that read exactly ",," are placeholders. A later row with the same serial prefix replaces an
    earlier one. Only the serial prefix and the genre are used.

    Threads: the map is built once, on first use, under the guarded initialisation of a
    function-local static; every call returns a copy.
*/
juce::StringPairArray SoundbankCatalogue();

/** Parses catalogue text in the format above into a map of serial prefix to genre text. */
juce::StringPairArray parseSoundbankCatalogue (const juce::String& text);

/** The serial prefixes whose soundbanks are enabled for random mode, as the text of an SQL
    list with a leading blank: " (nnnn, nnnn, nnnn, nnnn, nnnn, nnnn, nnnn)". */
const juce::String& getRandomEnabledSerialPrefixes();
