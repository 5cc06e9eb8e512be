/*
 * Arranges the loops as a keyboard or as pads, keeps the list of selected loops and carries out
 * the commands that act on it. Clicks reach handleLoopMouseEvent, which changes the selection and
 * the engine's edit loop index; parameterChanged listens to that index and selects the edit loop
 * if it is not selected yet, so both directions end in the same state. View settings are stored
 * per view mode and take effect through resized. addLoopComponents has to be called in loop order,
 * and connect once, before clicks or commands can have an effect.
 */
#include "ui/player/LoopsViewComponent.h"

#include "controllable/toolbox/XmlStateSerializer.h"
#include "engine/core/SonivoEngine.h"
#include "engine/settings/SonivoSettings.h"
#include "plugin/SonivoPlayerInstance.h"
#include "plugin/actions/ClearKeyAction.h"
#include "plugin/actions/LoadSampleFromFileAction.h"
#include "plugin/actions/PasteLoopParametersAction.h"
#include "plugin/actions/SharedXmlDocument.h"
#include "plugin/export/ExportOriginalSampleTask.h"
#include "plugin/export/ExportRenderedSampleTask.h"
#include "plugin/export/LoopMenuItems.h"
#include "ui/browser/BrowserScreen.h"
#include "ui/foundation/drawing/DrawingFunctions.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/player/KeyComponent.h"
#include "ui/player/LoopInfoComponent.h"
#include "ui/player/PadComponent.h"
#include "ui/player/SoloMuteComponent.h"
#include "ui/player/SonivoMainComponent.h"
#include "ui/player/SonivoPalette.h"

namespace
{
// Index 0 is a C, so remainders 1, 3, 6, 8 and 10 are the black keys of an octave: 13 % 12 = 1 is
// black, 16 % 12 = 4 is white. Expects an index of 0 or more.
bool isWhiteKeyIndex (int loopIndex)
{
    switch (loopIndex % 12)
    {
        case 1: case 3: case 6: case 8: case 10: return false;
        default: return true;
    }
}

// Blocks until the dialog is closed. A cancelled dialog gives an empty File, which the load
// commands test for before they touch the undo history.
juce::File runRealFileChooser (const juce::String& title, const juce::File& initialFolder,
                               const juce::String& pattern, bool chooseFolder)
{
    juce::FileChooser chooser (title, initialFolder, pattern);
    const bool chosen =
        chooseFolder ? chooser.browseForDirectory () : chooser.browseForFileToOpen ();
    return chosen ? chooser.getResult () : juce::File ();
}

// Property names shared by the two settings trees. The constructor sets no offset, so reading it
// before setOffset gives an empty var, which converts to 0.
const char* const viewSettingNumRows = "numRows";
const char* const viewSettingLoopsPerRow = "NumLoopsPerRow";
const char* const viewSettingOffset = "offset";
} // namespace

// Dims the view with a half-transparent fill and centres the hint in a box inset by a tenth on
// each side. getHintFont counts on the same 0.8 of the width.
void LoopsViewComponent::InfoOverlay::paint (juce::Graphics& g)
{
    g.fillAll (SonivoPalette::darkColour.withAlpha ((juce::uint8)0x80));
    g.setColour (SonivoPalette::accentColour);
    const auto w = (float)getWidth ();
    const auto h = (float)getHeight ();
    g.setFont (getHintFont (w, h));
    drawFittedLabelText (g, hintText, {0.1f * w, 0.1f * h, 0.8f * w, 0.8f * h},
                         juce::Justification::centred, 1, 0.7f);
}

juce::Font LoopsViewComponent::InfoOverlay::getHintFont (float width, float height)
{
    auto font = getMonoFont (0.6f * height);
    // The fitted layout squeezes a line to 0.7 of its width at most and cuts the rest off
    // behind "...": a view wider than about seven times its height is needed for the whole
    // hint at 0.6 of the height, so a narrower one gets a smaller font instead.
    const float widest = 0.8f * width / 0.7f;
    const float natural = font.getStringWidthFloat (hintText);
    // At 400 x 100 the limit is 0.8 * 400 / 0.7 = 457; a hint 600 wide at height 60 is scaled by
    // 0.98 * 457 / 600, to a height of about 45. The 0.98 leaves a little slack, and the test for
    // 0 avoids dividing by the width of an empty hint.
    if (natural > widest && natural > 0.0f)
        font = font.withHeight (font.getHeight () * 0.98f * widest / natural);
    return font;
}

// Sets up everything that needs no engine. The children are made with plain new and belong to this
// component, whose destructor deletes them.
LoopsViewComponent::LoopsViewComponent ()
{
    for (auto* choice : {"Standard", "Chromatic", "Slices", "Sampler"})
        mappingMode.choices.add (juce::String (choice));
    mappingMode.defaultValue.set ("Standard");
    mappingMode.value.set ("Standard");

    setWantsKeyboardFocus (true);

    loopInfo = new LoopInfoComponent ();
    loopInfo->setName ("loopInfo");
    addChildComponent (loopInfo);

    keyViewSettings.setProperty (viewSettingLoopsPerRow, 36, nullptr);
    keyViewSettings.setProperty (viewSettingNumRows, 2, nullptr);
    padViewSettings.setProperty (viewSettingLoopsPerRow, 6, nullptr);
    padViewSettings.setProperty (viewSettingNumRows, 1, nullptr);

    infoOverlay = new InfoOverlay ();
    // Clicks must pass through to the loops underneath. It also keeps the overlay out of the
    // getComponentAt probes in paintOverChildren, which would otherwise hit it first.
    infoOverlay->setInterceptsMouseClicks (false, false);
    addChildComponent (infoOverlay);
    // The loop components are added later and would cover the overlay without this.
    infoOverlay->setAlwaysOnTop (true);

    // The dialog and the menu are called through these two members, so either can be replaced
    // without changing the code that uses it.
    chooseFile = runRealFileChooser;
    showLoopMenu = [] (LoopsViewComponent& view, int) { return view.buildLoopMenu ().show (); };

    resized ();
}

// Undoes what connect registered, then deletes the children. The player instance must still be
// alive, since its command manager is used here.
LoopsViewComponent::~LoopsViewComponent ()
{
    if (editLoopIndexParameter != nullptr)
        editLoopIndexParameter->removeListener (this, false);
    if (triggerPlayModeParameter != nullptr)
        triggerPlayModeParameter->removeListener (this, false);
    // Another component may have become the first command target since the last loop menu; only
    // this view's own registration is taken back.
    if (instance != nullptr && instance->commandManager->getFirstCommandTarget (0) == this)
        instance->commandManager->setFirstCommandTarget (nullptr);
    // Also deletes the components handed to addLoopComponents, so their creator must not delete
    // them.
    deleteAllChildren ();
}

// Null until connect has run; callers that can be reached before that test for it.
SonivoEngine* LoopsViewComponent::getEngine () const noexcept
{
    return instance != nullptr ? instance->engine.get () : nullptr;
}

tvnControllableAPI::Parameter* getEditLoopIndexParameter (SonivoEngine& engine)
{
    return engine.getControllable ()->findParameter ("editLoopIndex");
}

// Call once, with an instance that outlives this view. The engine must have an "editLoopIndex"
// parameter, as it is used without a test, while "master.triggerPlayMode" may be missing.
void LoopsViewComponent::connect (SonivoPlayerInstance& playerInstance)
{
    jassert (instance == nullptr);
    instance = &playerInstance;
    auto& engine = *playerInstance.engine;
    editLoopIndexParameter = getEditLoopIndexParameter (engine);
    // Lets setEditLoop compare against the current index before it writes a new one.
    editLoopIndexValue.attach (editLoopIndexParameter->getValue ());
    editLoopIndexParameter->addListener (this, false);
    triggerPlayModeParameter = engine.getControllable ()->findParameter ("master.triggerPlayMode");
    if (triggerPlayModeParameter != nullptr)
        triggerPlayModeParameter->addListener (this, false);
    playerInstance.commandManager->registerAllCommandsForTarget (this);
    loopInfo->connect (&playerInstance);
}

// Takes ownership of the three components of the next loop. The loop index is not passed in: it is
// the number of keys added so far, so the calls must come in loop order to keep the three arrays
// parallel. The components stay hidden until resized or setViewMode shows them.
void LoopsViewComponent::addLoopComponents (KeyComponent* key, SoloMuteComponent* soloMute,
                                            PadComponent* pad)
{
    const int loopIndex = keyComponents.size ();
    addChildComponent (key);
    key->setOpaque (true);
    // White keys go behind the black ones, which overlap them and must be drawn on top and get the
    // clicks there.
    if (isWhiteKeyIndex (loopIndex))
        key->toBack ();
    addChildComponent (soloMute);
    addChildComponent (pad);
    keyComponents.add (key);
    soloMuteComponents.add (soloMute);
    padComponents.add (pad);
}

// Does nothing before connect or when the index is already set. A real change comes back through
// parameterChanged, which replaces the selection if the loop is not in it; callers that want to
// keep a selection add the loop first.
void LoopsViewComponent::setEditLoop (int loopIndex)
{
    if (editLoopIndexParameter == nullptr || editLoopIndexValue.get () == loopIndex)
        return;
    editLoopIndexParameter->getValue ()->setAsInt (loopIndex);
}

// Depends on viewMode, so a caller that switches modes has to fetch the old components before
// changing it.
juce::Array<juce::Component*> LoopsViewComponent::getCurrentComponents () const
{
    juce::Array<juce::Component*> components;
    if (viewMode == 0)
        components.addArray (keyComponents);
    else
        components.addArray (padComponents);
    return components;
}

// An index outside the array, such as -1, gives null, because juce::Array returns a default value
// there.
BaseLoopComponent* LoopsViewComponent::getLoopComponent (int loopIndex) const
{
    if (viewMode == 0)
        return keyComponents[loopIndex];
    return padComponents[loopIndex];
}

// A negative choice index, meaning no match, counts as 0, "Standard".
int LoopsViewComponent::getMappingMode () const
{
    return juce::jmax (0, mappingMode.def->getValue ()->getChoiceIndex ());
}

// An index for which the parameter has no choice leaves the mode as it was.
void LoopsViewComponent::setMappingMode (int choiceIndex)
{
    if (auto* choices = mappingMode.def->getChoices ())
        if (auto choice = choices->getItem (choiceIndex))
            mappingMode.def->getValue ()->assign (*choice);
}

// Repaints through the view and not the loop component, because the outlines are drawn by the
// view's paintOverChildren. The extra pixel on each side covers outline strokes that reach past
// the bounds: 20 x 100 becomes 22 x 102, cut to the view.
void repaintLoopArea (LoopsViewComponent& view, juce::Rectangle<int> bounds)
{
    const auto area = bounds.expanded (1).getIntersection (view.getLocalBounds ());
    if (! area.isEmpty ())
        view.repaint (area);
    view.updateInfoOverlay ();
}

// The hint is refreshed even if the index has no component, so calling this after a load or a
// clear is enough to update both.
void LoopsViewComponent::repaintLoop (int loopIndex)
{
    if (auto* component = getLoopComponent (loopIndex))
        repaintLoopArea (*this, component->getBounds ());
    else
        updateInfoOverlay ();
}

// Makes the loop the whole selection and the edit loop. An invalid index such as -1 only empties
// the selection and leaves the edit loop alone, which performClearKeys uses.
void LoopsViewComponent::selectLoop (int loopIndex)
{
    // Kept so that loops which lose their selection can be repainted at the end, once the new
    // selection is in place.
    const auto oldSelection = selection;
    selection.clearQuick ();
    selection.minimiseStorageOverheads ();
    auto* engine = getEngine ();
    // The engine clamps an index past its loops to the last one: such an index changes
    // nothing here rather than silently editing loop 71.
    const int numLoops = engine != nullptr ? engine->getNumLoops () : 0;
    if (loopIndex >= 0 && loopIndex < numLoops)
    {
        // Added before the edit loop is set: parameterChanged then finds it selected and does not
        // start another selectLoop.
        selection.add (loopIndex);
        setEditLoop (loopIndex);
    }
    sendChangeMessage ();
    for (auto i : oldSelection)
        repaintLoop (i);
    for (auto i : selection)
        repaintLoop (i);
}

// Appends without looking for duplicates, so the callers test isLoopSelected first. The order of
// adding matters: a shift-click extends from the last entry, and the load commands start at the
// first. The flags let a caller adding several loops send one message and repaint once at the end.
void LoopsViewComponent::addLoopToSelection (int loopIndex, bool sendChange, bool makeEditLoop,
                                             bool repaintSelection)
{
    auto* engine = getEngine ();
    if (engine != nullptr && loopIndex >= 0 && loopIndex < engine->getNumLoops ())
    {
        selection.add (loopIndex);
        if (makeEditLoop)
            setEditLoop (loopIndex);
    }
    if (sendChange)
        sendChangeMessage ();
    if (repaintSelection)
        for (auto i : selection)
            repaintLoop (i);
}

void LoopsViewComponent::removeLoopFromSelection (int loopIndex)
{
    selection.removeFirstMatchingValue (loopIndex); // shrinks its storage when under half used
    sendChangeMessage ();
    repaintLoop (loopIndex);
}

// Returns true when the click has been used up by the menu, alt or command handling. A plain
// click, a shift-click and any click on a loop without a sample return false. The modifiers are
// tested in order, so a popup click wins over alt, alt over command, and command over shift.
bool LoopsViewComponent::handleLoopMouseEvent (int loopIndex, const juce::MouseEvent& event)
{
    auto* engine = getEngine ();
    if (engine == nullptr || ! engine->loopHasSample (loopIndex))
        return false;
    const auto& mods = event.mods;

    if (mods.isPopupMenu ())
    {
        // A menu opened on an unselected loop acts on that loop alone; opened inside a multiple
        // selection, it keeps the selection and acts on all of it.
        if (! isLoopSelected (loopIndex))
            selectLoop (loopIndex);
        setEditLoop (loopIndex);
        // Has to precede the menu, whose command items look up their target, state and names
        // through the command manager.
        instance->commandManager->setFirstCommandTarget (this);
        const int result = showLoopMenu (*this, loopIndex);
        // Command items are carried out by the command manager; results outside the colour range
        // are ignored here.
        applyColourMenuResult (result);
        return true;
    }

    // An alt-click opens the loop for editing and changes the main view's layout. Once the mouse
    // has been dragged, alt belongs to the drag and is not treated as a click.
    if (mods.isAltDown () && ! event.mouseWasDraggedSinceMouseDown ())
    {
        setEditLoop (loopIndex);
        if (! isLoopSelected (loopIndex))
            selectLoop (loopIndex);
        if (auto* main = findParentComponentOfClass<SonivoMainComponent> ())
            main->updateScreenLayout (0, true);
        return true;
    }

    if (mods.isCommandDown ())
    {
        // Needs two or more selected loops, so a command-click cannot empty the selection. With
        // loops 3 and 7 selected, clicking 7 leaves 3, which becomes the edit loop.
        if (isLoopSelected (loopIndex) && selection.size () >= 2)
        {
            removeLoopFromSelection (loopIndex);
            setEditLoop (selection.isEmpty () ? 0 : selection.getFirst ());
        }
        else
        {
            if (! isLoopSelected (loopIndex))
                addLoopToSelection (loopIndex, true, true, true);
            setEditLoop (loopIndex);
        }
        return true;
    }

    // Extends the selection from the loop added last to the clicked one, in either direction. With
    // 10 as the last entry and a click on 7, k runs 9, 8, 7; loops without a sample or already
    // selected are passed over. If the clicked loop is the last entry itself, the loop body does
    // not run.
    if (mods.isShiftDown () && ! selection.isEmpty ())
    {
        const int last = selection.getLast ();
        const int step = last < loopIndex ? 1 : -1;
        for (int k = last + step; last != loopIndex; k += step)
        {
            // Only the clicked loop may become the edit loop, and messages and repaints are held
            // back until the range is complete.
            if (! isLoopSelected (k) && engine->loopHasSample (k))
                addLoopToSelection (k, false, k == loopIndex, false);
            if (k == loopIndex)
                break;
        }
        setEditLoop (loopIndex);
        for (auto i : selection)
            repaintLoop (i);
        sendChangeMessage ();
        return false;
    }
    return false;
}

// Serves both parameters followed by this view. An edit loop changed from elsewhere replaces the
// selection; one that is already selected leaves it alone, which is what keeps a multiple
// selection intact while setEditLoop is used on it.
void LoopsViewComponent::parameterChanged (
    const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& parameter)
{
    if (editLoopIndexParameter == nullptr)
        return;
    const int editLoop = editLoopIndexParameter->getValue ()->getAsInt ();
    if (! isLoopSelected (editLoop))
        selectLoop (editLoop);
    // Turning play mode on triggers the selected loops at once. This comes after the selection
    // update above, so a newly selected edit loop is included.
    if (parameter.get () == triggerPlayModeParameter && parameter->getValue ()->getAsBool ())
        for (auto i : selection)
            if (auto* loop = getEngine ()->getLoop (i))
                loop->requestTrigger (true, 1.0f);
}

// The hint is shown while no loop in the tested range has a file name. Loops past the engine's
// list, or without a "fileName" parameter, count as empty.
void LoopsViewComponent::updateInfoOverlay ()
{
    auto* engine = getEngine ();
    if (engine == nullptr)
        return;
    const auto& settings = viewMode == 0 ? keyViewSettings : padViewSettings;
    const int offset = settings[viewSettingOffset];
    const int perRow = settings[viewSettingLoopsPerRow];
    bool anyLoaded = false;
    for (int i = juce::jmax (0, offset); i < juce::jmax (offset, offset + perRow); ++i)
        if (auto* loop = engine->getLoop (i))
            if (auto* fileName = loop->getControllable ()->findParameter ("fileName"))
                anyLoaded = anyLoaded || fileName->getValue ()->toString ().isNotEmpty ();
    infoOverlay->setVisible (! anyLoaded);
}

juce::Array<juce::Colour> LoopsViewComponent::getKeyColourPalette ()
{
    juce::Array<juce::Colour> colours;
    // The leading :: is needed: without it the name would mean this method, which would then call
    // itself.
    for (auto argb : ::getKeyColourPalette ())
        colours.add (juce::Colour (argb));
    return colours;
}

// Gives an empty menu before connect. Colour entries get consecutive results from
// firstColourMenuResult on, which applyColourMenuResult turns back into palette positions; the two
// must stay in step.
juce::PopupMenu LoopsViewComponent::buildLoopMenu ()
{
    juce::PopupMenu menu;
    if (instance == nullptr)
        return menu;
    addLoopMenuItems (menu, *instance->commandManager);
    juce::PopupMenu colours;
    const auto palette = getKeyColourPalette ();
    for (int i = 0; i < palette.size (); ++i)
        colours.addColouredItem (firstColourMenuResult + i, "Colour " + juce::String (i + 1),
                                 palette[i]);
    menu.addSubMenu ("Colour", colours);
    return menu;
}

// Result firstColourMenuResult + 2 is the entry "Colour 3" and picks palette[2]. Any result
// outside the palette's range, including that of a dismissed menu, changes nothing.
void LoopsViewComponent::applyColourMenuResult (int menuResult)
{
    const auto palette = getKeyColourPalette ();
    auto* engine = getEngine ();
    if (engine == nullptr || menuResult < firstColourMenuResult ||
        menuResult >= firstColourMenuResult + palette.size ())
        return;
    auto colour = palette[menuResult - firstColourMenuResult];
    // The label text colour is stored as opaque black, so the text written for it is "ff000000".
    if (colour == SonivoPalette::labelTextColour)
        colour = juce::Colour (0xff000000u);
    const auto text = juce::String::toHexString ((juce::int64)colour.getARGB ());
    for (auto i : selection)
        if (auto* loop = engine->getLoop (i))
            if (auto* code = loop->getControllable ()->findParameter ("colourCode"))
                code->getValue ()->setFromString (text);
}

// View 0 is the keyboard, any other value the pads. Settings of the hidden view are stored too and
// take effect when setViewMode switches to it.
void LoopsViewComponent::setNumLoopsPerRow (int view, int n)
{
    (view == 0 ? keyViewSettings : padViewSettings).setProperty (viewSettingLoopsPerRow, n, nullptr);
    resized ();
}

void LoopsViewComponent::setNumRows (int view, int n)
{
    (view == 0 ? keyViewSettings : padViewSettings).setProperty (viewSettingNumRows, n, nullptr);
    resized ();
}

// Moving the first visible loop also changes which loops the hint depends on, hence the extra
// update.
void LoopsViewComponent::setOffset (int view, int offset)
{
    (view == 0 ? keyViewSettings : padViewSettings).setProperty (viewSettingOffset, offset, nullptr);
    updateInfoOverlay ();
    resized ();
}

// The old components are hidden before viewMode changes, because getCurrentComponents would return
// the new ones afterwards. The new ones are all shown at first; resized then hides those outside
// the visible range.
void LoopsViewComponent::setViewMode (int mode)
{
    for (auto* c : getCurrentComponents ())
        c->setVisible (false);
    if (viewMode == 0)
        for (auto* c : soloMuteComponents)
            c->setVisible (false);
    viewMode = mode;
    for (auto* c : getCurrentComponents ())
        c->setVisible (true);
    updateInfoOverlay ();
    resized ();
}

// Places the components of the current view from its row count, loops per row and offset. Before
// any loop components have been added there is nothing to place and it returns early, as it does
// when the constructor calls it.
void LoopsViewComponent::resized ()
{
    const auto components = getCurrentComponents ();
    if (components.isEmpty ())
        return;
    const auto& settings = viewMode == 0 ? keyViewSettings : padViewSettings;
    const int numRows = settings[viewSettingNumRows];
    const int perRow = settings[viewSettingLoopsPerRow];
    const int offset = settings[viewSettingOffset];
    const float w = (float)getWidth ();
    const float h = (float)getHeight ();

    float gridTop = 0.0f, gridH = h;
    const bool oneRowKeys = viewMode == 0 && numRows == 1;
    // A single row of keys shares the height with the sample line below and the solo and mute
    // controls above. At a height of 200 the line gets 26, leaving h1 = 174; s = 174 - 0.5 * 174 /
    // 0.87 = 74 goes to the controls and the last 100 to the keys, so the keys take half of the
    // view.
    if (oneRowKeys)
    {
        const float infoH = juce::jmin (h, 0.13f * h);
        const float h1 = h - infoH;
        loopInfo->setBounds (juce::Rectangle<float> (0.0f, h1, w, infoH).toNearestInt ());
        loopInfo->setVisible (true);
        const float s = juce::jmin (h1, h1 + 0.5f * h1 / -0.87f);
        gridTop = s;
        gridH = h1 - s;
    }
    else
        loopInfo->setVisible (false);
    for (auto* c : soloMuteComponents)
        c->setVisible (oneRowKeys);

    // Start from all hidden, so that loops which have left the visible range disappear; the rows
    // below show just the ones they place.
    for (auto* c : components)
        c->setVisible (false);

    // A zero or negative setting would divide by zero or never advance; all loops then stay
    // hidden.
    if (numRows > 0 && perRow > 0)
    {
        // Whole pixels, with a gap of one pixel between rows: 201 high with two rows gives (201 -
        // 1) / 2 = 100 each.
        const int rowH = (int)((gridH - (float)(numRows - 1)) / (float)numRows);
        float remaining = gridH;
        const int wi = juce::roundToInt (w);
        // Rows are stacked from the bottom up, so the lowest loops are at the bottom. For the 201
        // pixels above, row 0 gets y = 101, the gap takes one pixel and row 1 gets y = 0.
        for (int row = 0, first = offset; row < numRows && first < components.size ();
             ++row, first += perRow)
        {
            const float rh = juce::jmin (remaining, (float)rowH);
            const int y = juce::roundToInt (gridTop + remaining - rh);
            remaining = (remaining - rh) - juce::jmin (1.0f, remaining - rh);
            // The last row may be short when the offset leaves fewer loops than a full row.
            const int end = juce::jmin (components.size (), first + perRow);
            if (viewMode != 0)
            {
                // Pads have one-pixel gaps: six in 605 pixels are (605 - 5) / 6 = 100 wide and
                // start at 0, 101, 202 and so on. Limiting each step to the free width keeps the
                // last pad inside the view.
                const int padW = (wi - (perRow - 1)) / perRow;
                int x = 0, free = wi;
                for (int k = first; k < end; ++k)
                {
                    const int step = juce::jmin (free, padW + 1);
                    components[k]->setBounds (x, y, juce::jmin (step, padW), juce::roundToInt (rh));
                    components[k]->setVisible (true);
                    x += step;
                    free -= step;
                }
            }
            else
            {
                juce::Array<juce::Rectangle<float>> keys;
                computeKeyboardKeyBounds (keys, first, perRow,
                                          {0.0f, (float)y, (float)wi, (float)juce::roundToInt (rh)});
                // The computed rectangles start at the row's first key, so they are indexed by k -
                // first and not by the loop index.
                for (int k = first; k < end; ++k)
                {
                    const auto bounds = keys[k - first].toNearestInt ();
                    components[k]->setBounds (bounds);
                    components[k]->setVisible (true);
                    // The controls fill the space between the view's top and the key's top, as
                    // wide as the key.
                    if (auto* soloMute = soloMuteComponents[k - first])
                        soloMute->setBounds (bounds.getX (), 0, bounds.getWidth (),
                                             juce::jmax (bounds.getY (), 0));
                }
            }
        }
    }
    infoOverlay->setBounds (getLocalBounds ());
}

// Outlines keys that are soloed, muted, under a drag or part of a multiple selection. It has to
// run after the children have painted, as the keys are opaque and would cover the lines. Each
// outline follows the visible shape of its key, so a white key's line goes round the black keys in
// front of it.
void LoopsViewComponent::paintOverChildren (juce::Graphics& g)
{
    if (viewMode != 0 || keyComponents.isEmpty ())
        return;
    auto* engine = getEngine ();
    auto* mixer = engine != nullptr ? engine->getLoopMixer () : nullptr;
    // White keys first, then black ones, in the same order as they are stacked, so a black key's
    // outline is not crossed by a neighbour's.
    for (const bool white : {true, false})
        for (int i = 0; i < keyComponents.size (); ++i)
        {
            auto* key = keyComponents[i];
            if (isWhiteKeyIndex (i) != white || ! key->isVisible ())
                continue;
            const bool soloed = mixer != nullptr && mixer->isLoopSoloed (i);
            const bool muted = mixer != nullptr && mixer->isLoopMuted (i);
            const bool dropHighlight = key->dropHighlight;
            juce::Colour colour (0x00000000u);
            // One selected loop on its own gets no outline here; from two on, the selected ones
            // do. White for a drag or a selection wins over the solo colour, and solo over mute.
            // Keys outside a multiple selection end up transparent and are skipped.
            if (soloed || muted || dropHighlight || selection.size () >= 2)
            {
                if (dropHighlight || isLoopSelected (i))
                    colour = juce::Colour (0xffffffffu);
                else if (soloed)
                    colour = SonivoPalette::soloColour;
                else if (muted)
                    colour = SonivoPalette::muteColour;
                else
                    colour = juce::Colour (0x00ffffffu);
            }
            if (colour.isTransparent ())
                continue;

            const auto b = key->getBounds ();
            // A white key is inset by a pixel on each side, a black one only at the top: bounds of
            // (10, 74, 20, 100) give (11, 75, 18, 98) for white and (10, 75, 20, 99) for black.
            auto inner = white ? juce::Rectangle<int> (b.getX () + 1, b.getY () + 1,
                                                       b.getWidth () - 2, b.getHeight () - 2)
                               : juce::Rectangle<int> (b.getX (), b.getY () + 1, b.getWidth (),
                                                       b.getHeight () - 1);
            if (inner.isEmpty ())
                continue;
            juce::RectangleList<float> region (inner.toFloat ());
            const int x = b.getX (), y = b.getY ();
            const int dx = juce::jmax (b.getWidth () - 2, 0) + 1;
            const int dy = juce::jmax (b.getHeight () - 2, 0) + 1;
            // Probes just inside the four corners for keys lying in front. A black key overlaps a
            // white one at an upper corner, so its bounds are cut out of the region; where the key
            // itself is hit, nothing is removed.
            for (auto corner : {juce::Point<int> (x + 1, y + 1), juce::Point<int> (x + dx, y + 1),
                                juce::Point<int> (x + dx, y + dy), juce::Point<int> (x + 1, y + dy)})
            {
                auto* found = getComponentAt (corner);
                if (found != nullptr && found != key && dynamic_cast<BaseLoopComponent*> (found) != nullptr)
                    region.subtract (found->getBounds ().toFloat ());
            }

            // The outer boundary of the region: every rectangle's edges, less the parts along
            // which two rectangles of the region touch.
            juce::Array<juce::Line<float>> edges;
            // After the cuts the region may consist of several rectangles. Each one's four edges
            // are trimmed against all the others, as drawing them whole would put lines across the
            // inside of the key.
            for (auto r : region)
            {
                juce::Array<juce::Line<float>> pieces;
                pieces.add (juce::Line<float> (r.getTopLeft (), r.getTopRight ()));
                pieces.add (juce::Line<float> (r.getTopRight (), r.getBottomRight ()));
                pieces.add (juce::Line<float> (r.getBottomRight (), r.getBottomLeft ()));
                pieces.add (juce::Line<float> (r.getBottomLeft (), r.getTopLeft ()));
                for (auto other : region)
                {
                    if (other == r)
                        continue;
                    juce::Line<float> shared;
                    bool horizontal = false, found = false;
                    // The exact float comparisons work because the coordinates come from
                    // whole-pixel bounds.
                    if (r.getBottom () == other.getY () || r.getY () == other.getBottom ())
                    {
                        const float ly = r.getBottom () == other.getY () ? r.getBottom () : r.getY ();
                        const float l = juce::jmax (r.getX (), other.getX ());
                        const float rr = juce::jmin (r.getRight (), other.getRight ());
                        // Rectangles that meet only at a corner share no stretch of edge, so
                        // nothing is to be removed for them.
                        if (rr > l)
                        {
                            shared = {l, ly, rr, ly};
                            horizontal = found = true;
                        }
                    }
                    else if (r.getRight () == other.getX () || r.getX () == other.getRight ())
                    {
                        const float lx = r.getRight () == other.getX () ? r.getRight () : r.getX ();
                        const float t = juce::jmax (r.getY (), other.getY ());
                        const float bt = juce::jmin (r.getBottom (), other.getBottom ());
                        if (bt > t)
                        {
                            shared = {lx, t, lx, bt};
                            found = true;
                        }
                    }
                    if (! found)
                        continue;
                    // Rebuilds the list of pieces without the shared stretch. If one rectangle
                    // spans x 11 to 29 and the one above it 11 to 24, the shared part is 11 to 24
                    // and the lower one's top edge keeps 24 to 29.
                    juce::Array<juce::Line<float>> next;
                    for (auto e : pieces)
                    {
                        const bool eHorizontal = e.getStartY () == e.getEndY ();
                        const bool sameLine = horizontal ? (eHorizontal && e.getStartY () == shared.getStartY ())
                                                         : (! eHorizontal && e.getStartX () == shared.getStartX ());
                        if (! sameLine)
                        {
                            next.add (e);
                            continue;
                        }
                        auto lo = [&] (juce::Point<float> p) { return horizontal ? p.x : p.y; };
                        // The edges run round the rectangle, so the bottom and left ones go
                        // backwards; min and max put the ends in ascending order before they are
                        // compared.
                        const float a = juce::jmin (lo (e.getStart ()), lo (e.getEnd ()));
                        const float bEnd = juce::jmax (lo (e.getStart ()), lo (e.getEnd ()));
                        const float sa = juce::jmin (lo (shared.getStart ()), lo (shared.getEnd ()));
                        const float sb = juce::jmax (lo (shared.getStart ()), lo (shared.getEnd ()));
                        auto make = [&] (float from, float to)
                        {
                            return horizontal ? juce::Line<float> (from, e.getStartY (), to, e.getStartY ())
                                              : juce::Line<float> (e.getStartX (), from, e.getStartX (), to);
                        };
                        if (sb <= a || sa >= bEnd)
                        {
                            next.add (e);
                            continue;
                        }
                        // Cutting out the middle of an edge can leave a piece on either side, a
                        // cut at one end leaves one, and a cut along the full length none.
                        if (sa > a)
                            next.add (make (a, sa));
                        if (sb < bEnd)
                            next.add (make (sb, bEnd));
                    }
                    // The next rectangle has to trim what is left, not the full edges again.
                    pieces = next;
                }
                edges.addArray (pieces);
            }
            // The pieces are gathered in one path and filled together, each as a strip one pixel
            // thick.
            juce::Path outline;
            for (auto e : edges)
                if (e.getLength () > 0.0f)
                    outline.addLineSegment (e, 1.0f);
            if (! outline.isEmpty ())
            {
                g.setColour (colour);
                g.fillPath (outline);
            }
        }
}

// Commands this view does not handle go on to the nearest parent component that is a command
// target.
juce::ApplicationCommandTarget* LoopsViewComponent::getNextCommandTarget ()
{
    return findFirstTargetParentComponent ();
}

void LoopsViewComponent::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    // 10011 is listed too: the command manager offers no command that no target lists, and
    // the "Clear" menu shows it.
    commands.addArray ({clearSelectedKeysCommand, clearKeyboardHalfCommand, clearAllCommand,
                        vivaroNormalCommand, vivaroWideCommand, exportModifiedCommand,
                        exportOriginalCommand, sampleInBrowserCommand, copySettingsCommand,
                        pasteSettingsCommand});
}

// Asked again whenever menus or command states are refreshed, so names and enabled states follow
// the current selection. It can be asked before connect, hence the fixed loop count when there is
// no engine.
void LoopsViewComponent::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& result)
{
    auto* engine = getEngine ();
    const int numLoops = engine != nullptr ? engine->getNumLoops () : SonivoEngine::numLoops;
    const bool multi = selection.size () >= 2;
    auto set = [&] (const char* name, const char* description, bool disabled)
    {
        result.setInfo (name, description, {}, 0);
        result.setActive (! disabled);
    };
    switch (id)
    {
        case loadSampleCommand:
            set ("Load Sample", "Map a single sample from the file system to the current loop", false);
            break;
        case loadFolderCommand:
            set ("Load Folder", "Map all samples in a folder, beginning at the selected loop", false);
            break;
        case clearSelectedKeysCommand:
            set ("Clear Selected Keys", "Unload sample from the selected key (s) and reset all parameters", false);
            break;
        // The name is put together at run time, so it replaces the empty one given to set. With 72
        // loops, a first selected loop of 35 says "Lower" and 36 says "Upper", the same split that
        // perform uses.
        case clearKeyboardHalfCommand:
            set ("", "Unload all samples from the lower or upper keyboard", false);
            result.shortName = juce::String ("Clear ") +
                               (getFirstSelectedLoop () < numLoops / 2 ? "Lower" : "Upper") +
                               " Keyboard";
            break;
        case clearAllCommand: set ("Clear All", "Unload all samples from the keyboard", false); break;
        case vivaroNormalCommand:
            set ("Normal", "Randomly loads samples based on a narrow instrument group", false);
            break;
        case vivaroWideCommand:
            set ("Wide", "Randomly loads samples based on a narrow instrument group", false);
            break;
        case exportOriginalCommand:
            set ("Export Original", "Export the original samples from the soundbank (not stretched or modified in any way)", false);
            break;
        case exportModifiedCommand:
            set ("Export Modified", "Export the sample with loop range and all parameters applied", false);
            break;
        // Showing a sample and copying settings each read a single loop, so both are disabled for
        // a multiple selection.
        case sampleInBrowserCommand:
            set ("Sample in Browser", "Reveals the location of this sample in the library", multi);
            break;
        case copySettingsCommand:
            set ("Copy Settings", "Copies parameter values of the selected key", multi);
            break;
        // Disabled until performCopySettings has stored something.
        case pasteSettingsCommand:
            set ("Paste Settings", "Applies the previously copied parameters to all selected keys",
                 copiedSettings == nullptr);
            break;
        default: break;
    }
}

// One transaction holds the actions for all the keys, so a single undo brings them all back. The
// selection is emptied afterwards, while the edit loop keeps its index.
void LoopsViewComponent::performClearKeys (const juce::String& name, const juce::Array<int>& loops)
{
    auto& undo = *instance->undoManager;
    undo.beginNewTransaction (name);
    for (auto i : loops)
        undo.perform (new ClearKeyAction (getEngine (), i));
    selectLoop (-1);
}

bool LoopsViewComponent::perform (const InvocationInfo& info)
{
    auto* engine = getEngine ();
    // The perform methods below use the engine and the instance without testing them, so they may
    // only be reached past this check.
    if (engine == nullptr)
        return false;
    const int numLoops = engine->getNumLoops ();
    switch (info.commandID)
    {
        case loadSampleCommand: return performLoadSample ();
        case loadFolderCommand: return performLoadFolder ();
        case clearSelectedKeysCommand:
        {
            juce::String name;
            if (selection.size () >= 2)
                name = "Clear " + juce::String (selection.size ()) + " keys";
            else if (selection.size () == 1)
                name = "Clear key " + SonivoEngine::getKeyName (selection.getFirst ());
            // Passed as a copy, because performClearKeys takes a reference and empties the
            // selection itself.
            performClearKeys (name, juce::Array<int> (selection));
            return true;
        }
        case clearKeyboardHalfCommand:
        {
            // With 72 loops half is 36: a first selected loop of 40 clears 36 to 71, one of 10
            // clears 0 to 35.
            const int half = (int)(numLoops * 0.5);
            const bool upper = getFirstSelectedLoop () >= half;
            juce::Array<int> loops;
            for (int i = 0; i < half; ++i)
                loops.add (upper ? half + i : i);
            performClearKeys (juce::String ("Clear ") + (upper ? "Upper" : "Lower") + " Keyboard",
                              loops);
            return true;
        }
        case clearAllCommand:
        {
            juce::Array<int> loops;
            for (int i = 0; i < numLoops; ++i)
                loops.add (i);
            performClearKeys ("Clear All Keys", loops);
            return true;
        }
        case vivaroNormalCommand:
        case vivaroWideCommand: return true;
        case exportOriginalCommand:
        {
            // The task is a local object, so it ends with this call; the result of runThread
            // becomes the command's result.
            ExportOriginalSampleTask task (*engine, engine->getLibrary (), selection);
            return task.runThread ();
        }
        case exportModifiedCommand:
        {
            ExportRenderedSampleTask task (*engine, selection);
            return task.runThread ();
        }
        case sampleInBrowserCommand: performSampleInBrowser (); return true;
        case copySettingsCommand: return performCopySettings ();
        case pasteSettingsCommand: performPasteSettings (); return true;
        default: return false;
    }
}

// Loads one file into the first selected loop, whatever else is selected. Without a selection it
// returns false; a cancelled dialog returns true, since the command was handled, and leaves the
// undo history untouched.
bool LoopsViewComponent::performLoadSample ()
{
    if (selection.isEmpty ())
        return false;
    const auto file = chooseFile ("Please select the wav file you want to load...",
                                  SonivoSettings::getSampleFolder (), "*.wav", false);
    if (file == juce::File () || ! file.existsAsFile ())
        return true;
    // Remembered as the starting folder of the next dialog, for files and folders alike.
    SonivoSettings::setSampleFolder (file.getParentDirectory ());
    auto& undo = *instance->undoManager;
    undo.beginNewTransaction ("Load Sample '" + file.getFileNameWithoutExtension () + "'");
    undo.perform (new LoadSampleFromFileAction (getEngine (), selection.getFirst (),
                                                editLoopIndexParameter, file.getFullPathName (),
                                                nullptr, 1.0, -13, nullptr));
    return true;
}

// Maps the folder's wav files to consecutive loops from the first selected one, as a single undo
// step. Subfolders are not searched, and the files keep the order in which the search returns
// them.
bool LoopsViewComponent::performLoadFolder ()
{
    if (selection.isEmpty ())
        return false;
    const auto folder = chooseFile ("Please select the folder you want to load...",
                                    SonivoSettings::getSampleFolder (), {}, true);
    if (folder == juce::File () || ! folder.isDirectory ())
        return true;
    SonivoSettings::setSampleFolder (folder);
    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.wav");
    if (files.isEmpty ())
        return false;
    // Read before the loads begin: the actions are given the edit loop parameter, and a change to
    // it can replace the selection through parameterChanged.
    const int first = selection.getFirst ();
    const int numLoops = getEngine ()->getNumLoops ();
    auto& undo = *instance->undoManager;
    undo.beginNewTransaction ("Load Folder '" + folder.getFileName () + "'");
    // Files beyond the last loop are left out: starting at 70 of 72 loops, five files fill only 70
    // and 71.
    for (int k = 0; k < files.size () && first + k < numLoops; ++k)
        undo.perform (new LoadSampleFromFileAction (getEngine (), first + k, editLoopIndexParameter,
                                                    files[k].getFullPathName (), nullptr, 1.0,
                                                    -13, nullptr));
    return true;
}

// Stores the first selected loop's parameters as XML, a snapshot that later edits of that loop do
// not alter. It replaces the previous copy and is what enables the paste command.
bool LoopsViewComponent::performCopySettings ()
{
    auto* loop = getEngine ()->getLoop (getFirstSelectedLoop ());
    if (loop == nullptr)
        return false;
    const auto state = tvnControllableToolbox::saveControllableToXml (loop->getControllable ());
    copiedSettings = new SharedXmlDocument (state);
    return true;
}

// Applies the same stored document to each selected loop within one transaction, so one undo
// reverts the whole paste.
void LoopsViewComponent::performPasteSettings ()
{
    if (copiedSettings == nullptr)
        return;
    auto& undo = *instance->undoManager;
    undo.beginNewTransaction ("Paste settings to " + juce::String (selection.size ()) + " keys");
    for (auto i : selection)
        undo.perform (new PasteLoopParametersAction (getEngine (), i, copiedSettings));
}

void LoopsViewComponent::performSampleInBrowser ()
{
    // An empty loop, or one past the loop list, has no sample to show: nothing changes.
    auto* loop = getEngine ()->getLoop (getFirstSelectedLoop ());
    auto* fileName = loop != nullptr ? loop->getControllable ()->findParameter ("fileName") : nullptr;
    const auto url = fileName != nullptr ? fileName->getValue ()->toString () : juce::String ();
    // The browser is reached through the parent main view. If this view is not inside one, or its
    // browser screen is missing or of another type, the command quietly does nothing.
    auto* main = findParentComponentOfClass<SonivoMainComponent> ();
    auto* screen = main != nullptr ? dynamic_cast<BrowserScreen*> (main->browserScreen.get ()) : nullptr;
    if (url.isEmpty () || screen == nullptr)
        return;
    screen->getListArea ().getContainer ().revealItem (url);
}
