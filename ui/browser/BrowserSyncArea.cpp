/*
 * Builds the bar's controls into a layout described by markup and ties them to the prelisten
 * chain's parameters. The key selector, the INTONIX button and the alias button are bound by the
 * connector, while the tempo button and the scale selector are handled here. A chosen scale goes
 * into the mapping, whose listener callback writes the single notes to the chain. connect() runs
 * the other way first: it fills the mapping from the chain and then looks for the scale that fits.
 */
#include "ui/browser/BrowserSyncArea.h"

#include "ui/browser/BrowserBarParts.h"
#include "ui/browser/BrowserButtonImages.h"
#include "ui/browser/ComboBoxStyle.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/foundation/layout/BasicArranger.h"
#include "ui/foundation/toolkit/ColoredBox.h"

namespace
{
using tvnControllableAudio::getIntonixScales;
using tvnControllableAudio::IntonixMapping;

const juce::Colour syncBarColour (0xff222324);
const juce::Colour syncTextColour (0xffbfbbb0);
const juce::Colour syncIconColour (0xffb9b9a4);
const juce::Colour syncAccentColour (0xffff5c00);

// The section names in this markup are the ones the constructor and resized() look up by path, so
// a renamed section must be renamed there too. Inside "Intonix" the button, key and scale take
// relative widths of 0.3, 0.15 and 0.4, together 0.85.
juce::String syncLeftMarkup ()
{
    const char* const lines[] = {
        "BrowserSync relativeWidth = 0.21 arrange = horizontal justification = centred{ Content "
        "arrange = horizontal justification = centred{ Spacer relativeWidth = 0.05, Label arrange "
        "= horizontal relativeHeight = 0.6 justification = centred } },",
        "Tempo relativeWidth = 0.1 arrange = horizontal justification = centred{ Content arrange = "
        "horizontal justification = centred{ Button relativeHeight = 0.75 arrange = horizontal } "
        "},",
        "Intonix relativeWidth = 0.55 arrange = horizontal justification = centred{ Content "
        "arrange = horizontal justification = centred{ Button relativeHeight = 0.75 relativeWidth "
        "= 0.3 arrange = horizontal, Key relativeHeight = 1 relativeWidth = 0.15 arrange = "
        "horizontal, Scale relativeHeight = 1 relativeWidth = 0.4 arrange = horizontal } },",
        "ShowNameAlias{ Content arrange = horizontal justification = centred },"};
    return browserBar::leftMarkup (lines);
}

// The text colour alone tells on from off, accent against plain. Clicking leaves the keyboard
// focus where it was, because the button neither grabs nor wants it.
juce::TextButton* makeSyncButton (const juce::String& text, const juce::String& tooltip)
{
    auto* button = new juce::TextButton (text);
    button->setTooltip (tooltip);
    button->setColour (juce::TextButton::textColourOnId, syncAccentColour);
    button->setColour (juce::TextButton::textColourOffId, syncTextColour);
    button->setMouseClickGrabsKeyboardFocus (false);
    button->setWantsKeyboardFocus (false);
    return button;
}

juce::ComboBox* makeSyncSelector (const juce::String& tooltip)
{
    return browserBar::makeSelector (tooltip, syncTextColour);
}
} // namespace

BrowserSyncArea::BrowserSyncArea () : juce::Component ("BrowserSyncArea")
{
    browserBar::applyMarkup (layout, syncLeftMarkup ());
    // Each new component is handed on through this helper; the area keeps only plain pointers to
    // its controls and never deletes them itself.
    auto attach = [this] (const char* path, juce::Component* component)
    { browserBar::attachOrDelete (findSection (path), component); };

    attach ("*/RightSection", new tarvon::ColoredBox (syncBarColour));
    attach ("*/BrowserSync", new tarvon::ColoredBox (syncBarColour));
    attach ("*/BrowserSync/Content/Label", browserBar::makeLabel ("BROWSER SYNC", syncTextColour));

    attach ("*/Tempo", new tarvon::ColoredBox (syncBarColour));
    tempoButton = makeSyncButton ("BPM", "Sync BPM of samples played in browser");
    attach ("*/Tempo/Content/Button", tempoButton);
    tempoButton->addListener (this);

    attach ("*/Intonix", new tarvon::ColoredBox (syncBarColour));
    intonixButton = makeSyncButton ("INTONIX", "Sync key and scale of samples played in browser");
    // The button's section is the first "Content" below "Intonix". The path walker takes an
    // empty name between two slashes literally, so the single-slash path names it.
    attach ("*/Intonix/Content/Button", intonixButton);
    intonixButton->addListener (this);

    keyCombo = makeSyncSelector ("Select Intonix sync key");
    attach ("*/Intonix/Content/Key", keyCombo);
    scaleCombo = makeSyncSelector ("Select Intonix sync scale");
    attach ("*/Intonix/Content/Scale", scaleCombo);
    scaleCombo->addListener (this);
    scaleCombo->clear (juce::sendNotificationAsync);
    const auto& scales = getIntonixScales ();
    // Item ids start at 1 because a ComboBox reserves 0 for "nothing selected". The rows keep the
    // order of the scale table, so row i is scale i, which comboBoxChanged() and connect() rely
    // on.
    for (int i = 0; i < scales.size (); ++i)
        scaleCombo->addItem (scales.getReference (i).name, i + 1);

    attach ("*/Spacer", new tarvon::ColoredBox (syncBarColour));
    attach ("*/ShowNameAlias", new tarvon::ColoredBox (syncBarColour));
    aliasButton = new juce::DrawableButton ("ShowNameAlias", juce::DrawableButton::ImageFitted);
    aliasButton->setTooltip ("Toggle sample name display in browser");
    attach ("*/ShowNameAlias/Content/", aliasButton);
    // The callback captures nothing and takes the button from the section it is given. The inset
    // is 8 percent of the content height, cut to whole pixels: a height of 40 gives 3.2, so 3
    // pixels on each side.
    if (auto* section = findSection ("*/ShowNameAlias/Content/"))
        section->addResizeCallback ([] (tarvon::Layout::Section& laidOut) {
            auto* button = dynamic_cast<juce::DrawableButton*> (laidOut.getComponent ());
            if (button == nullptr)
                return;
            laidOut.componentInsets = juce::BorderSize<int> (
                (int)((float)laidOut.getContentSize ().getHeight () * 0.08f));
            button->setBounds (laidOut.componentInsets.subtractedFrom (
                laidOut.margin.subtractedFrom (laidOut.bounds)));
        });
    aliasButton->setMouseClickGrabsKeyboardFocus (false);
    aliasButton->setWantsKeyboardFocus (false);
    setDrawableButtonPaths (*aliasButton, createGlyphIconPath ("01a"), createGlyphIconPath ("ABC"),
                            syncIconColour, syncIconColour);

    mapping.addListener (this);
}

BrowserSyncArea::~BrowserSyncArea ()
{
    mapping.removeListener (this);
    // The parameter is reference counted and can outlive this area, so it must not keep a listener
    // that is gone.
    if (intonixEnableParam != nullptr)
        intonixEnableParam->removeListener (this, false);
    if (scaleCombo != nullptr)
        scaleCombo->removeListener (this);
    if (tempoButton != nullptr)
        tempoButton->removeListener (this);
    if (intonixButton != nullptr)
        intonixButton->removeListener (this);
    mapPointParams.clear ();
    intonixEnableParam = nullptr;
    syncToMasterParam = nullptr;
    browserOnlyModeParam = nullptr;
    selectedUrls.clear ();
    selectedIds.clear ();
    layout.setHostComponent (nullptr);
}

tarvon::Layout::Section* BrowserSyncArea::findSection (const juce::String& path)
{
    return layout.getContentRoot ()->findSection (path);
}

// Expects the constructor's controls to exist. Without a prelisten chain, the tempo, key and
// Intonix controls stay unbound and the mapping keeps its own entries, but the alias button is
// still connected.
void BrowserSyncArea::connect (tvnControllableToolbox::ControllableComponentConnector& connector,
                               BrowserHost& browserHost)
{
    host = &browserHost;
    browserOnlyModeParam = browserHost.getControllable ().findParameter ("BrowserOnlyMode");

    if (auto* chain = browserHost.getPrelistenControllable ())
    {
        syncToMasterParam = chain->findParameter ("syncToMaster");
        // Set without notification: a notified change would count as a click, and buttonClicked()
        // would flip the parameter just read.
        if (syncToMasterParam != nullptr)
            tempoButton->setToggleState (syncToMasterParam->getValue ()->getAsBool (),
                                         juce::dontSendNotification);

        if (auto* rootPitch = chain->findParameter ("intonix.rootPitch"))
            connector.connectComponent (rootPitch, keyCombo, -1);

        intonixEnableParam = chain->findParameter ("enableIntonixOnPreListening");
        if (intonixEnableParam != nullptr)
        {
            // The connector ties the button to the parameter; the area listens as well, since the
            // two selectors have to be enabled and disabled with it.
            connector.connectComponent (intonixEnableParam.get (), intonixButton, -1);
            intonixEnableParam->addListener (this, false);
        }

        mapPointParams.clear ();
        for (int m = 0; m < 12; ++m)
        {
            auto* point = chain->findParameter ("intonix.mapPoint" + juce::String (m));
            // Stopping at the first missing point keeps each array index equal to its note. If
            // point 5 were missing, the array would hold notes 0 to 4, and mappingChanged() would
            // pass over the higher ones.
            if (point == nullptr)
                break;
            mapPointParams.add (point);
            mapping.setEntry (m, point->getValue ()->getAsInt (), true, IntonixMapping::silent,
                              false);
        }
    }

    if (auto* alias = browserHost.getControllable ().findParameter ("ShowAliasNamesOnOff"))
        connector.connectComponent (alias, aliasButton, -1);

    IntonixMapping::Entry entries[12];
    for (int m = 0; m < 12; ++m)
        entries[m] = mapping.getEntry (m);
    // Works back from the twelve entries to a scale name, then to its row. An empty name ends the
    // loop at once and leaves row at -1.
    const auto found = IntonixMapping::findScaleName (entries, 12);
    const auto& scales = getIntonixScales ();
    int row = -1;
    for (int i = 0; i < scales.size () && found.name.isNotEmpty (); ++i)
        if (scales.getReference (i).name == found.name)
        {
            row = i;
            break;
        }
    // A matching row comes back later through comboBoxChanged(), which assigns that same scale. Id
    // 0 clears the selector instead; its index is then -1, which comboBoxChanged() ignores, so a
    // mapping that fits no listed scale is kept.
    if (row >= 0)
        scaleCombo->setSelectedItemIndex (row, juce::sendNotificationAsync);
    else
        scaleCombo->setSelectedId (0, juce::sendNotificationAsync);

    enableSelectors ();
}

// Key and scale can be chosen only while Intonix is on; without the parameter both stay disabled.
void BrowserSyncArea::enableSelectors ()
{
    const bool on = intonixEnableParam != nullptr && intonixEnableParam->getValue ()->getAsBool ();
    keyCombo->setEnabled (on);
    scaleCombo->setEnabled (on);
}

void BrowserSyncArea::setSelection (const juce::StringArray& urls,
                                    const juce::Array<juce::int64>& ids)
{
    selectedUrls = urls;
    selectedIds = ids;
    // The current URL survives as long as the new selection contains it, otherwise the first one
    // takes over. With "b" current, a selection of "a", "b" keeps "b", while "c", "d" changes it
    // to "c".
    if (urls.isEmpty ())
        currentUrl = {};
    else if (!urls.contains (currentUrl))
        currentUrl = urls[0];
}

// The argument is ignored. The change message goes out even before connect(), when there is no
// host to pass the empty URL to, and reaches its listeners asynchronously.
void BrowserSyncArea::setPrelistenActive (bool)
{
    prelistenActive = false;
    if (host != nullptr)
        host->loadPrelistenSample ({});
    sendChangeMessage ();
}

void BrowserSyncArea::parameterChanged (
    const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& parameter)
{
    // The null test keeps an empty pointer from matching a parameter that was never found.
    if (parameter != nullptr && parameter == intonixEnableParam)
        enableSelectors ();
}

void BrowserSyncArea::comboBoxChanged (juce::ComboBox* box)
{
    if (box != scaleCombo)
        return;
    const int index = scaleCombo->getSelectedItemIndex ();
    const auto& scales = getIntonixScales ();
    // The index is -1 when nothing is selected, and the mapping then stays as it is. Otherwise the
    // assignment reaches the chain through mappingChanged().
    if (index >= 0 && index < scales.size ())
        mapping.assign (scales.getReference (index));
}

// The entry's note picks the parameter and its target is the value: note 3 with target 4 sets
// "intonix.mapPoint3" to 4. Before connect() the array is empty, so the range test drops every
// change.
void BrowserSyncArea::mappingChanged (IntonixMapping::Entry newEntry, IntonixMapping::Entry, int)
{
    if (juce::isPositiveAndBelow (newEntry.note, mapPointParams.size ()))
        mapPointParams[newEntry.note]->getValue ()->setAsInt (newEntry.target);
}

void BrowserSyncArea::buttonClicked (juce::Button* button)
{
    // The INTONIX button reports here too, but its parameter is handled by the connector.
    if (button != tempoButton || syncToMasterParam == nullptr)
        return;
    // The new state comes from the parameter, not from the button. It is written before the sync
    // request, so that the recomputation finds the new value, and the button is set last,
    // silently, so as not to trigger another click.
    const bool on = !syncToMasterParam->getValue ()->getAsBool ();
    syncToMasterParam->getValue ()->setAsBool (on);
    if (host != nullptr)
        host->requestPrelistenSync ();
    tempoButton->setToggleState (on, juce::dontSendNotification);
}

void BrowserSyncArea::resized ()
{
    if (browserOnlyModeParam != nullptr)
    {
        using tarvon::Layout::Visibility;
        // Visibility is set before the root gets its bounds, so that this layout pass already
        // counts the two sections as shown or collapsed. Before connect() the flag is unknown and
        // they stay as built.
        const bool browserOnly = browserOnlyModeParam->getValue ()->getAsBool ();
        for (const auto* path : {"*/Spacer_2", "*/RightSection"})
            if (auto* section = findSection (path))
                section->setVisibility (browserOnly ? Visibility::visible : Visibility::collapsed);
    }
    layout.rootSection.setBounds (getLocalBounds ());
}
