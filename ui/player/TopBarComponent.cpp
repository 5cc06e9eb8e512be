/*
 * Builds the top bar, binds it to an engine and lays it out. The constructor creates the children
 * without an engine; connect later looks up the parameters and registers the bar as listener to
 * both tempos. A tempo change reaches parameterChanged, which sets the "BPM" button's state and
 * calls resized, because the tempo text is centred there. resized cuts slots off a FreeStripe from
 * the right and gives the small browser what is left. It addresses the spacers by index, so the
 * constructor must have added all five before the first layout.
 */
#include "ui/player/TopBarComponent.h"

#include "controllable/toolbox/ControllableComponentConnector.h"
#include "engine/core/SonivoEngine.h"
#include "plugin/SonivoPlayerInstance.h"
#include "ui/foundation/drawing/ButtonImages.h"
#include "ui/foundation/drawing/Icons.h"
#include "ui/foundation/lookandfeel/SonivoLookAndFeel.h"
#include "ui/foundation/lookandfeel/TextButtonStyle.h"
#include "ui/foundation/toolkit/ComponentOwnedObjectDeleteHelper.h"
#include "ui/player/DrawableButtonRelativeEdgeSizeMaintainer.h"
#include "ui/browser/SmallBrowser.h"

namespace
{
const char* const tempoTooltip = "Master tempo. BPM turns red if realtime stretching is enabled";
const char* const helpTooltip = "Introduction, Manual and Tutorials";

/** The button owns its look and feel, deleted with it. */
void giveButtonItsLookAndFeel (juce::Component& component, juce::LookAndFeel* lookAndFeel)
{
    // JUCE's setLookAndFeel does not take ownership, so the object would leak without the helper
    // attached next. Pass a new object for each button: a shared one would be deleted with the
    // first of them.
    component.setLookAndFeel (lookAndFeel);
    tarvon::ComponentOwnedObjectDeleteHelper<juce::LookAndFeel>::attach (
        component, lookAndFeel, true, new tarvon::ComponentOwnedLookAndFeelDeleteHelper ());
}

/** The free stripe of the bar from which the slots are taken, each never wider than what
    remains. */
struct FreeStripe
{
    // The free range runs from left up to, not including, right. For widths of 0 or more left
    // never passes right, because each take is cut to what remains.
    int left, right;

    int takeLeft (int width)
    {
        const int w = juce::jmin (width, right - left);
        const int x = left;
        left += w;
        return x;
    }
    /** Returns the slot's x; width receives the slot's actual width. */
    int takeRight (int wanted, int& width)
    {
        // With 10 pixels left and 32 wanted, width becomes 10 and the slot starts at left; later
        // takes get width 0. With a range of 0 to 100, taking 30 returns 70.
        width = juce::jmin (wanted, right - left);
        right -= width;
        return right;
    }
    int takeRight (int wanted)
    {
        int unused = 0;
        return takeRight (wanted, unused);
    }
};
} // namespace

void TopBarComponent::SpacerComponent::paint (juce::Graphics& g)
{
    g.setColour (colour);
    g.fillRect (g.getClipBounds ());
}

TopBarComponent::TopBarComponent (std::unique_ptr<MainMenuSource> source)
    : smallBrowser (std::make_unique<SmallBrowser> ()),
      tempoEditor (std::make_unique<juce::TextEditor> ("master output bpm")),
      helpButton (std::make_unique<juce::TextButton> ("?")),
      tempoButton (std::make_unique<juce::TextButton> ("master.renderTrigger")),
      settingsButton (
          std::make_unique<juce::DrawableButton> ("Settings", juce::DrawableButton::ImageFitted)),
      viewModeButton (
          std::make_unique<juce::DrawableButton> ("ViewMode", juce::DrawableButton::ImageFitted)),
      viewSizeButton (
          std::make_unique<juce::DrawableButton> ("ViewSize", juce::DrawableButton::ImageFitted)),
      menuArea (std::make_unique<MenuAreaComponent> ()),
      menuModel (source != nullptr ? std::move (source) : createMainMenuSource ())
{
    // setSmallBrowser gives a replacement the same name, so a lookup by name finds whichever
    // component fills the slot.
    smallBrowser->setName ("smallBrowser");
    addAndMakeVisible (*smallBrowser);

    addAndMakeVisible (*tempoEditor);
    tempoEditor->setTooltip (tempoTooltip);
    tempoEditor->setMultiLine (false);
    tempoEditor->setReadOnly (false);
    tempoEditor->setText ({}, false);
    tempoEditor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (barColour));
    tempoEditor->setColour (juce::TextEditor::outlineColourId, juce::Colour (0xFFBFBBB0));
    tempoEditor->setColour (juce::TextEditor::textColourId, juce::Colour (0xFFFFFFFF));
    tempoEditor->setColour (juce::TextEditor::highlightColourId, juce::Colour (0xFFFFFFFF));
    tempoEditor->setColour (juce::CaretComponent::caretColourId, juce::Colour (tempoTextColour));

    addAndMakeVisible (*tempoButton);
    // This changes the visible text alone; the component's name stays "master.renderTrigger" from
    // the constructor.
    tempoButton->setButtonText ("BPM");
    tempoButton->setTooltip (tempoTooltip);
    tempoButton->setColour (juce::TextButton::buttonColourId, juce::Colour (barColour));
    // The on and off backgrounds are equal, so the toggle state that parameterChanged sets shows
    // in the text colour alone.
    tempoButton->setColour (juce::TextButton::buttonOnColourId, juce::Colour (barColour));
    tempoButton->setColour (juce::TextButton::textColourOffId, juce::Colour (tempoTextColour));
    tempoButton->setColour (juce::TextButton::textColourOnId, juce::Colour (tempoDifferColour));
    giveButtonItsLookAndFeel (*tempoButton, new SonivoLookAndFeel ());

    menuArea->setTooltip (helpTooltip);
    addAndMakeVisible (*menuArea);

    addAndMakeVisible (*helpButton);
    helpButton->setTooltip (helpTooltip);
    helpButton->setColour (juce::TextButton::textColourOnId, juce::Colour (iconColour));
    helpButton->setColour (juce::TextButton::textColourOffId, juce::Colour (iconColour));
    helpButton->setColour (juce::TextButton::buttonColourId, juce::Colour (barColour));
    helpButton->setColour (juce::TextButton::buttonOnColourId, juce::Colour (barColour));
    helpButton->onClick = [this] { showMenuFor (*helpButton, "Help"); };
    giveButtonItsLookAndFeel (*helpButton, new TextButtonStyle ());

    // Spacers 0 and 1. The order of creation fixes the indices that resized uses, not the place on
    // screen, so adding or removing a call here means adjusting the indices there.
    addSpacer ();
    addSpacer ();

    {
        juce::Path gear;
        createSettingsIconPath (gear);
        setPathButtonImages (*settingsButton, gear, gear, true, juce::Colour (iconColour),
                             juce::Colour (iconColour), juce::Colour (0x00000000));
        addSpacer ();
        addAndMakeVisible (*settingsButton);
        DrawableButtonRelativeEdgeSizeMaintainer::attach (*settingsButton, 0.13f);
        settingsButton->onClick = [this] { showMenuFor (*settingsButton, "Sonivo"); };
    }

    addSpacer ();

    {
        // The three bars with two gaps of 8 fill the same 80 × 80 box as the square (3 × 21.33 + 2
        // × 8 = 80), so the fitted icon keeps its size when the images change places.
        juce::Path square, bars;
        square.addRectangle (0.0f, 0.0f, 80.0f, 80.0f);
        bars.addRectangle (0.0f, 0.0f, 80.0f, 21.333334f);
        bars.addRectangle (0.0f, 29.333334f, 80.0f, 21.333334f);
        bars.addRectangle (0.0f, 58.666668f, 80.0f, 21.333334f);
        setPathButtonImages (*viewModeButton, square, bars, true, juce::Colour (iconColour),
                             juce::Colour (iconColour), juce::Colour (0x00000000));
        // This button gets no onClick: its action comes from the binding to "BrowserOnlyMode" made
        // in connect.
        viewModeButton->setTooltip ("Wavelens / Browser view");
        addAndMakeVisible (*viewModeButton);
    }

    addSpacer ();

    {
        juce::Path corners;
        createCornerMarksIconPath (corners);
        setPathButtonImages (*viewSizeButton, corners, corners, false, juce::Colour (iconColour),
                             juce::Colour (iconColour), juce::Colour (0x00000000));
        viewSizeButton->setTooltip ("Select window size");
        addAndMakeVisible (*viewSizeButton);
        DrawableButtonRelativeEdgeSizeMaintainer::attach (*viewSizeButton, 0.13f);
        viewSizeButton->onClick = [this] { showMenuFor (*viewSizeButton, "UISize"); };
    }
}

TopBarComponent::~TopBarComponent ()
{
    // The parameters are reference-counted and can outlive the bar, so it must leave their
    // listener lists before it goes. Both pointers are null if connect never ran.
    for (auto* p : {masterBpm.get (), outputBpm.get ()})
        if (p != nullptr)
            p->removeListener (this, false);
    menuModel.reset ();
    // OwnedArray::remove deletes the spacer; going from the back keeps the remaining indices
    // valid.
    for (int i = spacers.size (); --i >= 0;)
        spacers.remove (i);
    menuArea.reset ();
    viewSizeButton.reset ();
    viewModeButton.reset ();
    settingsButton.reset ();
    tempoButton.reset ();
    helpButton.reset ();
    tempoEditor.reset ();
    smallBrowser.reset ();
    masterBpm = nullptr;
    outputBpm = nullptr;
}

TopBarComponent::SpacerComponent& TopBarComponent::addSpacer ()
{
    // The array owns the spacer, so the returned reference holds until the destructor empties the
    // array.
    auto* spacer = spacers.add (new SpacerComponent (juce::Colour (spacerColour)));
    addAndMakeVisible (spacer);
    return *spacer;
}

void TopBarComponent::setSmallBrowser (std::unique_ptr<juce::Component> component)
{
    // The assignment deletes the previous component, which takes itself out of its parent. A null
    // argument leaves the slot empty, and resized then skips it.
    smallBrowser = std::move (component);
    if (smallBrowser != nullptr)
    {
        smallBrowser->setName ("smallBrowser");
        addAndMakeVisible (*smallBrowser);
    }
    resized ();
}

bool TopBarComponent::bindsOwnWidget (const juce::Component* child) const
{
    // Must match the widgets bound in connect: one added there and missing here would also be
    // picked up by the generic walk. The null test keeps a null child from matching an empty
    // member.
    return child != nullptr && (child == tempoEditor.get () || child == tempoButton.get () ||
                                child == viewModeButton.get ());
}

void TopBarComponent::showMenuFor (juce::Button& button, const juce::String& menuName)
{
    // The items carry their own actions, so no result callback is needed.
    menuModel->getMenuForIndex (0, menuName)
        .showMenuAsync (juce::PopupMenu::Options ().withTargetComponent (&button));
}

void TopBarComponent::connect (tvnControllableToolbox::ControllableComponentConnector& connector,
                               SonivoPlayerInstance& instance)
{
    auto* root = instance.engine->getControllable ();
    // Leaves the tempos of an earlier call before the pointers are overwritten; afterwards the bar
    // could no longer reach them to unregister.
    for (auto* p : {masterBpm.get (), outputBpm.get ()})
        if (p != nullptr)
            p->removeListener (this, false);
    masterBpm = root->findParameter ("master.masterBpm");
    outputBpm = root->findParameter ("master.outputBpm");

    connector.connectComponent (outputBpm.get (), tempoEditor.get (), -1);
    for (auto* p : {outputBpm.get (), masterBpm.get ()})
        if (p != nullptr)
        {
            p->addListener (this, false);
            connector.addBinding (this, nullptr, p, this, false, nullptr);
        }
    connector.connectComponent (root->findParameter ("master.renderTrigger"), tempoButton.get (),
                                -1);
    connector.connectComponent (root->findParameter ("BrowserOnlyMode"), viewModeButton.get (), -1);
    tempoEditor->setReadOnly (true);
    menuModel->setPlayerInstance (connector, &instance);
    // Takes over the current tempos at once instead of waiting for the first change. The argument
    // is ignored there, since both values are read anew.
    if (masterBpm != nullptr)
        parameterChanged (masterBpm);
}

void TopBarComponent::parameterChanged (
    const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&)
{
    // The comparison is exact: 120.0 against 120.0 switches the button off, 120.0 against 120.01
    // switches it on. With either parameter missing it stays off.
    const bool differ =
        masterBpm != nullptr && outputBpm != nullptr &&
        masterBpm->getValue ()->getAsDouble () != outputBpm->getValue ()->getAsDouble ();
    // Without a notification the button's listeners hear nothing, so showing the state cannot pass
    // for a press of the button.
    tempoButton->setToggleState (differ, juce::dontSendNotification);
    // The tempo text may have changed width.
    resized ();
}

void TopBarComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (barColour));
}

void TopBarComponent::resized ()
{
    const int W = getWidth ();
    const int H = getHeight ();
    const auto share = [W] (float f) { return juce::roundToInt ((float)W * f); };
    // The height is cut to whole pixels: H = 45 gives h = 31 and y = 7.
    const int h = (int)((float)H * 0.7f);
    const int y = (H - h) / 2;
    FreeStripe free{0, W};

    const int menuWidth = juce::jmin (W, share (0.032578f));
    menuArea->setBounds (free.takeLeft (menuWidth), 0, juce::jmin (menuWidth, W), H);

    int width = 0;
    auto fullHeight = [&] (juce::Component& c, int wanted)
    {
        // takeRight must run before setBounds because it writes the shared width, which is smaller
        // than wanted once the stripe runs short.
        const int x = free.takeRight (wanted, width);
        c.setBounds (x, 0, width, H);
    };
    /** A slot of width c whose child gets width childWidth (at most c) and height h, left in
        the slot as (slot width − c) / 2. */
    auto inSlot = [&] (juce::Component& c, int slot, int childWidth)
    {
        // With enough room width equals slot, so the child starts at the slot's left edge and
        // spare width stays on its right. A shortened slot moves the child left by half the
        // missing width.
        const int x = free.takeRight (slot, width);
        c.setBounds (x + (width - slot) / 2, y, childWidth, h);
    };

    // The calls run from the right edge inwards, so their order is the order on screen. For W =
    // 1000 the view-mode button takes 968 to 1000, the spacer 965 to 968 and the settings button
    // 933 to 965.
    fullHeight (*viewModeButton, share (0.032f));
    fullHeight (*spacers[0], 3);
    fullHeight (*settingsButton, share (0.032f));
    fullHeight (*spacers[1], 3);
    const int helpWidth = share (0.02549575f);
    inSlot (*helpButton, helpWidth, helpWidth);
    fullHeight (*spacers[2], 3);
    fullHeight (*viewSizeButton, share (0.032f));
    fullHeight (*spacers[3], 3);
    const int tempoSlot = share (0.05f);
    // For W = 1000 the slot is 50 wide and the field 41, which leaves a gap of 9 before the next
    // spacer.
    inSlot (*tempoEditor, tempoSlot, juce::jmax (0, tempoSlot - share (0.009f)));
    const int tempoButtonWidth = share (0.0326f);
    inSlot (*tempoButton, tempoButtonWidth, tempoButtonWidth);
    // Takes 3 pixels without placing a child, so the bar's background shows between the "BPM"
    // button and the last spacer.
    free.takeRight (3);
    fullHeight (*spacers[4], 3);

    if (smallBrowser != nullptr)
    {
        // For W = 1000 the stripe left over is 33 to 778, so r = 745, w = 715 and the browser
        // starts at 33 + 15 = 48.
        const int r = free.right - free.left;
        const int w = (int)((double)r * 0.96);
        smallBrowser->setBounds (free.left + (r - w) / 2, y, w, h);
    }

    // Centre the tempo text by the field's indents, in a font of 0.9 of the field's height.
    const juce::Font font ((float)tempoEditor->getHeight () * 0.9f);
    const float textWidth = font.getStringWidthFloat (tempoEditor->getText ());
    // Dividing by 2.2 instead of 2 sets the text slightly left of the exact centre: a text 19 wide
    // in a field of 41 gets an indent of 10, not 11.
    tempoEditor->setIndents (
        juce::roundToInt (((float)tempoEditor->getWidth () - textWidth) / 2.2f),
        tempoEditor->getHeight () / 14);
    // Restyles the text already in the field; setFont would affect only text inserted later.
    tempoEditor->applyFontToAllText (font);
}
