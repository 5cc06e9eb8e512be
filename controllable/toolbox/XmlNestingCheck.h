#pragma once

#include <juce_core/juce_core.h>

namespace tvnControllableToolbox
{
/** The deepest element nesting a state document may have. The documents this system writes
    nest four levels ("state", "c", "p", "v"), so 64 leaves sixteen times that for any wrapping.
    The framework's parser, element destructor and sub-text walk all recurse per level, about
    a third of a kilobyte each in an optimised build: 64 levels stay near 20 KB of stack, safe
    on a host's smallest worker-thread stack, where 256 levels already need some 90 KB. */
constexpr int maxStateXmlDepth = 64;

/** Checks an XML text before it is handed to the framework's recursive parser.

    True when the text's elements nest no deeper than maxDepth and it keeps to the plain XML
    that the framework's writer produces. False for deeper nesting, and for anything whose
    nesting the parser would read differently from the text: a document type declaration
    (its entities can add elements the text does not show and can expand themselves without
    end), an entity other than the five predefined ones and numeric character references,
    and a start tag whose attributes are not name="value" pairs. A text that ends early or
    is otherwise broken in a way that cannot nest deeper is left for the parser to refuse.

    Works in one pass without recursion or allocation; any thread.
*/
bool isXmlNestingWithin (const juce::String& text, int maxDepth = maxStateXmlDepth);
} // namespace tvnControllableToolbox
