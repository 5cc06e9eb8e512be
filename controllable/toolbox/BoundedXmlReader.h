#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tvnControllableToolbox
{
/** The one way both programs read XML that comes from outside: plug-in states and userbanks,
    the property lists inside soundbank archives, settings files. The framework's parser, the
    element destructor and the sub-text walk all recurse once per nesting level, and its entity
    expansion follows a self-referring entity without end, so a hostile text would overflow the
    stack of whatever thread reads it. This reader checks the text first, in one pass without
    recursion or allocation, and hands it to the parser only when the parser will read it the
    way the check did:

    - elements nest at most maxDepth levels. The documents this system writes nest four levels
      ("state", "c", "p", "v"; "plist", "dict", "key"), so 64 leaves sixteen times that for any
      wrapping. At about a third of a kilobyte of stack per level in an optimised build, 64
      levels stay near 20 KB, safe on a host's smallest worker-thread stack;
    - no entity is expanded but the five predefined ones and numeric character references. A
      document type declaration is let through only before the root element, where property
      lists carry theirs; entities it declares are never referred to, or the text is refused;
    - markup the parser reads differently from the text (a declaration inside an element, a
      processing instruction after text, a start tag whose attributes are not name="value"
      pairs) is refused.

    A text that ends early, or is broken in a way that cannot nest deeper, is left to the parser
    to refuse. Every refusal comes back as a text that names the source it was given, so that
    callers can report which file (or which state) was refused and why.

    No state; any thread.
*/
class BoundedXmlReader
{
public:
    /** The deepest element nesting a text may have. */
    static constexpr int maxDepth = 64;

    enum class Verdict
    {
        readable,    ///< the parser may read it (it may still refuse it as malformed)
        tooDeep,     ///< its elements nest deeper than the bound
        unsafeMarkup ///< entities, declarations or tags the parser would read unsafely
    };

    struct Result
    {
        std::unique_ptr<juce::XmlElement> element; ///< the document element; null on failure
        juce::String error;                        ///< why there is none; names the source

        bool wasOk() const noexcept { return element != nullptr; }
    };

    /** Checks and parses text. sourceName names it in the error, for example a file's path or
        "Info.plist in \"Bank.sonivo\"". */
    static Result parse (const juce::String& text, const juce::String& sourceName);

    /** Reads the file as text (a byte-order mark selects UTF-16 or UTF-8) and parses it; the
        error names the file by its full path. */
    static Result parseFile (const juce::File& file);

    /** The check alone, with another bound when given. */
    static Verdict scan (const juce::String& text, int depthBound = maxDepth);

    /** The error parse gives for a refused text (empty for readable). */
    static juce::String describeRefusal (Verdict verdict, const juce::String& sourceName);

    BoundedXmlReader() = delete;
};
} // namespace tvnControllableToolbox
