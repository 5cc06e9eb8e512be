// libFuzzer entry for tarvon::Layout::Section::applyMarkup: any bytes as a layout text.
//
// The input is the markup (valid UTF-8; other inputs are skipped), optionally followed by
// NUL-separated "name=value" constants; a few fixed constants (one naming itself, two naming each
// other, a bad number, an expression) are always there. The text is applied below a root section
// that carries a component, as a view's layout root does; then components are attached to some of
// the sections and the host is resized, which lays the tree out again.
//
// Besides the sanitizers' findings, a run fails when the engine breaks one of its promises:
// every minimum is at most its maximum and every maximum at most 999999; relative values are
// never above 1; outside an arrange call the effective limits equal the absolute ones; every
// section's parent lists it among its children; attached components live in the root's
// component.

#include "ui/foundation/layout/Section.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <streambuf>
#include <string>

using tarvon::Layout::Section;
using tarvon::Layout::unlimited;

namespace
{
[[noreturn]] void broken (const char* promise)
{
    std::fprintf (stderr, "layout broke its promise: %s\n", promise);
    std::abort ();
}

void check (bool condition, const char* promise)
{
    if (!condition)
        broken (promise);
}

/** Swallows the markup messages, which would otherwise flood the fuzzer's output; the
    sanitizers write to the file descriptor directly and are not affected. */
class NullBuffer : public std::streambuf
{
protected:
    int overflow (int c) override { return c; }
};

void checkTree (Section& section, juce::Component& rootComponent, int& count)
{
    ++count;
    check (section.minWidth <= section.maxWidth && section.minHeight <= section.maxHeight,
           "minimum at most maximum");
    check (section.maxWidth <= unlimited && section.maxHeight <= unlimited,
           "maximum at most unlimited");
    check (section.minRelativeWidth <= 1.0f && section.maxRelativeWidth <= 1.0f &&
               section.minRelativeHeight <= 1.0f && section.maxRelativeHeight <= 1.0f,
           "relative values at most 1");
    check (section.minWidth == section.baseMinWidth && section.maxWidth == section.baseMaxWidth &&
               section.minHeight == section.baseMinHeight &&
               section.maxHeight == section.baseMaxHeight,
           "effective limits restored after arranging");

    if (auto* attached = section.getComponent (); attached != nullptr && section.parent != nullptr)
        check (attached->getParentComponent () == &rootComponent,
               "attached components live in the root's component");

    for (auto* child : section.children)
    {
        check (child->parent == &section, "a child's parent lists it");
        checkTree (*child, rootComponent, count);
    }
}

void attachEveryThird (Section& section, int& counter)
{
    if (++counter % 3 == 0)
        section.attachComponent (new juce::Component (), true);
    for (auto* child : section.children)
        attachEveryThird (*child, counter);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static NullBuffer nothing;
    std::cerr.rdbuf (&nothing);
    juce::MessageManager::getInstance ();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string input (reinterpret_cast<const char*> (data), size);
    // Layout texts are UTF-8 by contract (they are the program's own); JUCE's strings, which
    // hold the section names, must not be given anything else.
    // Checked piece by piece: the check stops at the first NUL.
    for (size_t start = 0; start <= input.size ();)
    {
        const auto end = std::min (input.find ('\0', start), input.size ());
        if (!juce::CharPointer_UTF8::isValidString (input.data () + start, (int)(end - start)))
            return 0;
        start = end + 1;
    }
    const auto textEnd = input.find ('\0');
    const std::string markup = input.substr (0, textEnd);

    std::map<std::string, std::string> constants{{"self", "self"},   {"ring", "[1 round]"},
                                                 {"round", "ring"},  {"bad", "abc"},
                                                 {"six", "<2 * 3>"}, {"half", "0.5"}};
    for (auto start = textEnd; start != std::string::npos && start < input.size ();)
    {
        const auto end = input.find ('\0', start + 1);
        const auto entry = input.substr (start + 1, end == std::string::npos ? std::string::npos
                                                                             : end - start - 1);
        if (const auto equals = entry.find ('='); equals != std::string::npos)
            constants[entry.substr (0, equals)] = entry.substr (equals + 1);
        start = end;
    }

    juce::Component host;
    host.setBounds (0, 0, 320, 200);
    {
        Section root ("root");
        root.attachComponent (&host, false);
        auto* content = root.addChildSection ("contentRoot");
        content->applyMarkup (markup.c_str (), constants);

        int sections = 0;
        checkTree (root, host, sections);

        int counter = 0;
        attachEveryThird (*content, counter);
        host.setSize (480, 270);
        root.findSection (
            "*/" + juce::String::fromUTF8 (markup.data (), (int)markup.size ()).substring (0, 16));

        int again = 0;
        checkTree (root, host, again);
        check (again == sections, "layout neither adds nor removes sections");
    }
    check (host.getNumChildComponents () == 0, "the tree takes its components with it");
    return 0;
}
