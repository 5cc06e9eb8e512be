#pragma once

#include "engine/settings/SonivoSettings.h"
#include "tests/library/LibraryObjectFixture.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ScriptedPlatformServices.h"
#include "tests/ui/TestPlayerServices.h"
#include "ui/browser/setup/SetupDialogComponent.h"
#include "ui/foundation/toolkit/ChoiceDialog.h"
#include "ui/foundation/toolkit/DialogBase.h"
#include "ui/foundation/toolkit/PlatformServices.h"
#include "ui/player/SonivoMainComponent.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

// The setup dialog's world for tests: a real main view in a real window, the real library on
// a temporary file filled by importing generated archives, the real settings, and scripted
// stand-ins for what other parts of the player provide (choosers, licence viewer, export).
namespace setupTest
{
/** Answers file choosers from a queue (an empty answer is a cancel) and records requests
    and revealed files. */
using ScriptedPlatform = sonivoTest::ScriptedPlatformServices;

/** A licence view with the two buttons "ACCEPT" (1) and "DECLINE" (0). */
struct TestLicenseViewer : public juce::Component, public juce::Button::Listener
{
    explicit TestLicenseViewer (const juce::String& headingText) : heading (headingText)
    {
        for (auto* button : {&accept, &decline})
        {
            addAndMakeVisible (*button);
            button->addListener (this);
        }
        setSize (400, 300);
    }
    void resized () override
    {
        accept.setBounds (10, getHeight () - 40, 100, 30);
        decline.setBounds (120, getHeight () - 40, 100, 30);
    }
    void buttonClicked (juce::Button* button) override
    {
        tarvon::DialogBase::exitEnclosingDialog (this, button == &accept ? 1 : 0);
    }
    juce::String heading;
    juce::TextButton accept{"ACCEPT"}, decline{"DECLINE"};
};

/** The soundbank page's services: tasks run behind their real windows and are listed by
    kind ("import", "optimize", "remove"); exports are recorded. */
struct ScriptedPageServices : public SoundbankPageServices
{
    void runTask (juce::ThreadWithProgressWindow& task) override;
    std::unique_ptr<juce::Component> createLicenseViewer (const juce::String& heading) override
    {
        headings.add (heading);
        return std::make_unique<TestLicenseViewer> (heading);
    }
    void exportSoundbank (SonivoSoundbank& soundbank, const juce::File& folder,
                          SonivoSampleLibrary&) override
    {
        exports.add (soundbank.getTitle () + " -> " + folder.getFullPathName ());
    }

    std::vector<std::string> tasks;
    juce::StringArray headings, exports;
};

/** What a modal component showed: its kind ("choice", "window", "alert", "progress"), title
    and text. */
struct SeenModal
{
    std::string kind;
    juce::String title, text;
    int buttons = 0;
    bool progressBar = false;
};

/** Watches the modal components while alive: records each new one and answers it by clicking
    the button with the next scripted text (progress windows are only recorded). A dialog
    without a scripted answer is ended with 0 and recorded as unexpected. */
class ModalScript : private juce::Timer
{
public:
    explicit ModalScript (std::vector<juce::String> answersToGive);
    ~ModalScript () override { stopTimer (); }

    /** The non-progress modal components seen, in order. */
    std::vector<SeenModal> dialogs;
    std::vector<SeenModal> progressWindows;
    int unexpected = 0;

    bool allAnswered () const { return answers.empty (); }

private:
    void timerCallback () override;

    std::deque<juce::String> answers;
    juce::Component::SafePointer<juce::Component> lastSeen;
};

/** A top-level window holding the main view (which it does not own). */
struct HostWindow : public juce::Component
{
    explicit HostWindow (juce::Component& content)
    {
        setBounds (0, 0, 1344, 897);
        setOpaque (true);
        addAndMakeVisible (content);
        content.setBounds (getLocalBounds ());
        addToDesktop (0);
        setVisible (true);
    }
    ~HostWindow () override { removeAllChildren (); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

/** The dialog's host over the fixture's parts. */
struct TestHost : public SetupDialogHost
{
    TestHost (SonivoMainComponent& m, juce::ApplicationCommandManager& c, SonivoSampleLibrary& l,
              SoundbankPageServices& s)
        : main (m), commands (c), library (l), services (s)
    {
    }
    SonivoMainComponent& getMainComponent () override { return main; }
    juce::ApplicationCommandManager& getCommandManager () override { return commands; }
    SonivoSampleLibrary& getSampleLibrary () override { return library; }
    SonivoSettings& getSettings () override { return *SonivoSettings::getInstance (); }
    SoundbankPageServices& getSoundbankPageServices () override { return services; }

    SonivoMainComponent& main;
    juce::ApplicationCommandManager& commands;
    SonivoSampleLibrary& library;
    SoundbankPageServices& services;
};

/** The library fixture with a main view in a window, the host and the scripted services. */
class SetupFixture : public sonivo::test::LibraryObjectFixture
{
protected:
    SetupFixture ();
    ~SetupFixture () override;

    SetupDialogComponent* open (int pageIndex, juce::AudioDeviceManager* devices = nullptr);
    /** What the "Hide Overlay" command does: empties the main view's overlay. */
    void close ();

    /** Writes the tree as an archive file in the fixture's folder (not imported). */
    juce::File writeArchive (const sonivo::test::ArchiveTree& tree, const juce::String& name);

    TestPlayerServices playerServices;
    SonivoMainComponent main{playerServices};
    HostWindow window{main};
    juce::ApplicationCommandManager commands;
    ScriptedPageServices pageServices;
    ScriptedPlatform platform;
    tarvon::PlatformServices::ScopedOverride platformOverride{platform};
    juce::ReferenceCountedObjectPtr<TestHost> host;
};

/** The text of a component's descendant labels, in tree order. */
juce::StringArray labelTexts (juce::Component& root);
/** The first descendant button with the text, or null. */
juce::Button* findButton (juce::Component& root, const juce::String& text);
} // namespace setupTest
