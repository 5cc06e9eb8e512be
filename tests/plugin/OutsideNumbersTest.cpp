// Numbers that reach the player's parameters from outside: a host's state blob, a userbank
// file, a command-line state text and host automation. NaN and infinities are refused (the
// parameter keeps its value, the reader logs it); finite numbers past a range are clamped.

#include "engine/settings/SonivoSettings.h"
#include "plugin/CommandLineStateSerializer.h"
#include "plugin/actions/LoadUserbankAction.h"
#include "tests/plugin/HostedPlayerState.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/StderrCapture.h"
#include "tests/support/ThreadSanitizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using sonivo::test::makePlayerProcessor;

namespace
{
/** Writes one saved value into the player the way a reader from outside does. */
using Reader = std::function<void (SonivoPluginProcessor&, const juce::String& path,
                                   const juce::String& text)>;

/** The player's whole state with one engine value replaced, as an XML element. */
std::unique_ptr<juce::XmlElement> stateWith (SonivoPluginProcessor& processor,
                                             const juce::String& path, const juce::String& text)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData (), (int)blob.getSize ());
    if (xml != nullptr)
        sonivo::test::setSavedEngineValue (*xml, path, text);
    return xml;
}

void restoreStateBlob (SonivoPluginProcessor& processor, const juce::String& path,
                       const juce::String& text)
{
    auto xml = stateWith (processor, path, text);
    ASSERT_NE (xml, nullptr);
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    processor.setStateInformation (edited.getData (), (int)edited.getSize ());
}

void loadUserbankFile (SonivoPluginProcessor& processor, const juce::String& path,
                       const juce::String& text)
{
    auto xml = stateWith (processor, path, text);
    ASSERT_NE (xml, nullptr);
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                          .getChildFile ("outside-numbers.xml");
    ASSERT_TRUE (xml->writeTo (file));
    LoadUserbankAction (&processor.getEngine (), file).perform ();
}

void loadCommandLine (SonivoPluginProcessor& processor, const juce::String& path,
                      const juce::String& text)
{
    tvnControllableToolbox::CommandLineStateSerializer::Ptr serializer (
        new tvnControllableToolbox::CommandLineStateSerializer ());
    serializer->addControllable (processor.getEngine ().getControllable (), "engine");
    serializer->loadFromString ("--engine." + path + "=" + text + " ");
}

/** Host automation of loop 0's pan ("C1 Pan", host index 3) with the number as the host's
    value in 0..1; the refusals are logged when the message thread asks for them. */
void automate (SonivoPluginProcessor& processor, const juce::String& path, const juce::String& text)
{
    ASSERT_EQ (path, "loop0.balance.xyMode");
    auto* host = processor.getParameters ()[3];
    ASSERT_EQ (host->getName (64), "C1 Pan");
    host->setValue ((float)text.getDoubleValue ());
    processor.logRefusedHostValues ();
}
} // namespace

TEST (OutsideNumbers, NonFiniteNumbersAreRefusedAndLoggedOnEveryPathAndPastTheRangeClamped)
{
    auto processor = makePlayerProcessor ();
    // Without real-time master stretching the master tempo follows the output tempo, which
    // shows that the two settled after each read.
    auto& realtime = SonivoSettings::getInstance ()->enableMasterRealtimeStretching;
    const bool realtimeBefore = realtime.value.get ();
    realtime.value.set (false);
    auto* engine = processor->getEngine ().getControllable ();
    auto* tempo = engine->findParameter ("master.outputBpm");
    auto* master = engine->findParameter ("master.masterBpm");
    auto* pan = engine->findParameter ("loop0.balance.xyMode");
    ASSERT_EQ (tempo->getMinimum ()->getAsDouble (), 30.0);
    ASSERT_EQ (tempo->getMaximum ()->getAsDouble (), 300.0);
    ASSERT_EQ (pan->getMinimum ()->getAsDouble (), -1.0);
    ASSERT_EQ (pan->getMaximum ()->getAsDouble (), 1.0);

    struct Path
    {
        const char* what;
        Reader read;
        const char* logged; // how its log line begins
        bool tempo;         // whether it reaches the master tempi (no host parameter does)
        bool hostRange;     // whether the host parameter's 0..1 range clamps first
    };
    const Path paths[] = {
        {"state blob", restoreStateBlob, "XmlStateSerializer\tWARN \tengine.", true, false},
        {"userbank file", loadUserbankFile, "XmlStateSerializer\tWARN \tengine.", true, false},
        {"command line", loadCommandLine, "CommandLineStateSerializer\tWARN \t", true, false},
        {"host automation", automate, "HostParameters\tWARN \tC1 Pan", false, true},
    };
    // A saved tempo of 0 or below means "no tempo yet" and keeps the current one; those
    // rows are left to the pan.
    const double noTempoRow = 0.0;
    struct Number
    {
        const char* text;
        double outputTempo; // what the output tempo holds afterwards (it held 120)
        double pan;         // what loop 0's pan holds afterwards (it held 0.25)
        double panFromHost;
        bool refused;
        bool underSanitizer;
    };
    // The sanitizer build reads one number of each kind (not a number, infinite, past the top
    // and past the bottom of the ranges) through every path: the others take the same threads.
    const Number numbers[] = {
        {"nan", 120.0, 0.25, 0.25, true, true},     {"-nan", 120.0, 0.25, 0.25, true, false},
        {"inf", 120.0, 0.25, 1.0, true, true},      {"-inf", 120.0, 0.25, -1.0, true, false},
        {"1e999", 120.0, 0.25, 1.0, true, false},   {"1e300", 300.0, 1.0, 1.0, false, true},
        {"5", 30.0, 1.0, 1.0, false, false},        {"-1e300", noTempoRow, -1.0, -1.0, false, true},
    };
    struct Target
    {
        const char* path;
        bool tempo;
    };
    // The master tempo follows the output tempo: a number it takes past its range is
    // clamped and then given the output tempo again.
    const Target targets[] = {
        {"master.outputBpm", true}, {"master.masterBpm", true}, {"loop0.balance.xyMode", false}};
    for (const auto& path : paths)
        for (const auto& number : numbers)
            for (const auto& target : targets)
            {
                if (sonivo::test::underThreadSanitizer && !number.underSanitizer)
                    continue;
                if (target.tempo && (!path.tempo || number.outputTempo == noTempoRow))
                    continue;
                const juce::String name = target.path;
                SCOPED_TRACE (juce::String (path.what) + ": " + name + " = " + number.text);
                tempo->getValue ()->setAsDouble (120.0);
                master->getValue ()->setAsDouble (120.0);
                pan->getValue ()->setAsDouble (0.25);

                sonivo::test::StderrCapture capture;
                path.read (*processor, name, number.text);
                const juce::String logged (capture.text ());

                // The host's range turns infinities and numbers past it into its ends.
                const bool clampedByHost =
                    path.hostRange && !std::isnan (juce::String (number.text).getDoubleValue ());
                double expected = path.hostRange ? number.panFromHost : number.pan;
                if (name == "master.outputBpm")
                    expected = number.outputTempo;
                else if (name == "master.masterBpm")
                    expected = 120.0;
                auto* parameter = engine->findParameter (name);
                EXPECT_NEAR (parameter->getValue ()->getAsDouble (), expected, 1e-9);
                if (number.refused && !clampedByHost)
                {
                    EXPECT_TRUE (logged.startsWith (path.logged)) << logged;
                    EXPECT_TRUE (logged.contains ("refused")) << logged;
                }
                else
                {
                    EXPECT_EQ (logged, "");
                }
                // The host's own parameter holds what the pan kept, never what was refused.
                if (path.hostRange)
                {
                    EXPECT_NEAR (processor->getParameters ()[3]->getValue (), (expected + 1.0) / 2.0, 1e-6);
                }
                // Whatever came in, the two tempi agree again.
                EXPECT_EQ (master->getValue ()->getAsDouble (), tempo->getValue ()->getAsDouble ());
            }
    realtime.value.set (realtimeBefore);
}

TEST (OutsideNumbers, EveryHostParameterHoldsAFiniteValueAfterTheHostHandsItNonFiniteOnes)
{
    auto processor = makePlayerProcessor ();
    const auto& parameters = processor->getParameters ();
    ASSERT_EQ (parameters.size (), 648); // nine for each of the 72 loops
    sonivo::test::StderrCapture quiet; // the refusals are logged
    int checked = 0;
    for (auto* host : parameters)
    {
        const float before = host->getValue ();
        for (const float bad : {std::nanf (""), INFINITY, -INFINITY})
        {
            SCOPED_TRACE (host->getName (64) + " " + juce::String (bad));
            host->setValueNotifyingHost (bad);
            const float after = host->getValue ();
            EXPECT_TRUE (std::isfinite (after)) << after;
            // A NaN is refused and the kept value taken back; an infinity is clamped to an end
            // by a float host parameter and refused by a bool one. (An int host parameter turns
            // anything into one of its positions before the player sees it.)
            const bool isInt = dynamic_cast<juce::AudioParameterInt*> (host) != nullptr;
            if (!isInt && (std::isnan (bad) || host->isBoolean ()))
            {
                EXPECT_EQ (after, before);
            }
            host->setValueNotifyingHost (before);
        }
        ++checked;
    }
    EXPECT_EQ (checked, parameters.size ());
    processor->logRefusedHostValues ();
}
