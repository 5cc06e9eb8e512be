/*
 * Builds the bar from layout markup and keeps one current URL for its buttons to act on. A
 * selection from the columns enters through setPrelistenSelection(), which settles currentUrl in
 * setSelection() and tells the host through startPrelisten(). The previous and next buttons move
 * currentUrl within a multiple selection or else select another row in the last column, while the
 * load button sends it to the first empty loop. connect() has to come before any of this takes
 * effect, since without a host these calls do nothing.
 */
#include "ui/browser/BrowserPrelistenArea.h"

#include "controllable/api/ParameterValueList.h"
#include "engine/settings/SonivoSettings.h"
#include "ui/browser/BrowserBarParts.h"
#include "ui/browser/BrowserButtonImages.h"
#include "ui/browser/BrowserScreen.h"
#include "ui/browser/BrowserSyncArea.h"
#include "ui/browser/ComboBoxStyle.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/foundation/layout/BasicArranger.h"
#include "ui/foundation/toolkit/ColoredBox.h"

namespace
{
const juce::Colour barColour (0xff222324);
const juce::Colour textColour (0xffbfbbb0);
const juce::Colour iconColour (0xffb9b9a4);
const juce::Colour accentColour (0xffff5c00);

/** The left section's sections, one a line, indented as the bars write them. */
juce::String leftMarkup ()
{
    // The section names must match the paths that the constructor attaches components to. The
    // stated relative widths add up to 0.78; the four button sections state none.
    const char* const lines[] = {
        "MappingModeHeader relativeWidth = 0.21 arrange = horizontal{ Content relativeHeight = 0.6 "
        "arrange = horizontal{ Spacer relativeWidth = 0.05, Label arrange = horizontal } },",
        "MappingModeCombo relativeWidth = 0.25 arrange = horizontal{ Combo relativeHeight = 0.99 "
        "arrange = horizontal },",
        "SliceRasterCombo relativeWidth = 0.1 arrange = horizontal{ Combo relativeHeight = 0.99 "
        "arrange = horizontal },",
        "Spacer1 relativeWidth = 0.22,",
        "PrevSample{ Content },",
        "NextSample{ Content },",
        "PlaySample{ Content },",
        "LoadSample{ Content },"};
    return browserBar::leftMarkup (lines);
}

juce::Path previousPath ()
{
    juce::Path p;
    p.startNewSubPath (4.0f, 0.0f);
    // Together with the start point this outlines a chevron pointing up, 10 wide and 7 high, with
    // a flat tip from x 4 to 6 and the inner notch at (5, 2).
    for (auto point : {juce::Point<float> (6, 0), {10, 7}, {8, 7}, {5, 2}, {2, 7}, {0, 7}})
        p.lineTo (point);
    p.closeSubPath ();
    return p;
}

juce::Path nextPath ()
{
    // The previous chevron mirrored about its vertical centre: it points down.
    auto p = previousPath ();
    // The bounds run from y 0 to 7, so the centre is 3.5 and the flip maps y to 7 - y: the notch
    // moves from y 2 to y 5, and the path keeps its bounds.
    const float centre = p.getBounds ().getCentreY ();
    p.applyTransform (juce::AffineTransform::verticalFlip (2.0f * centre));
    return p;
}

juce::Path playPath ()
{
    juce::Path p;
    p.addTriangle (0.0f, 0.0f, 50.0f, 25.0f, 0.0f, 50.0f);
    return p;
}

juce::Path pausePath ()
{
    juce::Path p;
    // Two bars with a gap of about the same width, as high as the play triangle. They are the
    // toggled-on image of the play button, so the button shows a pause sign while pre-listening is
    // on.
    p.addRectangle (0.0f, 0.0f, 16.5f, 50.0f);
    p.addRectangle (33.333336f, 0.0f, 16.5f, 50.0f);
    return p;
}

juce::Path loadPath ()
{
    juce::Path p;
    // An arrow pointing down into an open tray, each row being one line from (x1, y1) to (x2, y2).
    // The lines enclose no area, so this path needs a stroke thickness above 0 to be visible;
    // filled, it would show nothing.
    const float lines[][4] = {{10, 0, 10, 14}, {10, 14, 4, 8},  {10, 14, 16, 8},
                              {0, 20, 20, 20}, {0, 20, 0, 14}, {20, 20, 20, 14}};
    for (const auto& l : lines)
    {
        p.startNewSubPath (l[0], l[1]);
        p.lineTo (l[2], l[3]);
    }
    return p;
}

/** Keeps the section's icon button inset by a share of the section's height. */
void addInsetCallback (tarvon::Layout::Section& section, float factor)
{
    // The factor is captured by value because the callback runs at later layouts, long after this
    // function has returned.
    section.addResizeCallback ([factor] (tarvon::Layout::Section& laidOut) {
        auto* button = dynamic_cast<juce::DrawableButton*> (laidOut.getComponent ());
        if (button == nullptr)
            return;
        // A content height of 30 with a factor of 0.2 gives an inset of 6 on all four sides; with
        // 0.08 it is 2.4, cut to 2. The icon thus scales with the bar.
        laidOut.componentInsets =
            juce::BorderSize<int> ((int)((float)laidOut.getContentSize ().getHeight () * factor));
        // The button is placed directly, so the new inset already counts in the layout pass that
        // computed it.
        button->setBounds (
            laidOut.componentInsets.subtractedFrom (laidOut.margin.subtractedFrom (laidOut.bounds)));
    });
}

juce::ComboBox* makeSelector (const juce::String& tooltip)
{
    return browserBar::makeSelector (tooltip, textColour);
}
} // namespace

BrowserPrelistenArea::BrowserPrelistenArea () : juce::Component ("BrowserPrelistenArea")
{
    // The markup comes first, as findSection() can only find sections that it has created.
    browserBar::applyMarkup (layout, leftMarkup ());
    auto attach = [this] (const char* path, juce::Component* component)
    { browserBar::attachOrDelete (findSection (path), component); };

    attach ("*/RightSection", new tarvon::ColoredBox (barColour));
    attach ("*/MappingModeHeader", new tarvon::ColoredBox (barColour));
    attach ("*/MappingModeHeader/Content/Label", browserBar::makeLabel ("MAPPING MODE", textColour));
    attach ("*/MappingModeCombo", new tarvon::ColoredBox (barColour));
    mappingModeCombo = makeSelector ("Select Mapping Mode");
    attach ("*/MappingModeCombo/Combo", mappingModeCombo);
    attach ("*/Spacer1", new tarvon::ColoredBox (barColour));
    attach ("*/SliceRasterCombo", new tarvon::ColoredBox (barColour));
    sliceRasterCombo = makeSelector ("Select grid for sliced mapping");
    attach ("*/SliceRasterCombo/Combo", sliceRasterCombo);

    // The button field points to the member that receives the new button, so one loop can create
    // all four and still fill the named members.
    struct ButtonSpec
    {
        const char* section;
        const char* name;
        const char* tooltip;
        juce::DrawableButton** button;
        float inset;
    };
    const ButtonSpec buttons[] = {
        {"PrevSample", "previous sample", "Previous samples", &previousButton, 0.2f},
        {"NextSample", "next sample", "Next Sample", &nextButton, 0.2f},
        {"PlaySample", "play sample", "Play sample in browser", &playButton, 0.2f},
        {"LoadSample", "load sample", "Map sample to pad or keyboard", &loadButton, 0.08f},
    };
    for (const auto& spec : buttons)
    {
        const juce::String path = juce::String ("*/") + spec.section;
        attach (path.toRawUTF8 (), new tarvon::ColoredBox (barColour));
        auto* button = new juce::DrawableButton (spec.name, juce::DrawableButton::ImageFitted);
        button->setTooltip (spec.tooltip);
        *spec.button = button;
        attach ((path + "/Content/").toRawUTF8 (), button);
        if (auto* section = findSection (path + "/Content/"))
            addInsetCallback (*section, spec.inset);
        button->addListener (this);
        // Neither a click nor the tab key moves the keyboard focus to these buttons, so it can
        // stay in the list column while the user steps through samples.
        button->setMouseClickGrabsKeyboardFocus (false);
        button->setWantsKeyboardFocus (false);
    }

    setDrawableButtonPaths (*previousButton, previousPath (), previousPath (), iconColour,
                            accentColour);
    setDrawableButtonPaths (*nextButton, nextPath (), nextPath (), iconColour, accentColour);
    setDrawableButtonPaths (*playButton, playPath (), pausePath (), iconColour, accentColour);
    setDrawableButtonPaths (*loadButton, loadPath (), loadPath (), iconColour, accentColour, 0.5f);
}

BrowserPrelistenArea::~BrowserPrelistenArea ()
{
    if (mappingModeParam != nullptr)
        mappingModeParam->removeListener (this, false);
    // The loops view and the browser go with the main view in either order: leave the
    // broadcaster only while it still exists.
    if (loopsViewBroadcaster != nullptr && loopsViewComponent != nullptr)
        loopsViewBroadcaster->removeChangeListener (this);
    // This leaves the buttons' listener lists while the layout, a member, still exists; members
    // are destroyed only after this body.
    for (auto* button : {previousButton, nextButton, playButton, loadButton})
        if (button != nullptr)
            button->removeListener (this);
    mappingModeParam = nullptr;
    browserOnlyModeParam = nullptr;
    selectedUrls.clear ();
    selectedIds.clear ();
    layout.setHostComponent (nullptr);
}

tarvon::Layout::Section* BrowserPrelistenArea::findSection (const juce::String& path)
{
    return layout.getContentRoot ()->findSection (path);
}

void BrowserPrelistenArea::connect (tvnControllableToolbox::ControllableComponentConnector& connector,
                                    BrowserHost& browserHost)
{
    host = &browserHost;
    browserOnlyModeParam = browserHost.getControllable ().findParameter ("BrowserOnlyMode");

    mappingModeParam = browserHost.getMappingModeParameter ();
    if (mappingModeParam != nullptr)
    {
        // The selector is connected before the notification below, which runs parameterChanged()
        // for the present value. Without it the slice selector would keep its default state until
        // the mapping mode first changed.
        connector.connectComponent (mappingModeParam.get (), mappingModeCombo, -1);
        mappingModeParam->addListener (this, false);
        mappingModeParam->notifyListeners (false);
    }
    if (auto* snapMode = browserHost.getSnapModeParameter ())
        connector.connectComponent (snapMode, sliceRasterCombo, -1);

    loopsViewBroadcaster = browserHost.getLoopsViewBroadcaster ();
    if (loopsViewBroadcaster != nullptr)
    {
        // Only a broadcaster that is a component can be watched for its deletion; one that is
        // not is taken to outlive the area.
        auto* asComponent = dynamic_cast<juce::Component*> (loopsViewBroadcaster);
        loopsViewComponent = asComponent != nullptr ? asComponent : this;
        loopsViewBroadcaster->addChangeListener (this);
    }
    updateLoadButton ();
}

void BrowserPrelistenArea::updateLoadButton ()
{
    // Depends on an empty loop alone, not on a current URL; loadCurrentSample() checks for the URL
    // itself.
    loadButton->setEnabled (host != nullptr && host->findFirstEmptyLoop () >= 0);
}

void BrowserPrelistenArea::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The source needs no check, because the loops view's broadcaster is the only one this area
    // joins.
    updateLoadButton ();
}

void BrowserPrelistenArea::parameterChanged (
    const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& parameter)
{
    if (parameter == nullptr || parameter != mappingModeParam)
        return;
    auto* choices = parameter->getChoices ();
    const auto text = parameter->getValue ()->toString ();
    // Gives an empty string for a missing choice, so the comparisons below need no checks of their
    // own for short lists.
    auto choiceText = [choices] (int index) {
        if (choices == nullptr || index >= choices->size ())
            return juce::String ();
        auto choice = choices->getItem (index);
        return choice != nullptr ? choice->toString () : juce::String ();
    };
    // The modes are told apart by position in the choice list, compared as text. Choice 2 alone
    // enables the slice selector, and each mode but choice 0 switches the pad view off: choice 1
    // disables the selector and hides the pad view, choice 2 enables the selector and hides the
    // pad view. Reordering the choices would change this behaviour.
    sliceRasterCombo->setEnabled (choices != nullptr && text == choiceText (2));
    if (text != choiceText (0))
        if (auto* settings = SonivoSettings::getInstance ())
            settings->showPadView.value.set (false);
}

void BrowserPrelistenArea::setSelection (const juce::StringArray& urls,
                                         const juce::Array<juce::int64>& ids)
{
    selectedUrls = urls;
    selectedIds = ids;
    updateLoadButton ();

    // A current URL that is still selected goes on without a restart. With b current, a new
    // selection of b and c changes nothing, while c and d make c current. An empty selection
    // clears the URL, and startPrelisten() then passes the empty one to the host if pre-listening
    // is on.
    if (urls.isEmpty ())
        currentUrl = {};
    else if (urls.contains (currentUrl))
        return;
    else
        currentUrl = urls[0];
    startPrelisten ();
}

void BrowserPrelistenArea::startPrelisten ()
{
    if (host == nullptr)
        return;
    // With pre-listening on, an empty URL is passed on too, which is how a cleared selection
    // reaches the host. With it off, no sample is loaded, but the host still applies the settings
    // for a URL that is not empty.
    if (prelistenActive)
        host->loadPrelistenSample (currentUrl);
    else if (currentUrl.isNotEmpty ())
        host->applyPrelistenIntonixSettings (currentUrl);
}

void BrowserPrelistenArea::setPrelistenActive (bool on)
{
    // Set before startPrelisten(), which reads it to choose between loading and applying settings.
    // Switching off leaves currentUrl alone, so switching on again takes up the same sample.
    prelistenActive = on;
    if (on)
        startPrelisten ();
    else if (host != nullptr)
        host->loadPrelistenSample ({});
    // Without dontSendNotification, the toggle would send a click to buttonClicked(), which would
    // switch pre-listening again.
    playButton->setToggleState (prelistenActive, juce::dontSendNotification);
    sendChangeMessage ();
}

void BrowserPrelistenArea::setPrelistenSelection (const juce::StringArray& urls,
                                                  const juce::Array<juce::int64>& ids)
{
    setSelection (urls, ids);
}

void BrowserPrelistenArea::setSyncSelection (const juce::StringArray& urls,
                                             const juce::Array<juce::int64>& ids)
{
    if (syncArea != nullptr)
        syncArea->setSelection (urls, ids);
}

void BrowserPrelistenArea::buttonClicked (juce::Button* button)
{
    if (button == playButton)
        setPrelistenActive (!prelistenActive);
    else if (button == nextButton)
        stepSample (1);
    else if (button == previousButton)
        stepSample (-1);
    else if (button == loadButton)
        loadCurrentSample ();
}

void BrowserPrelistenArea::stepSample (int direction)
{
    const int n = selectedUrls.size ();
    if (n > 1 && currentUrl.isNotEmpty ())
    {
        const int index = selectedUrls.indexOf (currentUrl);
        // Adding n keeps the sum from going negative, so stepping wraps at both ends: with three
        // URLs, going back from index 0 gives (0 - 1 + 3) % 3 = 2, and going on from index 2 gives
        // 0. setSelection() makes sure that currentUrl is one of the selected URLs. The selection
        // in the column stays as it is.
        currentUrl = selectedUrls[(index + direction + n) % n];
        startPrelisten ();
    }
    else if (auto* screen = findParentComponentOfClass<BrowserScreen> ())
    {
        // Without a column (the root column not opened yet) there is nothing to step in.
        auto& container = screen->getListArea ().getContainer ();
        const int last = container.getNumColumns () - 1;
        auto* column = last >= 0 ? container.getColumn (last) : nullptr;
        const int rows = column != nullptr && column->getModel () != nullptr
                             ? column->getModel ()->getNumRows ()
                             : 0;
        if (rows > 0)
        {
            const int first = column->getNumSelectedRows () > 0 ? column->getSelectedRow (0) : -1;
            // Wraps like the step above: with five rows, next goes from row 4 to row 0, and
            // previous goes from row 0 to (5 + 0 - 1) % 5 = 4. With nothing selected, next starts
            // at row 0.
            const int row = direction > 0 ? (first < 0 ? 0 : (first + 1) % rows)
                                          : (rows + first - 1) % rows;
            // Scrolls the row into view and deselects the others. currentUrl is not touched here;
            // it changes only once a new selection comes in through setSelection().
            column->selectRow (row, false, true);
        }
    }
    updateLoadButton ();
}

juce::String BrowserPrelistenArea::sampleNameOf (const juce::String& url)
{
    // For example, "drums/kick.v2.wav" becomes "kick.v2", and "loop" stays as it is.
    auto name = url.contains ("/") ? url.fromLastOccurrenceOf ("/", false, false) : url;
    if (name.contains ("."))
        name = name.upToLastOccurrenceOf (".", false, false);
    return name;
}

void BrowserPrelistenArea::loadCurrentSample ()
{
    if (host == nullptr)
        return;
    // The loop is looked up again at the click instead of relying on the button's enabled state,
    // which dates from its last update.
    const int loop = host->findFirstEmptyLoop ();
    if (loop < 0 || currentUrl.isEmpty ())
        return;

    // Neutral values for a missing chain or parameter: no pitch shift and a formant factor of 1.
    // Otherwise the loop gets the pitch and formant set in the prelisten chain.
    int semitones = 0;
    double formant = 1.0;
    if (auto* chain = host->getPrelistenControllable ())
    {
        if (auto* pitch = chain->findParameter ("pitchSemitones"))
            semitones = pitch->getValue ()->getAsInt ();
        if (auto* formantFactor = chain->findParameter ("formantFactor"))
            formant = formantFactor->getValue ()->getAsDouble ();
    }
    host->loadSampleIntoLoop (loop, currentUrl, formant, semitones,
                              "Load Sample '" + sampleNameOf (currentUrl) + "'");
    // The load may have taken the last empty loop, in which case the button has to be disabled.
    updateLoadButton ();
}

void BrowserPrelistenArea::resized ()
{
    if (browserOnlyModeParam != nullptr)
    {
        using tarvon::Layout::Visibility;
        // The visibility is set before the bounds below, so that the layout pass already counts
        // the right section in or out. The mode is read afresh at each resize; before connect()
        // there is no parameter, and the sections stay as the markup made them.
        const bool browserOnly = browserOnlyModeParam->getValue ()->getAsBool ();
        for (const auto* path : {"*/Spacer_2", "*/RightSection"})
            if (auto* section = findSection (path))
                section->setVisibility (browserOnly ? Visibility::visible : Visibility::collapsed);
    }
    layout.rootSection.setBounds (getLocalBounds ());
}
