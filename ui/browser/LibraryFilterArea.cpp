/*
 * Lets the user pick filters from a menu, search by text and switch Vivaro mode, and passes the
 * choices on to the library's filter options. The constructor builds the sections and widgets, and
 * connect then has to supply the host, options and parameters; before that filter clicks do
 * nothing and resized returns at once. chosenNames is the state behind the row of filter items,
 * and code that changes it calls rebuildFilterItems afterwards to bring the buttons in line.
 * Switching Vivaro mode on parks the active filters in savedFilters and switching it off applies
 * them again, while manageOverlay shows or clears the pool overlay from the parameters.
 */
#include "ui/browser/LibraryFilterArea.h"

#include "ui/browser/VivaroPoolOverlay.h"

#include "controllable/api/ParameterValueList.h"
#include "ui/foundation/drawing/DrawingFunctions.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/foundation/layout/BasicArranger.h"
#include "ui/foundation/toolkit/AttachedClearingTextEditorButton.h"
#include "ui/foundation/toolkit/ColoredBox.h"

namespace
{
const juce::Colour lightColour (0xffbfbbb0);
const juce::Colour fieldColour (0xff292a2b);
const juce::Colour accentColour (0xffff5c00);

const char* const selectFilterText = "Select Filter";

const char* const filterAreaMarkup =
    "LeftSection arrange = horizontal childSpacerSize = 2 childSpacerPlacement = inBetween {"
    "  Filter arrange = horizontal { Content relativeHeight = 0.6 arrange = horizontal },"
    "  Vivaro arrange = horizontal relativeWidth = 0.05 { Content relativeHeight = 0.6 arrange = horizontal },"
    "  Search relativeWidth = 0.31 arrange = horizontal childSpacerPlacement = all"
    "  { Content relativeSize = [0.9 0.7] arrange = horizontal }"
    "},"
    "Spacer_1 width = 1,"
    "Spacer_2 width = 1,"
    "RightSection";

std::unique_ptr<juce::DrawablePath> makeIcon (juce::Colour colour)
{
    auto drawable = std::make_unique<juce::DrawablePath> ();
    drawable->setPath (VivaroPoolOverlay::createIconPath ());
    drawable->setFill (colour);
    return drawable;
}

// A missing parameter and one without a choice list both count as having no choices.
int numChoicesOf (tvnControllableAPI::Parameter* parameter)
{
    auto* choices = parameter != nullptr ? parameter->getChoices () : nullptr;
    return choices != nullptr ? choices->size () : 0;
}
} // namespace

//==============================================================================
FilterItemElement::FilterItemElement () : juce::Button ({})
{
}

void FilterItemElement::setDisplayMode (int mode)
{
    if (displayMode != mode)
    {
        displayMode = mode;
        repaint ();
    }
}

void FilterItemElement::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = (float) getWidth ();
    const auto h = (float) getHeight ();
    g.setColour (lightColour);
    g.setFont (getMonoFont (h));
    // Leaves a margin of 3% at both sides: an item 200 pixels wide draws between 6 and 194.
    const juce::Rectangle<float> area (0.03f * w, 0.0f, 0.94f * w, h);
    // Mode 0 marks a chosen filter, which a click removes; the other mode marks the item that
    // opens the menu.
    const juce::String mark = displayMode == 0 ? "x" : "v";
    // The text keeps clear of the mark (and a blank before it), so a text as wide as the
    // item narrows or shortens instead of running under the mark.
    const auto markWidth = g.getCurrentFont ().getStringWidthFloat (mark + " ");
    drawFittedLabelText (g, getButtonText (), area.withTrimmedRight (markWidth),
                         juce::Justification::centredLeft, 1, 0.7f);
    drawFittedLabelText (g, mark, area, juce::Justification::centredRight, 1, 0.7f);
}

//==============================================================================
LibraryFilterArea::LibraryFilterArea () : juce::Component ("LibraryFilterArea")
{
    auto* root = layoutRoot.getContentRoot ();
    root->arranger = std::make_unique<tarvon::Layout::BasicArranger> (tarvon::Layout::BasicArranger::horizontal,
                                                                      tarvon::Layout::BasicArranger::SpacerSize{}, 0);
    // The markup creates the sections, so it has to be applied before the lookups that follow.
    root->applyMarkup (filterAreaMarkup, {});

    if (auto* content = root->findSection ("*/Filter/Content"))
    {
        for (int i = 0; i < numFilterItems; ++i)
        {
            auto* element = new FilterItemElement ();
            content->addChildSection ("FilterItem" + juce::String (i))->attachComponent (element, true);
            element->addListener (this);

            // Separators sit between items, so there is one fewer than there are items. Their
            // names, such as "Spacer1", differ from the markup's "Spacer_1" by the underscore, and
            // rebuildFilterItems relies on that.
            if (i < numFilterItems - 1)
            {
                auto* spacer = content->addChildSection ("Spacer" + juce::String (i));
                spacer->setFixedWidth (1);
                spacer->minRelativeHeight = spacer->maxRelativeHeight = 0.8f;
                spacer->attachComponent (new tarvon::ColoredBox (lightColour), true);
            }
        }
    }

    if (auto* content = root->findSection ("*/Search/Content"))
    {
        searchEditor = new juce::TextEditor ("searchEditor");
        content->attachComponent (searchEditor, true);
        // Lets componentMovedOrResized fit the editor's font to its height.
        searchEditor->addComponentListener (this);
    }

    for (const auto* path : { "*/Filter", "*/Vivaro", "*/Search", "*/Spacer_1", "*/Spacer_2" })
        if (auto* section = root->findSection (path))
            section->attachComponent (new tarvon::ColoredBox (fieldColour), true);

    if (searchEditor != nullptr)
    {
        searchEditor->setMultiLine (false);
        searchEditor->setReadOnly (false);
        searchEditor->setColour (juce::TextEditor::textColourId, lightColour);
        searchEditor->setColour (juce::TextEditor::backgroundColourId, fieldColour);
        searchEditor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        searchEditor->setColour (juce::TextEditor::outlineColourId, lightColour);
        searchEditor->setColour (juce::TextEditor::highlightedTextColourId, fieldColour);
        searchEditor->setColour (juce::TextEditor::highlightColourId, lightColour);
        searchEditor->setColour (juce::CaretComponent::caretColourId, lightColour);
        searchEditor->setColour (juce::Label::outlineColourId, lightColour);
        // Sets the text without notifying listeners.
        searchEditor->setText ({}, false);
        searchEditor->setTextToShowWhenEmpty ("SEARCH", lightColour);
        searchEditor->setBorder (juce::BorderSize<int> (2));
        AttachedClearingTextEditorButton::attachTo (*searchEditor, juce::KeyPress (13, 0, 0));
    }

    if (auto* section = root->findSection ("*/RightSection"))
        section->attachComponent (new tarvon::ColoredBox (fieldColour), true);

    vivaroButton = new juce::DrawableButton ("Vivaro", juce::DrawableButton::ImageFitted);
    vivaroButton->setTooltip ("Open Vivaro browser to define Vivaro pool");
    // DrawableButton copies the drawables it is given, so these two may go when the constructor
    // ends.
    const auto normal = makeIcon (lightColour);
    const auto normalOn = makeIcon (accentColour);
    vivaroButton->setImages (normal.get (), nullptr, nullptr, nullptr, normalOn.get ());
    vivaroButton->setColour (juce::DrawableButton::backgroundColourId, fieldColour);
    vivaroButton->setColour (juce::DrawableButton::backgroundOnColourId, fieldColour);
    // The button is deleted here only when there is no section to hold it. The member becomes null
    // as well, which isVivaroModeOn and the destructor test for.
    if (auto* section = root->findSection ("*/Vivaro/Content"))
        section->attachComponent (vivaroButton, true);
    else
        delete std::exchange (vivaroButton, nullptr);
    if (vivaroButton != nullptr)
        vivaroButton->addListener (this);
}

// The parameters are null if connect was not called or did not find them. The listeners have to go
// because a parameter can outlive this area and would otherwise call a deleted object.
LibraryFilterArea::~LibraryFilterArea ()
{
    if (searchParam != nullptr)
        searchParam->removeListener (this, false);
    if (vivaroParam != nullptr)
        vivaroParam->removeListener (this, false);
    if (browserOnlyParam != nullptr)
        browserOnlyParam->removeListener (this, false);
    if (vivaroButton != nullptr)
        vivaroButton->removeListener (this);
    if (searchEditor != nullptr)
        searchEditor->removeComponentListener (this);
    savedFilters.clear ();
    chosenNames.clear ();
}

// Has to run before the area can respond to filter clicks. Only the host's address is kept, so the
// host must stay alive while the area uses it. Without a library options is null, which leaves the
// menu empty and makes filter clicks do nothing.
void LibraryFilterArea::connect (tvnControllableToolbox::ControllableComponentConnector& connector, BrowserHost& browserHost)
{
    host = &browserHost;
    poolManager.setLibrary (browserHost.getLibrary (), &browserHost);
    options = browserHost.getLibrary () != nullptr ? browserHost.getLibrary ()->getFilterOptions () : nullptr;

    browserOnlyParam = browserHost.getControllable ().findParameter ("BrowserOnlyMode");
    if (browserOnlyParam != nullptr)
        browserOnlyParam->addListener (this, false);

    if (options != nullptr)
    {
        if (auto* search = options->getOption ("Search"))
        {
            searchParam = search->getParameter ();
            connector.connectComponent (searchParam.get (), searchEditor, -1);
            searchParam->addListener (this, false);
        }
    }

    vivaroParam = browserHost.getControllable ().findParameter ("VivaroSelectionOnOff");
    if (vivaroParam != nullptr)
    {
        // Bound after the area listens: the binding's click listener, added later, is called
        // first, so buttonClicked reads the toggle state the click produced.
        connector.connectComponent (vivaroParam.get (), vivaroButton, -1);
        vivaroParam->addListener (this, false);
    }

    // No names are chosen at first, so this leaves the first item as "Select Filter" and hides the
    // items after it.
    rebuildFilterItems ();
}

tarvon::Layout::Section* LibraryFilterArea::findSection (const juce::String& path)
{
    return layoutRoot.getContentRoot ()->findSection (path);
}

FilterItemElement* LibraryFilterArea::getFilterItem (int index) const
{
    // The lookup goes through a non-const layout root, hence the cast; nothing is changed here.
    auto* section = const_cast<tarvon::Layout::LayoutRoot&> (layoutRoot)
                        .getContentRoot ()
                        ->findSection ("*/FilterItem" + juce::String (index));
    return section != nullptr ? dynamic_cast<FilterItemElement*> (section->getComponent ()) : nullptr;
}

// Items are filled from the left. With two chosen names, items 0 and 1 show them with an "x", item
// 2 reads "Select Filter" and items from 3 on are hidden.
void LibraryFilterArea::rebuildFilterItems ()
{
    using tarvon::Layout::Visibility;
    const int n = chosenNames.size ();

    for (int i = 0; i < n && i < numFilterItems; ++i)
    {
        if (auto* item = getFilterItem (i))
        {
            item->setDisplayMode (0);
            item->setButtonText (chosenNames[i]);
        }
        if (auto* section = findSection ("*/FilterItem" + juce::String (i)))
            section->setVisibility (Visibility::visible);
        if (auto* spacer = findSection ("*/Spacer" + juce::String (i)))
            spacer->setVisibility (Visibility::visible);
    }

    // Once the chosen names fill all items there is no "Select Filter" item left, which is what
    // stops the user from adding more.
    if (n < numFilterItems)
    {
        if (auto* item = getFilterItem (n))
        {
            item->setDisplayMode (1);
            item->setButtonText (selectFilterText);
        }
        if (auto* section = findSection ("*/FilterItem" + juce::String (n)))
            section->setVisibility (Visibility::visible);
    }

    for (int i = n + 1; i < numFilterItems; ++i)
    {
        if (auto* section = findSection ("*/FilterItem" + juce::String (i)))
            section->setVisibility (Visibility::hidden);
        if (auto* spacer = findSection ("*/Spacer" + juce::String (i)))
            spacer->setVisibility (Visibility::hidden);
    }
}

// The order of this list matters: buildFilterMenu turns positions in it into menu ids and
// chooseFromMenu turns ids back into positions. Filters already active are left out, so they
// cannot be chosen twice.
juce::StringArray LibraryFilterArea::getMenuCandidates () const
{
    juce::StringArray candidates;
    if (options == nullptr)
        return candidates;

    const auto active = options->getActiveFilters ();
    for (const auto& name : options->getFilterNames ())
        if (name != "Search" && name != "Show All" && ! active.contains (name))
            candidates.add (name);
    return candidates;
}

juce::PopupMenu LibraryFilterArea::buildFilterMenu () const
{
    juce::PopupMenu menu;
    const auto candidates = getMenuCandidates ();
    // Each candidate has its own block of ids starting at 10, since 0 is what a dismissed menu
    // returns. A filter without choices takes the block's first id, and choice i takes the id i +
    // 1 above it: candidate 1 with choice 2 gets 10 + 11 + 2 = 23.
    for (int k = 0; k < candidates.size (); ++k)
    {
        auto* option = options->getOption (candidates[k]);
        auto* choices = option != nullptr ? option->getParameter ()->getChoices () : nullptr;
        if (choices == nullptr || choices->size () < 1)
        {
            menu.addItem (10 * k + 10, candidates[k]);
            continue;
        }

        juce::PopupMenu values;
        for (int i = 0; i < choices->size (); ++i)
            values.addItem (10 * k + 11 + i, choices->getItem (i)->toString ());
        menu.addSubMenu (candidates[k], values);
    }
    return menu;
}

bool LibraryFilterArea::isVivaroModeOn () const
{
    return vivaroButton != nullptr && vivaroButton->getToggleState ();
}

// An index of -1 stands for no particular choice; it is passed when a chosen filter is clicked
// away and for filters without choices. Names the options do not know are ignored.
void LibraryFilterArea::runTask (const juce::String& optionName, int choiceIndex)
{
    auto* option = options != nullptr ? options->getOption (optionName) : nullptr;
    if (option == nullptr)
        return;

    taskRunner (option->getParameter (), options, choiceIndex);
}

void LibraryFilterArea::buttonClicked (juce::Button* button)
{
    const bool vivaroOn = isVivaroModeOn ();

    // Handled before the test of vivaroOn below, because this button has to work in both states,
    // while filter items are ignored as long as Vivaro mode is on.
    if (button == vivaroButton)
    {
        vivaroModeChanged (vivaroOn);
        return;
    }

    if (vivaroOn || options == nullptr || layoutRoot.getContentRoot ()->findSectionForComponent (button) == nullptr)
        return;

    // The text tells the two kinds of item apart, so it must be the same constant that
    // rebuildFilterItems sets. An item with another text carries a filter's name, and a click
    // removes that filter.
    if (button->getButtonText () != selectFilterText)
    {
        const auto name = button->getButtonText ();
        runTask (name, -1);
        chosenNames.removeString (name);
        rebuildFilterItems ();
        return;
    }

    chooseFromMenu (*button);
}

void LibraryFilterArea::chooseFromMenu (juce::Button&)
{
    // Taken before the menu runs, so the id is decoded against the same order the menu was built
    // from.
    const auto candidates = getMenuCandidates ();
    const int result = host != nullptr ? host->runPopupMenu (buildFilterMenu ()) : 0;
    if (result == 0)
        return;

    // The tens (minus one) pick the candidate, the units (minus one) its value; decoded
    // through a 32-bit float as the menu's ids were meant to be read.
    const float f = (float) result / 10.0f;
    // For id 23, f is 2.3, k is 2 and the name is candidates[1]. The fraction gives about 3 and,
    // less one, choice 2. For id 30 the fraction is 0 and the choice is -1, meaning a filter
    // without choices.
    const int k = (int) f;
    const auto name = candidates[k - 1];
    // Rounds rather than truncates because the float fraction can fall just short: 2.3 - 2 times
    // 10 may come out slightly below 3, which truncation would turn into 2.
    const int choiceIndex = juce::roundToInt ((f - (float) k) * 10.0f) - 1;

    // StringArray gives an empty string for an index out of range. With null options the candidate
    // list is empty, so the first test also keeps options from being dereferenced.
    if (name.isEmpty () || options->getOption (name) == nullptr)
        return;

    chosenNames.add (name);
    runTask (name, choiceIndex);
    rebuildFilterItems ();
}

void LibraryFilterArea::vivaroModeChanged (bool on)
{
    if (options == nullptr)
        return;

    if (on)
    {
        // The filters and their choices are read before clearChoiceItems below, which would
        // otherwise leave nothing to remember. A filter without choices is stored with -1, the
        // value runTask takes for it.
        for (const auto& name : options->getActiveFilters ())
        {
            auto* option = options->getOption (name);
            const bool hasChoices = option != nullptr && numChoicesOf (option->getParameter ()) > 0;
            savedFilters.push_back ({ name, hasChoices ? options->getChosenIndex (name) : -1 });
        }
        chosenNames.clear ();
        options->clearChoiceItems ();
    }
    else
    {
        // Emptying the member while taking its content means the next switch-on starts with a
        // fresh list and a repeated switch-off restores nothing twice.
        const auto saved = std::exchange (savedFilters, {});
        for (const auto& filter : saved)
        {
            chosenNames.add (filter.name);
            runTask (filter.name, filter.choiceIndex);
        }
    }
    rebuildFilterItems ();
}

// A changed search text only needs a repaint, while both mode parameters decide about the overlay
// and so lead to the same method.
void LibraryFilterArea::parameterChanged (const tvnControllableAPI::Parameter::Ptr& parameter)
{
    if (parameter == searchParam)
        repaint ();
    if (parameter == browserOnlyParam || parameter == vivaroParam)
        manageOverlay ();
}

// Works from the parameters' current values, so it does not matter which of the two changed. The
// overlay appears only with Vivaro on and browser-only mode off; the other three combinations
// clear it. A missing parameter counts as off.
void LibraryFilterArea::manageOverlay ()
{
    if (host == nullptr)
        return;

    const bool vivaroOn = vivaroParam != nullptr && vivaroParam->getValue ()->getAsBool ();
    const bool browserOnly = browserOnlyParam != nullptr && browserOnlyParam->getValue ()->getAsBool ();
    // A new overlay is built each time this branch runs. release gives up ownership, so nothing
    // here deletes the overlay afterwards.
    if (vivaroOn && !browserOnly)
        host->showOverlay (VivaroPoolOverlay::build (host->getLibrary (), poolManager).release (), 10, false);
    else
        host->clearOverlay ();
}

// Without the browser-only parameter nothing is laid out, so the area needs a resize after connect
// to place its sections.
void LibraryFilterArea::resized ()
{
    if (browserOnlyParam == nullptr)
        return;

    using tarvon::Layout::Visibility;
    const bool browserOnly = browserOnlyParam->getValue ()->getAsBool ();
    if (auto* spacer = findSection ("*/Spacer_1"))
        spacer->setVisibility (browserOnly ? Visibility::visible : Visibility::hidden);
    for (const auto* path : { "*/Spacer_2", "*/RightSection" })
        if (auto* section = findSection (path))
            section->setVisibility (browserOnly ? Visibility::visible : Visibility::collapsed);

    // Comes after the visibility changes, so the bounds are applied to the sections as the current
    // mode shows them.
    layoutRoot.rootSection.setBounds (getLocalBounds ());
}

void LibraryFilterArea::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // Mere moves are skipped, since the font depends only on the height: an editor 24 pixels high
    // gets an 18 pixel font.
    if (&component == searchEditor && wasResized)
        searchEditor->setFont (getMonoFontSecondary (0.75f * (float) searchEditor->getHeight ()));
}
