/*
 * Drives the player's editor window inside the test process and checks its browser by reading the
 * component tree and by sending mouse events to the window's peer. Both checks install scripted
 * platform services, build a processor and its editor, put the editor on the desktop and then pump
 * messages, since the columns fill only while messages run. The drag check goes on from the
 * browser to the sound: the drop must change the loop's parameter, then a MIDI note and a held
 * mouse press must each make the loop audible. The editor is destroyed before its processor.
 */
#include "tests/system/PlayerBrowserCheck.h"

#include "plugin/editor/MainMenuModel.h"
#include "plugin/editor/SonivoPluginEditor.h"
#include "engine/core/SonivoEngine.h"
#include "engine/core/SonivoLoop.h"
#include "tests/plugin/EditorTestSupport.h"
#include "tests/plugin/HostedPlugin.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ScriptedPlatformServices.h"
#include "tests/system/ClickablePoint.h"
#include "ui/browser/BrowserFolderContainer.h"
#include "ui/browser/HoverEffectListBox.h"
#include "ui/browser/LibraryItemListBoxModel.h"
#include "ui/player/KeyAssignmentArea.h"
#include "ui/player/KeyComponent.h"
#include "ui/player/LoopsViewComponent.h"
#include "ui/player/PadComponent.h"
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
    // Depth first: a match deep inside an earlier child wins over a shallower one in a later
    // child.
    for (auto* child : component.getChildren ())
        if (auto* found = findPlaceholder (*child, name))
            return found;
    return nullptr;
}

// Reads the names from the column's model, not from what is painted. findRow uses an index into
// the result as the list's row number, which holds as long as each earlier row has an item.
juce::StringArray columnRows (BrowserFolderContainer& container, int column)
{
    juce::StringArray rows;
    // A column that is not open yet gives an empty list, so polling callers just see "not there
    // yet".
    if (container.getNumColumns () <= column || container.getModel (column) == nullptr)
        return rows;
    auto& model = *container.getModel (column);
    for (int row = 0; row < model.getNumRows (); ++row)
        if (auto item = model.getItemForRow (row))
            rows.add (item->getName ());
    return rows;
}
/** Mouse input through a window's peer, as the X server delivers it: positions in the
    window, buttons from the event and the held buttons also as the current modifiers (which
    a drag in progress reads). */
class PeerMouse
{
public:
    explicit PeerMouse (juce::Component& w) : window (w) {}

    // Sends one event that states the position and whether the button is down. Press, drag and
    // release are not named: they follow from how this state differs from the event before.
    void move (juce::Point<int> to, bool pressed)
    {
        const auto mods = pressed ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)
                                  : juce::ModifierKeys ();
        juce::ModifierKeys::currentModifiers = mods;
        // Without a peer, that is before addToDesktop, the event is dropped. Timestamps start at
        // construction and rise by 1 ms per event, whatever time the pumping takes.
        if (auto* peer = window.getPeer ())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, to.toFloat (),
                                    mods, juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, ++time);
        pumpMessagesFor (20);
    }

    void click (juce::Point<int> at)
    {
        // The pointer arrives with the button up first, so that the press is a change at this spot
        // and not the end of a drag from the last one.
        move (at, false);
        move (at, true);
        move (at, false);
    }

    /** Presses at from, moves to to in steps and lets go there. */
    void drag (juce::Point<int> from, juce::Point<int> to)
    {
        move (from, false);
        move (from, true);
        constexpr int steps = 12;
        // Multiplying before dividing keeps the integer steps even and ends exactly on the target:
        // for a distance of 100 the offsets are 8, 16, 25 and so on, and k = 12 gives 100.
        for (int k = 1; k <= steps; ++k)
            move (from + (to - from) * k / steps, true);
        move (to, false);
        // The modifiers are a static of JUCE, so a button left set here would be seen by code that
        // has nothing to do with this mouse.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys ();
    }

private:
    juce::Component& window;
    juce::int64 time = juce::Time::currentTimeMillis ();
};

/** The centre of the named row of the column, in the window, once the column shows the row
    and has stopped moving (new columns slide in). */
std::optional<juce::Point<int>> findRow (juce::Component& window, BrowserFolderContainer& container,
                                         int column, const juce::String& name)
{
    juce::Rectangle<int> last;
    int steady = 0;
    std::optional<juce::Point<int>> found;
    pumpMessagesUntil (
        [&]
        {
            const int row = columnRows (container, column).indexOf (name);
            if (row < 0)
                return false;
            auto* list = container.getColumn (column);
            if (!list->isShowing ())
                return false;
            // Scrolling comes before measuring, because a row outside the viewport has a position
            // that no click can reach.
            list->scrollToEnsureRowIsOnscreen (row);
            const auto area = window.getLocalArea (list, list->getRowPosition (row, true));
            // Counts polls in a row with the same area. The first sighting gives 0 and five equal
            // ones after it give 5; any movement starts again. An empty area never counts, else it
            // would match the initial empty rectangle.
            steady = area == last && !area.isEmpty () ? steady + 1 : 0;
            last = area;
            found = area.getCentre ();
            return steady >= 5;
        },
        30000);
    // After a timeout the point may belong to a row still sliding, so the count decides and not
    // whether a point was stored.
    return steady >= 5 ? found : std::nullopt;
}
} // namespace

void expectBrowserSampleDragsOntoKey (const juce::StringArray& rowPath, const juce::String& url)
{
    // One row at least must be clicked to open the column that holds the sample.
    ASSERT_GE (rowPath.size (), 2);
    sonivoTest::ScriptedPlatformServices platform;
    // Declared before the processor and the editor, so that it outlives both, also when a failed
    // ASSERT returns early.
    tarvon::PlatformServices::ScopedOverride platformOverride{platform};
    SonivoPluginProcessor::setEditorFactory (&SonivoPluginEditor::create);
    setMainMenuSourceFactory (&MainMenuModel::create); // as the plug-in's entry point does
    auto processor = makePlayerProcessor ();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor ());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    // The result is not asserted: a window that stays hidden fails below, where a loop's component
    // has to be showing.
    pumpMessagesUntil ([&] { return editor->isShowing (); }, 10000);

    auto& main = *processor->getPlayerInstance ().gui->mainComponent;
    auto* container = findDescendant<BrowserFolderContainer> (main);
    ASSERT_NE (container, nullptr) << "no browser columns in the player's window";
    auto* view = main.keyAssignmentArea->loopsView;
    pumpMessagesFor (200);
    // The loops view shows some of the loops, as keys or as pads: the first one it shows takes
    // the drop.
    int loop = -1;
    std::optional<juce::Point<int>> keyPoint;
    // The index k is the loop's number for keys and pads alike. The search stops at the first hit,
    // so a loop of 0 or more means that keyPoint holds a value, which the drag and the press below
    // rely on.
    for (int k = 0; k < view->keyComponents.size () && loop < 0; ++k)
        for (auto* component : {static_cast<juce::Component*> (view->keyComponents[k]),
                                static_cast<juce::Component*> (view->padComponents[k])})
            if (loop < 0 && component != nullptr && component->isShowing ())
                if ((keyPoint = findClickablePoint (*editor, *component)))
                    loop = k;
    ASSERT_GE (loop, 0) << "the window shows no loop that a click reaches";

    PeerMouse mouse (*editor);
    // Clicks every name but the last. With three names, columns 0 and 1 are clicked and the row in
    // column 2 is dragged.
    for (int column = 0; column < rowPath.size () - 1; ++column)
    {
        const auto row = findRow (*editor, *container, column, rowPath[column]);
        ASSERT_TRUE (row.has_value ()) << "column " << column << " never showed \""
                                       << rowPath[column] << "\" steadily: "
                                       << columnRows (*container, column).joinIntoString (", ");
        mouse.click (*row);
    }
    const int sampleColumn = rowPath.size () - 1;
    const auto sampleRow = findRow (*editor, *container, sampleColumn, rowPath[sampleColumn]);
    ASSERT_TRUE (sampleRow.has_value ())
        << "the sample's column shows " << columnRows (*container, sampleColumn).joinIntoString (", ");
    mouse.drag (*sampleRow, *keyPoint);

    auto* loopParameters = processor->getEngine ().getLoop (loop)->getControllable ();
    EXPECT_TRUE (pumpMessagesUntil (
        [&] { return loopParameters->findParameter ("fileName")->getValue ()->toString () == url; },
        10000))
        << "the loop holds \"" << loopParameters->findParameter ("fileName")->getValue ()->toString ()
        << "\"";

    // Its key's note plays it, in time with a host.
    PlayingTransport transport;
    processor->setPlayHead (&transport);
    processor->prepareToPlay (hostRate, hostBlock);
    // Loop 0 sits on note 36, so loop 3, for example, is played by note 39.
    const int note = 36 + loop;
    EXPECT_TRUE (waitUntilLoopSounds (*processor, transport, note, 0)) << "the loop never sounded";
    // A beat at 100 bpm lasts 0.6 s, so 4 s hold six whole beats; the fifth second is rendered
    // after the note is let go.
    const int held = (int)(hostRate * 4.0);
    const auto audio = renderNote (*processor, transport, note, (int)(hostRate * 5.0), held);
    expectClicksOnTheHostBeat (findClickPeaks (audio, 0, held));
    // The transport is a local that dies before the processor, which must not keep a pointer to
    // it.
    processor->setPlayHead (nullptr);

    // And a press on the key, held, plays it with no host at all, as in the Standalone
    // program.
    mouse.move (*keyPoint, true);
    juce::AudioBuffer<float> block (processor->getTotalNumOutputChannels (), hostBlock);
    float pressedPeak = 0.0f;
    for (int at = 0; at < (int)(hostRate * 4.0); at += hostBlock)
    {
        // The MIDI buffer stays empty, so the mouse press is what has to start the loop.
        juce::MidiBuffer none;
        block.clear ();
        processor->processBlock (block, none);
        pressedPeak = std::max (pressedPeak, block.getMagnitude (0, 0, hostBlock));
        // Every 16th block messages get a turn, so the window keeps running while the audio is
        // rendered on this same thread.
        if (at % (hostBlock * 16) == 0)
            pumpMessagesFor (5);
    }
    mouse.move (*keyPoint, false);
    EXPECT_GT (pressedPeak, 0.1f) << "the held key stayed silent";
    processor->releaseResources ();

    // JUCE requires an editor to go before its processor; the pumping lets messages still queued
    // run while the processor exists.
    editor.reset ();
    pumpMessagesFor (20);
    processor.reset ();
}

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
    // Only a missing browser together with its named placeholder skips the test. A missing browser
    // alone is a failure.
    if (container == nullptr && findPlaceholder (main, "BrowserScreen") != nullptr)
    {
        editor.reset ();
        processor.reset ();
        GTEST_SKIP () << "the main view shows a placeholder in place of the browser screen";
    }
    ASSERT_NE (container, nullptr) << "no browser columns in the player's window";
    // Kept outside the lambda so that the failure message can show the rows of the last poll.
    juce::StringArray rows;
    const bool listed = pumpMessagesUntil (
        [&]
        {
            rows = columnRows (*container, 0);
            return rows.contains (title);
        },
        30000);
    EXPECT_TRUE (listed) << "first column: " << rows.joinIntoString (", ");
    editor.reset ();
    pumpMessagesFor (20);
    processor.reset ();
}
} // namespace sonivo::test
