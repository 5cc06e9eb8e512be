#pragma once

#include "controllable/api/ParameterChangeListener.h"
#include "controllable/toolbox/ControllableComponentConnector.h"
#include "library/filters/LibraryFilterOptions.h"
#include "ui/browser/ApplyFiltersTask.h"
#include "ui/browser/BrowserServices.h"
#include "ui/browser/VivaroPoolUIComponentManager.h"
#include "ui/foundation/toolkit/LayoutRoot.h"

#include <functional>
#include <vector>

/** One filter item of the filter bar: a chosen filter (display mode 0, drawn with an "x": a
    click removes it), the "Select Filter" picker (mode 1, drawn with a "v": a click opens the
    menu) or not yet set up (mode 2, drawn like 1). No background: the bar's box shows through.
    Threads: message thread only. */
class FilterItemElement : public juce::Button
{
public:
    FilterItemElement ();

    void setDisplayMode (int mode);
    int getDisplayMode () const noexcept { return displayMode; }

    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

private:
    int displayMode = 2;
};

/** The bar at the top of the browser: up to three filter items, the Vivaro selection button
    and the search field. It only edits the library's filter options (which filters are on,
    their values, the "Search" text); the library re-runs its queries on their change message.
    Choosing or removing a filter runs an ApplyFiltersTask.

    While the Vivaro selection mode is on (the button, bound to "VivaroSelectionOnOff"), the
    bar puts the active filters aside and clears them; the filter items do nothing until the
    mode ends, which restores the filters in their order with their values.

    Lifecycle: built by the browser screen; connect() binds it once (the items show
    "Select Filter" only from then on); the destructor leaves every parameter it listens to.
    Threads: message thread only; the tasks run their edits on their own thread while this
    thread waits in the task window's modal loop. */
class LibraryFilterArea : public juce::Component,
                          public juce::ComponentListener,
                          public juce::Button::Listener,
                          public tvnControllableAPI::ParameterChangeListener
{
public:
    /** Applies one filter edit and returns when it is done; the product runs an
        ApplyFiltersTask under its modal window. */
    using TaskRunner = std::function<void (const tvnControllableAPI::Parameter::Ptr& parameter,
                                           LibraryFilterOptions* options, int choiceIndex)>;

    LibraryFilterArea ();
    ~LibraryFilterArea () override;

    /** Binds the bar: "BrowserOnlyMode" and "VivaroSelectionOnOff" from the host's
        controllable, the filter options from its library, the search field and the Vivaro
        button through the connector; then shows the filter items. */
    void connect (tvnControllableToolbox::ControllableComponentConnector& connector, BrowserHost& host);

    void resized () override;
    void buttonClicked (juce::Button* button) override;
    void parameterChanged (const tvnControllableAPI::Parameter::Ptr& parameter) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    /** Shows the Vivaro pool overlay over the main view while "VivaroSelectionOnOff" is on
        and "BrowserOnlyMode" off (built anew each time); otherwise clears the overlay. */
    void manageOverlay ();

    VivaroPoolUIComponentManager& getPoolManager () noexcept { return poolManager; }

    /** Brings the three filter items in line with the chosen filter names. */
    void rebuildFilterItems ();

    /** The filters of the menu: every option but "Search", "Show All" and the active ones. */
    juce::StringArray getMenuCandidates () const;
    juce::PopupMenu buildFilterMenu () const;

    const juce::StringArray& getChosenNames () const noexcept { return chosenNames; }
    FilterItemElement* getFilterItem (int index) const;
    juce::Button* getVivaroButton () const noexcept { return vivaroButton; }
    juce::TextEditor* getSearchEditor () const noexcept { return searchEditor; }
    tarvon::Layout::Section* findSection (const juce::String& path);

    TaskRunner taskRunner = [] (const tvnControllableAPI::Parameter::Ptr& parameter, LibraryFilterOptions* options,
                                int choiceIndex)
    {
        ApplyFiltersTask task (parameter, options, choiceIndex);
        task.runThread ();
    };

    static constexpr int numFilterItems = 3;

private:
    struct SavedFilter
    {
        juce::String name;
        int choiceIndex;
    };

    void runTask (const juce::String& optionName, int choiceIndex);
    void chooseFromMenu (juce::Button& item);
    void vivaroModeChanged (bool on);
    bool isVivaroModeOn () const;

    tarvon::Layout::LayoutRoot layoutRoot{this};
    BrowserHost* host = nullptr;
    tvnControllableAPI::Parameter::Ptr browserOnlyParam;
    tvnControllableAPI::Parameter::Ptr searchParam;
    tvnControllableAPI::Parameter::Ptr vivaroParam;
    juce::TextEditor* searchEditor = nullptr; // owned by the layout
    juce::DrawableButton* vivaroButton = nullptr; // owned by the layout
    LibraryFilterOptions* options = nullptr; // not owned: the library's

    juce::StringArray chosenNames;
    std::vector<SavedFilter> savedFilters;
    VivaroPoolUIComponentManager poolManager;
};
