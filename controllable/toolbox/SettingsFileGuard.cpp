/*
 * Checks a settings file before the framework opens it. Missing, binary and readable files get the
 * default outcome; a refused one is renamed aside, and the outcome carries a message for either
 * result of that rename.
 */
#include "controllable/toolbox/SettingsFileGuard.h"

#include "controllable/toolbox/BoundedXmlReader.h"

using tvnControllableToolbox::BoundedXmlReader;

SettingsFileGuard::Outcome SettingsFileGuard::prepare (const juce::File& settingsFile)
{
    Outcome outcome;
    if (! settingsFile.existsAsFile())
        return outcome;

    // The framework's binary forms ("PROP", or "CPRP" and a zlib stream) never reach its
    // XML parser.
    juce::MemoryBlock head;
    {
        // The inner scope closes the stream before the file is moved, since an open handle can
        // block a rename on some platforms.
        juce::FileInputStream in (settingsFile);
        if (in.failedToOpen())
            return outcome; // the framework cannot read it either
        in.readIntoMemoryBlock (head, 4);
    }
    if (head.getSize() == 4 && (head.matches ("PROP", 4) || head.matches ("CPRP", 4)))
        return outcome;

    const auto verdict = BoundedXmlReader::scan (settingsFile.loadFileAsString());
    if (verdict == BoundedXmlReader::Verdict::readable)
        return outcome;

    const auto reason = BoundedXmlReader::describeRefusal (verdict, "The settings file "
                                                                        + settingsFile.getFullPathName().quoted());
    // An earlier kept copy is not overwritten: when "<name>.unreadable" is taken, a numbered name
    // is used.
    const auto aside = settingsFile.getSiblingFile (settingsFile.getFileName() + ".unreadable").getNonexistentSibling();
    if (settingsFile.moveFileTo (aside))
    {
        outcome.message = reason + "; it was kept as " + aside.getFileName().quoted()
                          + " and a new settings file is written";
        return outcome;
    }
    outcome.message = reason + "; it could not be moved aside, so the settings are not saved in this session";
    // The refused file is still in place here, so the caller must leave it unopened.
    outcome.mustNotOpen = true;
    return outcome;
}
