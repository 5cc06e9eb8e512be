/*
 * Assembles the pitch correction tab and keeps the mapping, the loop's parameters and the scale
 * box in step. A parameter change enters through parameterChanged and is put into the mapping; a
 * mapping change enters through mappingChanged, is written to the matching parameter and reselects
 * the scale. Choosing a scale assigns it to the mapping, so it takes that same second path. Until
 * setLoopParameters has bound the map points, mapping changes reach no parameter.
 */
#include "ui/editor/IntonixTabView.h"

#include "controllable/lib/ParameterTypeBool.h"
#include "ui/editor/IntonixButtonLooks.h"
#include "ui/foundation/layout/BasicArranger.h"
#include "ui/foundation/layout/LayoutTypes.h"
#include "ui/foundation/lookandfeel/ComboBoxLookAndFeel.h"
#include "ui/foundation/toolkit/ComponentOwnedObjectDeleteHelper.h"

namespace IntonixComponents
{
namespace
{
void giveLook (juce::Component& component, juce::LookAndFeel* look)
{
    // The component refers to its look by plain pointer. The attached helper takes charge of the
    // look, so callers can pass a fresh object and keep nothing.
    component.setLookAndFeel (look);
    tarvon::ComponentOwnedObjectDeleteHelper<juce::LookAndFeel>::attach (
        component, look, false, new tarvon::ComponentOwnedLookAndFeelDeleteHelper ());
}

int clampedViewSize (int size)
{
    return juce::jlimit (0, tarvon::Layout::unlimited, size);
}

void fixSize (tarvon::Layout::Section* section, int width, int height, bool fitToChildren)
{
    // Missing sections are ignored, so lookups in resized can be passed straight in.
    if (section == nullptr)
        return;
    if (width >= -1)
    {
        section->setFixedWidth (clampedViewSize (width));
        section->minRelativeWidth = section->maxRelativeWidth = -1.0f;
    }
    if (height >= -1)
    {
        section->setFixedHeight (clampedViewSize (height));
        section->minRelativeHeight = section->maxRelativeHeight = -1.0f;
    }
    // Applies to both directions, including one whose size was left alone with keepSize.
    section->widthFromChildren = section->heightFromChildren = fitToChildren;
}

// Lies below the -1 that fixSize tests for, so that direction keeps its present limits.
constexpr int keepSize = -2;

// ComboBox does not hand out its text label, so it is looked up among the children, starting from
// the topmost. The result may be null and callers check it.
juce::Label* lastLabelChild (juce::Component& box)
{
    for (int i = box.getNumChildComponents () - 1; i >= 0; --i)
        if (auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (i)))
            return label;
    return nullptr;
}
} // namespace

//==============================================================================
void IntonixTabView::ComboBoxWithSelectedItemClickedAgainNotification::showPopup ()
{
    // Works on a copy, so the ticks set below do not alter the box's own menu.
    juce::PopupMenu menu (*getRootMenu ());
    if (menu.getNumItems () > 0)
    {
        const int selected = getSelectedId ();
        // The true makes the iterator descend into submenus, so a selected item is ticked there
        // too. Items with ID 0 cannot be a selection and are passed over.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next ();)
        {
            auto& item = it.getItem ();
            if (item.itemID != 0)
                item.isTicked = item.itemID == selected;
        }
    }
    else
    {
        // The placeholder is added disabled, so its ID cannot come back as a choice.
        menu.addItem (1, getTextWhenNoChoicesAvailable (), false, false);
    }
    auto& look = getLookAndFeel ();
    menu.setLookAndFeel (&look);
    auto* label = lastLabelChild (*this);
    const auto options = label != nullptr ? look.getOptionsForComboBoxPopupMenu (*this, *label)
                                          : juce::PopupMenu::Options ().withTargetComponent (this);
    // The menu is asynchronous and the box may be deleted while it is open; the callback then does
    // nothing.
    juce::Component::SafePointer<ComboBoxWithSelectedItemClickedAgainNotification> safe (this);
    menu.showMenuAsync (options, [safe] (int result) {
        if (safe != nullptr)
            safe->popupFinished (result);
    });
}

void IntonixTabView::ComboBoxWithSelectedItemClickedAgainNotification::popupFinished (int result)
{
    if (isPopupActive ())
        hidePopup (); // clears the mark, dismisses the menus and repaints
    // Zero means the menu was dismissed without a choice, so the selection stays and nobody is
    // told.
    if (result == 0)
        return;
    if (result != getSelectedId ())
    {
        setSelectedId (result, juce::sendNotificationAsync);
        return;
    }
    // The same item again: re-setting the label's text makes the box notify its listeners
    // although the selection did not change.
    if (auto* label = lastLabelChild (*this))
    {
        const auto text = label->getText ();
        // A label reports a new text only if it differs from the current one. Emptying it silently
        // first turns the same text into a change.
        label->setText ({}, juce::dontSendNotification);
        label->setText (text, juce::sendNotificationSync);
    }
}

//==============================================================================
IntonixTabView::IntonixTabView (const juce::Font& f) : font (f), pitchMatrix (mapping, font)
{
    // By now pitchMatrix has registered with mapping and copied font, so both members must be
    // declared ahead of it in the class.
    setName ("IntonixTabView");

    tabManager.addTab (&pitchMatrix);
    tabManager.addTab (&settingsPanel);

    auto* root = layout.getContentRoot ();
    // The section names set up here are the paths used further down and in resized; a renamed
    // section would no longer be found there.
    root->applyMarkup ("Top arrange=horizontal childSpacerPlacement=beforeAndAfter, Middle, Bottom", {});
    auto* top = root->getSection ("Top");
    top->applyMarkup ("OnOff arrange=horizontal { Off, On }", {});
    top->widthFromChildren = top->heightFromChildren = false;
    // The false leaves ownership with this view, whose members the attached components are.
    root->getSection ("Middle")->attachComponent (tabManager.contentComponent.get (), false);
    auto* bottom = root->getSection ("Bottom");
    bottom->applyMarkup ("GlobalSettings, Tabs arrange=horizontal childSpacerPlacement=beforeAndAfter", {});
    bottom->getSection ("GlobalSettings")->applyMarkup ("RootPitch, Scale, Transpose", {});
    bottom->getSection ("Tabs")->applyMarkup ("Buttons arrange=horizontal childSpacerPlacement=inBetween", {});
    bottom->widthFromChildren = bottom->heightFromChildren = false;

    for (auto* button : { &onButton, &offButton })
    {
        // The shared radio group switches one button off when the other goes on.
        button->setRadioGroupId (1);
        button->setClickingTogglesState (true);
        giveLook (*button, new OnOffButtonLookAndFeel (font));
    }
    root->findSection ("*/OnOff/On")->attachComponent (&onButton, false);
    root->findSection ("*/OnOff/Off")->attachComponent (&offButton, false);

    for (auto* box : { &rootPitchBox, &scaleBox, &transposeBox })
        giveLook (*box, new ComboBoxLookAndFeel ({}, juce::Colour (0xffbfbbb0), new ComboBoxLookAndFeel::ToUpperCaseModifier (),
                                                 juce::BorderSize<int> (4, 5, 4, 5)));
    root->findSection ("*/GlobalSettings/RootPitch")->attachComponent (&rootPitchBox, false);
    root->findSection ("*/GlobalSettings/Scale")->attachComponent (&scaleBox, false);
    root->findSection ("*/GlobalSettings/Transpose")->attachComponent (&transposeBox, false);

    // Shown whenever no item is selected, that is, when findMatchingScale returns -1.
    scaleBox.setTextWhenNothingSelected ("CUSTOM");
    scaleBox.clear (juce::dontSendNotification);
    const auto& scales = tvnControllableAudio::getIntonixScales ();
    // IDs start at 1 because ComboBox reserves 0 for no selection. Adding the scales in order
    // keeps the item index equal to the scale index, which comboBoxChanged relies on.
    for (int i = 0; i < scales.size (); ++i)
        scaleBox.addItem (scales.getReference (i).name, i + 1);
    selectMatchingScale ();

    auto* buttons = root->findSection ("*/Tabs/Buttons");
    for (int i = 0; i < tabManager.tabs.size (); ++i)
        if (auto* button = tabManager.tabs[i]->button.get ())
        {
            giveLook (*button, new TabButtonLookAndFeel ());
            // The names tab0, tab1 and so on are built again in resized to size the buttons.
            buttons->addChildSection ("tab" + juce::String (i))->attachComponent (button, false);
        }

    // Listening starts last, so filling the box and selecting the first scale cannot call back
    // into a half-built view.
    scaleBox.addListener (this);
    mapping.addListener (this);
}

IntonixTabView::~IntonixTabView ()
{
    mapping.removeListener (this);
    scaleBox.removeListener (this);
    leaveParameters ();
}

// Used before rebinding and on destruction, so that no parameter keeps a pointer to this view
// after it has moved on or gone.
void IntonixTabView::leaveParameters ()
{
    for (auto* p : { rootPitchParameter.get (), pitchOffsetParameter.get (), enabledParameter.get () })
        if (p != nullptr)
            p->removeListener (this, false);
    for (auto& p : mapPointParameters)
        if (p != nullptr)
            p->removeListener (this, false);
}

void IntonixTabView::setLoopParameters (tvnControllableAPI::Parameter::Ptr rootPitch,
                                        tvnControllableAPI::Parameter::Ptr pitchOffset,
                                        tvnControllableAPI::Parameter::Ptr enabled,
                                        const juce::Array<tvnControllableAPI::Parameter::Ptr>& mapPoints)
{
    leaveParameters ();
    rootPitchParameter = rootPitch;
    pitchOffsetParameter = pitchOffset;
    enabledParameter = enabled;
    mapPointParameters = mapPoints;
    for (auto* p : { rootPitchParameter.get (), pitchOffsetParameter.get (), enabledParameter.get () })
        if (p != nullptr)
            p->addListener (this, false);
    for (int k = 0; k < mapPointParameters.size (); ++k)
        if (auto* p = mapPointParameters[k].get ())
        {
            p->addListener (this, false);
            // Parameter k fills entry k; a null parameter leaves its entry as it was. The mode is
            // silent, so the scale box and the matrix are refreshed explicitly below.
            mapping.setEntry (k, p->getValue ()->getAsInt (), true, Mapping::silent, false);
        }
    selectMatchingScale ();
    pitchMatrix.repaint ();
}

// Returns the index in the scale list, or -1 if the twelve entries form no named scale or the name
// is not in the list.
int IntonixTabView::findMatchingScale () const
{
    Mapping::Entry entries[12];
    for (int k = 0; k < 12; ++k)
        entries[k] = mapping.getEntry (k);
    const auto found = Mapping::findScaleName (entries, 12);
    if (found.name.isEmpty ())
        return -1;
    const auto& scales = tvnControllableAudio::getIntonixScales ();
    for (int i = 0; i < scales.size (); ++i)
        if (scales.getReference (i).name == found.name)
            return i;
    return -1;
}

void IntonixTabView::selectMatchingScale ()
{
    // Without dontSendNotification this would come back through comboBoxChanged as if the user had
    // picked the scale.
    scaleBox.setSelectedItemIndex (findMatchingScale (), juce::dontSendNotification);
}

void IntonixTabView::parameterChanged (const tvnControllableAPI::Parameter::Ptr& p)
{
    if (p == nullptr)
        return;
    if (p == enabledParameter)
    {
        const bool on = p->getValue ()->getAsBool ();
        // The three boxes can be used only while correction is on.
        for (auto* box : { &rootPitchBox, &scaleBox, &transposeBox })
            box->setEnabled (on);
        if (! on)
            offButton.setToggleState (true, juce::dontSendNotification);
        return;
    }
    if (p->getName ().startsWith ("editLoop.intonix.mapPoint") || mapPointParameters.contains (p))
    {
        // The position in the list is the entry number. A parameter that merely has a matching
        // name is not in the list, gives -1 and is ignored.
        const int k = mapPointParameters.indexOf (p);
        // The mode marks the change as coming from a parameter, so mappingChanged does not pass it
        // to the multi-selection host.
        if (k >= 0)
            mapping.setEntry (k, p->getValue ()->getAsInt (), true, Mapping::fromParameter, false);
        return;
    }
    if (p == rootPitchParameter || p == pitchOffsetParameter)
    {
        // Both values are read whichever one changed, because the row labels depend on their sum.
        // An unbound parameter counts as 0.
        const int root = rootPitchParameter != nullptr ? rootPitchParameter->getValue ()->getAsInt () : 0;
        const int offset = pitchOffsetParameter != nullptr ? pitchOffsetParameter->getValue ()->getAsInt () : 0;
        // A root outside 0 to 11 leaves the column labels and the level lookup at the previous
        // root.
        if (root >= 0 && root < 12)
        {
            pitchMatrix.setRootPitch (root);
            IntonixPitchMatrix::repaintComponent (&pitchMatrix);
        }
        // Root 9 with offset 5 gives 26 % 12 = 2, and root 2 with offset -5 gives 9. Adding 12
        // covers sums down to -12; for lower ones the label text wraps the index again.
        pitchMatrix.setTransposedRoot ((offset + root + 12) % 12);
        for (int i = 0; i < 12; ++i)
            pitchMatrix.repaintKeyboardCell (1, i);
    }
}

void IntonixTabView::mappingChanged (Mapping::Entry newEntry, Mapping::Entry, int mode)
{
    const int k = newEntry.note;
    // Covers the time before a loop is bound, when the list is empty.
    if (k < 0 || k >= mapPointParameters.size ())
        return;
    auto* p = mapPointParameters[k].get ();
    if (p == nullptr)
        return;
    p->getValue ()->setAsInt (newEntry.target);
    // Edits made by hand also go to the multi-selection host; changes that arrive in another mode
    // stop at the loop's own parameter.
    if (mode == Mapping::edit && multiSelectionHost != nullptr)
    {
        // A parameter of bool type is passed on as a bool and others as a number, which selects
        // the matching overload.
        if (dynamic_cast<tvnControllableLib::ParameterTypeBool*> (p->getType ()) != nullptr)
            multiSelectionHost->setLoopParameterValue (p, p->getValue ()->getAsBool ());
        else
            multiSelectionHost->setLoopParameterValue (p, (double)newEntry.target);
    }
    selectMatchingScale ();
}

void IntonixTabView::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &scaleBox)
        return;
    const auto& scales = tvnControllableAudio::getIntonixScales ();
    const int i = scaleBox.getSelectedItemIndex ();
    // No item is selected while the box shows its custom text, so there is nothing to apply.
    if (i < 0 || i >= scales.size ())
        return;
    // The mapping already has this scale, so assigning it would change nothing. Picking it again,
    // which popupFinished reports on purpose, sends the current map points to the multi-selection
    // host instead.
    if (i == findMatchingScale ())
    {
        if (multiSelectionHost != nullptr)
            for (auto& p : mapPointParameters)
                if (p != nullptr)
                    multiSelectionHost->setLoopParameterValue (p.get (), (double)(float)p->getValue ()->getAsInt ());
        return;
    }
    // The parameters are not written here; they follow through mappingChanged.
    mapping.assign (scales.getReference (i));
}

void IntonixTabView::resized ()
{
    const int w = getWidth ();
    const int h = getHeight ();
    // Base unit for gaps and tab buttons: a height of 600 gives 7, hence gaps of 3 + 3 or 14 and
    // buttons of 21 px.
    const int s = (int)(0.012 * h);
    auto* root = layout.getContentRoot ();

    if (auto* onOff = root->getSection ("Top/OnOff"))
    {
        fixSize (onOff, (int)(0.27 * w), (int)(0.07 * h), false);
        onOff->arranger = std::make_unique<tarvon::Layout::BasicArranger> (
            tarvon::Layout::BasicArranger::horizontal, tarvon::Layout::BasicArranger::SpacerSize { s / 2, s / 2 },
            tarvon::Layout::BasicArranger::inBetween);
    }
    // Takes the view's width as its height, so the note board comes out square when it fills the
    // width.
    fixSize (root->getSection ("Middle"), keepSize, w, false);
    if (auto* global = root->findSection ("*/GlobalSettings"))
    {
        fixSize (global, (int)(0.8 * w), (int)(0.09 * h), false);
        // Pads the top and bottom alone; the sides stay flush.
        global->padding = juce::BorderSize<int> (s, 0, s, 0);
        global->arranger = std::make_unique<tarvon::Layout::BasicArranger> (
            tarvon::Layout::BasicArranger::horizontal, tarvon::Layout::BasicArranger::SpacerSize { 2 * s, 2 * s },
            tarvon::Layout::BasicArranger::inBetween);
    }
    fixSize (root->findSection ("*/GlobalSettings/Scale"), (int)(0.4 * w), keepSize, true);
    // Each tab adds a tenth of the width: two tabs in a 400 px view get 80 px.
    fixSize (root->findSection ("*/Tabs/Buttons"), (int)((double)tabManager.tabs.size () * 0.1 * w), keepSize, true);
    for (int i = 0; i < tabManager.tabs.size (); ++i)
        fixSize (root->findSection ("*/Tabs/Buttons/tab" + juce::String (i)), 3 * s, 3 * s, false);
}
} // namespace IntonixComponents
