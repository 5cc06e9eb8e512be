#pragma once

#include "engine/settings/SonivoSettings.h"
#include "plugin/editor/SonivoPluginEditor.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ScriptedPlatformServices.h"
#include "ui/player/SonivoMainComponent.h"

#include "plugin/editor/MainMenuModel.h"

#include <gtest/gtest.h>

#include <memory>

namespace sonivo::test
{
/** A player processor whose createEditor builds the real editor, with the platform replaced
    by a scripted one, and the settings the editor reads put back afterwards. */
class EditorFixture : public ::testing::Test
{
protected:
    EditorFixture ()
    {
        SonivoPluginProcessor::setEditorFactory (&SonivoPluginEditor::create);
        setMainMenuSourceFactory (&MainMenuModel::create); // as the plug-in's entry point does
        processor = makePlayerProcessor ();
        auto* settings = SonivoSettings::getInstance ();
        savedPreferredView = settings->preferredView.value.get ();
        savedWidth = settings->guiWidthOnStartup.value.get ();
        savedTooltips = settings->enableTooltips.value.get ();
    }

    ~EditorFixture () override
    {
        editor.reset ();
        auto* settings = SonivoSettings::getInstance ();
        settings->preferredView.value.set (savedPreferredView);
        settings->guiWidthOnStartup.value.set (savedWidth);
        settings->enableTooltips.value.set (savedTooltips);
        pumpMessagesFor (20);
        processor.reset ();
    }

    /** Opens the editor as the host does; with onScreen, in its own window on the desktop. */
    SonivoPluginEditor& openEditor (bool onScreen = true)
    {
        editor.reset (dynamic_cast<SonivoPluginEditor*> (processor->createEditor ()));
        EXPECT_NE (editor, nullptr);
        if (onScreen)
        {
            editor->setTopLeftPosition (20, 20);
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
        }
        return *editor;
    }

    void closeEditor () { editor.reset (); }

    /** Asks for the keyboard focus for the editor's window when another window took it, as a
        click on the window would. Whether the window holds it. */
    bool windowHasKeyboard ()
    {
        auto* peer = editor != nullptr ? editor->getPeer () : nullptr;
        if (peer != nullptr && !peer->isFocused ())
            peer->grabFocus ();
        return peer != nullptr && peer->isFocused () && juce::Process::isForegroundProcess ();
    }

    /** Waits until the editor on screen holds the keyboard focus. The window gets it from the
        X server some seconds late on a busy machine, and other tests' windows on the display
        may take it at any moment: this asks for it back. */
    bool waitForEditorFocus ()
    {
        return pumpMessagesUntil (
            [this] { return windowHasKeyboard () && editor->hasKeyboardFocus (true); }, 30000);
    }

    SonivoPlayerInstance& instance () { return processor->getPlayerInstance (); }
    SonivoMainComponent& main () { return *instance ().gui->mainComponent; }

    sonivoTest::ScriptedPlatformServices platform;
    tarvon::PlatformServices::ScopedOverride platformOverride{platform};
    std::unique_ptr<SonivoPluginProcessor> processor;
    std::unique_ptr<SonivoPluginEditor> editor;
    int savedPreferredView = 1;
    int savedWidth = 588;
    bool savedTooltips = true;
};

/** The first component of the class among the component and its descendants, or null. */
template <typename Type> Type* findDescendant (juce::Component& component)
{
    if (auto* found = dynamic_cast<Type*> (&component))
        return found;
    for (auto* child : component.getChildren ())
        if (auto* found = findDescendant<Type> (*child))
            return found;
    return nullptr;
}
} // namespace sonivo::test
