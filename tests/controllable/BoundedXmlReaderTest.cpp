#include "controllable/toolbox/BoundedXmlReader.h"
#include "controllable/toolbox/SettingsFileGuard.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

using tvnControllableToolbox::BoundedXmlReader;
using Verdict = BoundedXmlReader::Verdict;

namespace
{
/** The documents that crashed every reader of the framework's parser: nested far past any
    stack, or an entity that refers to itself. */
struct HostileDocument
{
    const char* name;
    juce::String text;
    Verdict verdict;
};

std::vector<HostileDocument> hostileDocuments()
{
    return {
        { "200,000 nested <a>",
          juce::String::repeatedString ("<a>", 200000) + juce::String::repeatedString ("</a>", 200000),
          Verdict::tooDeep },
        { "300,000 nested <array> in a plist",
          "<?xml version=\"1.0\"?><plist><dict><key>title</key>"
              + juce::String::repeatedString ("<array>", 300000)
              + juce::String::repeatedString ("</array>", 300000) + "</dict></plist>",
          Verdict::tooDeep },
        { "a self-referring entity",
          "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY a \"x&a;\">]>\n"
          "<plist><dict><key>title</key><string>&a;</string></dict></plist>",
          Verdict::unsafeMarkup },
        { "levels hidden in an entity",
          "<!DOCTYPE plist [<!ENTITY e \"" + juce::String::repeatedString ("<a>", 100000)
              + "\">]><plist>&e;</plist>",
          Verdict::unsafeMarkup },
    };
}

juce::File testFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("bounded-xml");
}
} // namespace

TEST (BoundedXmlReader, CountsNestingAsTheParserWillAndRefusesWhatItReadsDifferently)
{
    struct Case
    {
        const char* text;
        int depthBound;
        Verdict expected;
    };
    const Case cases[] = {
        { "<a><b/><b></b></a>", 2, Verdict::readable },
        { "<a><b/><b></b></a>", 1, Verdict::tooDeep },
        { "<?xml version=\"1.0\"?><!-- <a><a> --><a x='>' y=\"&lt;&AMP;&#60;&#x3c;\"><!-- <b><b> --><![CDATA[<b><b>]]><b/></a>",
          1, Verdict::readable },
        { "<a></a><b><b><b>", 1, Verdict::readable }, // the parser reads nothing after the root
        { "< a  x = \"1\" ></a>", 1, Verdict::readable },
        { "<a><b>", 1, Verdict::tooDeep },
        { "<a><b", 1, Verdict::readable }, // ends early: the parser refuses it
        { "<a>&e;<b/></a>", 8, Verdict::unsafeMarkup }, // an unknown entity runs to the next ';' and is parsed as markup
        { "<a>&</a>;<a></a></a>", 8, Verdict::unsafeMarkup },
        { "<a x=\"&#;\"/>", 8, Verdict::unsafeMarkup },
        { "<a>&#x123456789;</a>", 8, Verdict::unsafeMarkup },
        { "<a>&#12a;</a>", 8, Verdict::unsafeMarkup },
        { "<a>x<?p?>y</a>", 8, Verdict::unsafeMarkup }, // the parser loops for ever on this
        { "<a x=1><b/></a>", 8, Verdict::unsafeMarkup },
        { "<a <!-- c --> x=\"1\"/>", 8, Verdict::unsafeMarkup },
        // A document type declaration before the root, as property lists carry it, is read
        // and skipped; its entities are never expanded, and anywhere else it is refused.
        { "<?xml version=\"1.0\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist><dict/></plist>",
          8, Verdict::readable },
        { "<!-- c --> <!DOCTYPE a [<!ENTITY e \"<b><b><b>\">]><a><b/></a>", 2, Verdict::readable },
        { "<!DOCTYPE a [<!ENTITY e \"<b><b><b>\">]><a>&e;</a>", 8, Verdict::unsafeMarkup },
        { "<!DOCTYPE a [<!ENTITY e \"x\">]><a x=\"&e;\"/>", 8, Verdict::unsafeMarkup },
        { "x<!DOCTYPE a><a/>", 8, Verdict::unsafeMarkup },         // not where the parser skips one
        { "<!DOCTYPE a><!DOCTYPE b><a/>", 8, Verdict::unsafeMarkup }, // a second one
        { "<a><!DOCTYPE a></a>", 8, Verdict::unsafeMarkup },
        { "<!DOCTYPE a [<b>", 8, Verdict::readable }, // never closes: the parser refuses it
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (BoundedXmlReader::scan (c.text, c.depthBound), c.expected);
    }
}

TEST (BoundedXmlReader, HostileTextsAndFilesAreRefusedWithTheirNameAndReadableOnesParse)
{
    const auto folder = testFolder();
    ASSERT_TRUE (folder.createDirectory());
    for (const auto& document : hostileDocuments())
    {
        SCOPED_TRACE (document.name);
        EXPECT_EQ (BoundedXmlReader::scan (document.text), document.verdict);

        const auto fromText = BoundedXmlReader::parse (document.text, "Info.plist in \"Bank.sonivo\"");
        EXPECT_FALSE (fromText.wasOk());
        EXPECT_EQ (fromText.error, BoundedXmlReader::describeRefusal (document.verdict, "Info.plist in \"Bank.sonivo\""));
        EXPECT_TRUE (fromText.error.startsWith ("Info.plist in \"Bank.sonivo\" ")) << fromText.error;

        const auto file = folder.getChildFile ("hostile.xml");
        ASSERT_TRUE (file.replaceWithText (document.text));
        const auto fromFile = BoundedXmlReader::parseFile (file);
        EXPECT_FALSE (fromFile.wasOk());
        EXPECT_TRUE (fromFile.error.startsWith (file.getFullPathName().quoted() + " ")) << fromFile.error;
    }

    // The deepest text allowed parses whole; a malformed, empty or missing one says why.
    constexpr int bound = BoundedXmlReader::maxDepth;
    const auto deepest = BoundedXmlReader::parse (
        juce::String::repeatedString ("<a>", bound) + juce::String::repeatedString ("</a>", bound), "deep");
    ASSERT_TRUE (deepest.wasOk()) << deepest.error;
    int depth = 0;
    for (auto* e = deepest.element.get(); e != nullptr; e = e->getFirstChildElement())
        ++depth;
    EXPECT_EQ (depth, BoundedXmlReader::maxDepth);

    EXPECT_EQ (BoundedXmlReader::parse ("<a><b></a>", "T").error, "T is not well-formed XML: unmatched tags");
    EXPECT_EQ (BoundedXmlReader::parse ("", "T").error, "T is not well-formed XML: not enough input");
    EXPECT_EQ (BoundedXmlReader::parse ("just text", "T").error, "T holds no XML element");
    const auto missing = folder.getChildFile ("missing.xml");
    EXPECT_EQ (BoundedXmlReader::parseFile (missing).error, missing.getFullPathName().quoted() + " could not be read");
    EXPECT_EQ (BoundedXmlReader::parseFile (folder).error, folder.getFullPathName().quoted() + " could not be read");
    folder.deleteRecursively();
}

TEST (SettingsFileGuard, AHostileSettingsFileIsSetAsideAndEveryOtherIsLeftToTheFramework)
{
    const auto folder = testFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Player.settings");

    // Left alone: what the framework reads safely, well-formed or not.
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    {
        juce::PropertiesFile binary (file, options);
        binary.setValue ("k", "v");
        ASSERT_TRUE (binary.save());
    }
    const juce::String texts[] = { "<PROPERTIES><VALUE name=\"k\" val=\"v\"/></PROPERTIES>", "<PROPERTIES><VALUE",
                                   "not xml" };
    for (int i = -1; i < (int) std::size (texts); ++i)
    {
        if (i >= 0)
        {
            ASSERT_TRUE (file.replaceWithText (texts[i]));
        }
        SCOPED_TRACE (i < 0 ? juce::String ("binary") : texts[i]);
        const auto before = file.loadFileAsString();
        const auto outcome = SettingsFileGuard::prepare (file);
        EXPECT_EQ (outcome.message, "");
        EXPECT_FALSE (outcome.mustNotOpen);
        EXPECT_EQ (file.loadFileAsString(), before);
    }
    EXPECT_EQ (SettingsFileGuard::prepare (folder.getChildFile ("missing.settings")).message, "");

    // Set aside, kept byte for byte under a new name, and never handed to the parser.
    for (const auto& document : hostileDocuments())
    {
        SCOPED_TRACE (document.name);
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (file.replaceWithText (document.text));
        const auto written = file.loadFileAsString();
        ASSERT_TRUE (folder.getChildFile ("Player.settings.unreadable").create()); // an older one stays too

        const auto outcome = SettingsFileGuard::prepare (file);
        EXPECT_FALSE (outcome.mustNotOpen);
        EXPECT_TRUE (outcome.message.startsWith ("The settings file " + file.getFullPathName().quoted()))
            << outcome.message;
        EXPECT_TRUE (outcome.message.endsWith ("it was kept as \"Player.settings(2).unreadable\" and a new settings file is written"))
            << outcome.message;
        EXPECT_FALSE (file.exists());
        EXPECT_TRUE (folder.getChildFile ("Player.settings(2).unreadable").loadFileAsString() == written);

        juce::PropertiesFile opened (file, options);
        EXPECT_TRUE (opened.getAllProperties().getAllKeys().isEmpty());
    }

    // A file that cannot be renamed (the new name is past the file system's 255 bytes) stays
    // where it is, and the caller is told not to open it.
    const auto longName = folder.getChildFile (juce::String::repeatedString ("s", 250));
    {
        juce::FileOutputStream out (longName); // written in place: a temporary sibling's name would be too long too
        ASSERT_TRUE (out.openedOk());
        out << hostileDocuments()[0].text;
    }
    const auto stuck = SettingsFileGuard::prepare (longName);
    EXPECT_TRUE (stuck.mustNotOpen);
    EXPECT_TRUE (stuck.message.endsWith ("it could not be moved aside, so the settings are not saved in this session"))
        << stuck.message;
    EXPECT_TRUE (longName.existsAsFile());
    folder.deleteRecursively();
}
