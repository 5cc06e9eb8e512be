#include "tests/system/PlayerBrowserCheck.h"

#include "plugin/editor/MainMenuModel.h"
#include "plugin/editor/SonivoPluginEditor.h"
#include "tests/plugin/EditorTestSupport.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ScriptedPlatformServices.h"
#include "ui/browser/BrowserFolderContainer.h"
#include "ui/browser/LibraryItemListBoxModel.h"
#include "ui/player/PendingViews.h"
#include "ui/player/SonivoMainComponent.h"

#include <gtest/gtest.h>

namespace sonivo::test
{
namespace
{
/** The first component named so that is a placeholder, or null. */
PendingViewPlaceholder* findPlaceholder (juce::Component& component, const juce::String& name)
{
    if (auto* placeholder = dynamic_cast<PendingViewPlaceholder*> (&component);
        placeholder != nullptr && placeholder->getName () == name)
        return placeholder;
    for (auto* child : component.getChildren ())
        if (auto* found = findPlaceholder (*child, name))
            return found;
    return nullptr;
}

juce::StringArray firstColumnRows (BrowserFolderContainer& container)
{
    juce::StringArray rows;
    if (container.getNumColumns () == 0 || container.getModel (0) == nullptr)
        return rows;
    auto& model = *container.getModel (0);
    for (int row = 0; row < model.getNumRows (); ++row)
        if (auto item = model.getItemForRow (row))
            rows.add (item->getName ());
    return rows;
}
} // namespace

void expectBrowserListsSoundbank (const juce::String& title)
{
    sonivoTest::ScriptedPlatformServices platform;
    tarvon::PlatformServices::ScopedOverride platformOverride{platform};
    SonivoPluginProcessor::setEditorFactory (&SonivoPluginEditor::create);
    setMainMenuSourceFactory (&MainMenuModel::create); // as the plug-in's entry point does
    auto processor = makePlayerProcessor ();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor ());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    pumpMessagesFor (200);

    auto& main = *processor->getPlayerInstance ().gui->mainComponent;
    auto* container = findDescendant<BrowserFolderContainer> (main);
    if (container == nullptr && findPlaceholder (main, "BrowserScreen") != nullptr)
    {
        editor.reset ();
        processor.reset ();
        GTEST_SKIP () << "the main view shows a placeholder in place of the browser screen";
    }
    ASSERT_NE (container, nullptr) << "no browser columns in the player's window";
    juce::StringArray rows;
    const bool listed = pumpMessagesUntil (
        [&]
        {
            rows = firstColumnRows (*container);
            return rows.contains (title);
        },
        30000);
    EXPECT_TRUE (listed) << "first column: " << rows.joinIntoString (", ");
    editor.reset ();
    pumpMessagesFor (20);
    processor.reset ();
}
} // namespace sonivo::test
