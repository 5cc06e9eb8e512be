#include "plugin/CommandLineStateSerializer.h"

#include "controllable/api/ParameterType.h"
#include "controllable/api/ParameterValueList.h"

namespace tvnControllableToolbox
{
using namespace tvnControllableAPI;

namespace
{
/** One word of the text: its characters with quotes and escapes undone, and whether it
    began with a quote (then it is a value even when it reads "--..."). */
struct CommandLineWord
{
    juce::String text;
    bool startsQuoted = false;
};

/** Splits at blanks (and other white space) outside double quotes; inside quotes a
    backslash takes the next character as it is. An unterminated quote runs to the end. */
juce::Array<CommandLineWord> splitCommandLine (const juce::String& text)
{
    juce::Array<CommandLineWord> words;
    auto p = text.getCharPointer ();
    while (!p.isEmpty ())
    {
        while (!p.isEmpty () && p.isWhitespace ())
            ++p;
        if (p.isEmpty ())
            break;

        CommandLineWord word;
        word.startsQuoted = *p == '"';
        juce::MemoryOutputStream out;
        bool quoted = false;
        while (!p.isEmpty () && (quoted || !p.isWhitespace ()))
        {
            const auto c = p.getAndAdvance ();
            if (c == '"')
                quoted = !quoted;
            else if (quoted && c == '\\' && !p.isEmpty ())
                out << juce::String::charToString (p.getAndAdvance ());
            else
                out << juce::String::charToString (c);
        }
        word.text = out.toString ();
        words.add (word);
    }
    return words;
}
} // namespace

CommandLineStateSerializer::CommandLineStateSerializer ()
    : ControllableStateSerializer ("CommandLineStateSerializer")
{
}
CommandLineStateSerializer::~CommandLineStateSerializer () = default;

int CommandLineStateSerializer::saveToFile (const juce::File& file)
{
    const juce::ScopedLock sl (lock);
    writeAll ();
    // Written to a temporary file beside it and moved over the old one, so that a shorter
    // text never leaves the old file's tail behind and a failed write keeps the old file.
    return file.replaceWithText (text, false, false, nullptr) ? 0 : 1;
}

int CommandLineStateSerializer::loadFromFile (const juce::File& file)
{
    const juce::ScopedLock sl (lock);
    return loadFromString (file.loadFileAsString ());
}

juce::String CommandLineStateSerializer::saveToString ()
{
    const juce::ScopedLock sl (lock);
    writeAll ();
    return text;
}

void CommandLineStateSerializer::beginWrite ()
{
    text.clear ();
}

void CommandLineStateSerializer::writeControllable (Controllable*, const juce::String&) {}

void CommandLineStateSerializer::writeParameter (Parameter* parameter, const juce::String& path)
{
    if (parameter->isTransient ())
        return;

    if (parameter->getType ()->isVolatile ())
    {
        const auto& items = parameter->getValueList ()->getItems ();
        for (int i = 0; i < items.size (); ++i)
            appendArgument (path, valueToText (*items.getObjectPointerUnchecked (i)), i > 0);
        return;
    }

    auto* value = parameter->getValue ();
    if (value->isUnset ())
        return;
    const auto current = valueToText (*value);
    auto* defaultValue = parameter->getDefaultValue ();
    if (defaultValue != nullptr && current == valueToText (*defaultValue))
        return;
    appendArgument (path, current, false);
}

juce::String CommandLineStateSerializer::quoteIfNeeded (const juce::String& valueText)
{
    bool needsQuotes = valueText.isEmpty () || valueText.startsWithChar ('-');
    for (auto p = valueText.getCharPointer (); !needsQuotes && !p.isEmpty (); ++p)
        needsQuotes = p.isWhitespace () || *p == '\\' || *p == '$' || *p == '"';
    if (!needsQuotes)
        return valueText;

    juce::String quoted ("\"");
    quoted.preallocateBytes (valueText.getNumBytesAsUTF8 () + 8);
    for (auto p = valueText.getCharPointer (); !p.isEmpty (); ++p)
    {
        if (*p == '"' || *p == '\\')
            quoted << '\\';
        quoted << juce::String::charToString (*p);
    }
    return quoted + "\"";
}

void CommandLineStateSerializer::appendArgument (const juce::String& path,
                                                 const juce::String& valueText, bool continuation)
{
    if (!continuation)
        text << "--" << path << "=";
    text << quoteIfNeeded (valueText) << " ";
}

int CommandLineStateSerializer::loadFromString (const juce::String& source)
{
    const juce::ScopedLock sl (lock);
    // The list argument that bare words continue; its entries are set together at its end,
    // so that a refused entry leaves the whole list as it was.
    struct PendingList
    {
        Parameter* parameter = nullptr;
        juce::String path;
        juce::StringArray texts;
    } list;
    const auto finishList = [this, &list]
    {
        if (list.parameter != nullptr)
            restoreListTexts (*list.parameter, list.path, list.texts);
        list = {};
    };

    for (const auto& word : splitCommandLine (source))
    {
        if (word.startsQuoted || !word.text.startsWith ("--"))
        {
            if (list.parameter != nullptr)
                list.texts.add (word.text);
            continue;
        }

        finishList ();
        const auto argument = word.text.substring (2);
        const int equals = argument.indexOfChar ('=');
        const auto path = equals < 0 ? argument : argument.substring (0, equals);
        const auto valueText = equals < 0 ? juce::String () : argument.substring (equals + 1);
        auto* parameter = findParameterByPath (path);
        if (parameter == nullptr)
            continue;

        if (parameter->getType ()->isVolatile ())
            list = {parameter, path, {valueText}};
        restoreValueText (*parameter, path, valueText);
    }
    finishList ();
    return 0;
}
} // namespace tvnControllableToolbox
