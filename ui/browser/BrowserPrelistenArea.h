#pragma once

#include "controllable/api/ParameterChangeListener.h"
#include "controllable/toolbox/ControllableComponentConnector.h"
#include "ui/browser/BrowserServices.h"
#include "ui/foundation/toolkit/LayoutRoot.h"

class BrowserSyncArea;

/** The bottom bar of the browser screen: pre-listens the sample selected in the folder
    columns, steps to the previous or next sample, loads the current sample into the first
    empty loop as one undo step, and shows two selectors that belong to other views (the
    loops view's "mappingMode" and the loop editor's "activeSnapMode").

    The area only tells the prelisten chain which URL to load (through the host); the chain
    does the pre-listening. Together with the sync area it is what the columns hand their
    selection to (BrowserAreas): the prelisten part is its own, the sync part goes on to the
    sync area given with setSyncArea. It sends a change message whenever pre-listening is
    switched on or off.

    Lifecycle: made by the browser screen; connect() binds it once; it listens to the loops
    view's broadcaster from connect() to its destructor, which leaves every listener list it
    joined (unless the loops view has gone first). Threads: message thread only. */
class BrowserPrelistenArea : public juce::Component,
                             public juce::ChangeBroadcaster,
                             public juce::ChangeListener,
                             public juce::Button::Listener,
                             public juce::ComboBox::Listener,
                             public tvnControllableAPI::ParameterChangeListener,
                             public BrowserAreas
{
public:
    BrowserPrelistenArea ();
    ~BrowserPrelistenArea () override;

    void connect (tvnControllableToolbox::ControllableComponentConnector& connector,
                  BrowserHost& host);
    void setSyncArea (BrowserSyncArea* area) noexcept { syncArea = area; }

    void setSelection (const juce::StringArray& urls, const juce::Array<juce::int64>& ids);
    void setPrelistenActive (bool on) override;
    void startPrelisten ();

    void resized () override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void parameterChanged (
        const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&) override;
    void comboBoxChanged (juce::ComboBox*) override {}
    void buttonClicked (juce::Button*) override;

    void setPrelistenSelection (const juce::StringArray& urls,
                                const juce::Array<juce::int64>& ids) override;
    void setSyncSelection (const juce::StringArray& urls,
                           const juce::Array<juce::int64>& ids) override;
    bool isPrelistenOn () override { return prelistenActive; }
    juce::Array<juce::int64> getSelectionIds () override { return selectedIds; }
    juce::StringArray getSelectionUrls () override { return selectedUrls; }
    juce::ChangeBroadcaster* getPrelistenBroadcaster () override { return this; }

    const juce::String& getCurrentUrl () const noexcept { return currentUrl; }
    juce::DrawableButton& getPreviousButton () noexcept { return *previousButton; }
    juce::DrawableButton& getNextButton () noexcept { return *nextButton; }
    juce::DrawableButton& getPlayButton () noexcept { return *playButton; }
    juce::DrawableButton& getLoadButton () noexcept { return *loadButton; }
    juce::ComboBox& getMappingModeCombo () noexcept { return *mappingModeCombo; }
    juce::ComboBox& getSliceRasterCombo () noexcept { return *sliceRasterCombo; }
    tarvon::Layout::Section* findSection (const juce::String& path);

    /** The undo step's sample name: the URL after its last "/", cut before its last ".". */
    static juce::String sampleNameOf (const juce::String& url);

private:
    void updateLoadButton ();
    void stepSample (int direction);
    void loadCurrentSample ();

    tarvon::Layout::LayoutRoot layout{this};
    BrowserHost* host = nullptr;
    BrowserSyncArea* syncArea = nullptr;
    juce::StringArray selectedUrls;
    juce::Array<juce::int64> selectedIds;
    juce::String currentUrl;
    bool prelistenActive = false;
    juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter> browserOnlyModeParam;
    juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter> mappingModeParam;
    juce::ChangeBroadcaster* loopsViewBroadcaster = nullptr;
    // The loops view is a component: its safe pointer tells the destructor whether the
    // broadcaster is still there to leave.
    juce::Component::SafePointer<juce::Component> loopsViewComponent;

    juce::ComboBox* mappingModeCombo = nullptr;
    juce::ComboBox* sliceRasterCombo = nullptr;
    juce::DrawableButton* previousButton = nullptr;
    juce::DrawableButton* nextButton = nullptr;
    juce::DrawableButton* playButton = nullptr;
    juce::DrawableButton* loadButton = nullptr;
};
