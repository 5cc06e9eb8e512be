#pragma once

#include "audiokit/intonix/IntonixMapping.h"
#include "controllable/api/ParameterChangeListener.h"
#include "controllable/toolbox/ControllableComponentConnector.h"
#include "ui/browser/BrowserServices.h"
#include "ui/foundation/toolkit/LayoutRoot.h"

/** The bar below the browser's filter area: how the prelisten chain plays what the browser
    pre-listens. "BPM" syncs it to the master tempo ("syncToMaster"); "INTONIX" with a key and
    a scale selector corrects it to a key and scale ("enableIntonixOnPreListening" and the
    chain's "intonix." parameters); a third button switches the rows between file and alias
    names ("ShowAliasNamesOnOff").

    The area keeps its own IntonixMapping as the model behind the scale selector and mirrors
    every entry change into the chain's twelve "intonix.mapPoint" parameters once connected;
    before connect() a scale choice changes only the mapping.

    Lifecycle: made by the browser screen; connect() binds it once; the destructor leaves the
    mapping's and "enableIntonixOnPreListening"'s listeners. Threads: message thread only
    (the mapping calls its listeners on the thread that changed it, here this one). */
class BrowserSyncArea : public juce::Component,
                        public juce::ChangeBroadcaster,
                        public juce::Button::Listener,
                        public juce::ComboBox::Listener,
                        public tvnControllableAudio::IntonixMapping::Listener,
                        public tvnControllableAPI::ParameterChangeListener
{
public:
    BrowserSyncArea ();
    ~BrowserSyncArea () override;

    void connect (tvnControllableToolbox::ControllableComponentConnector& connector,
                  BrowserHost& host);

    /** Keeps the selection and its current URL as the prelisten area does; nothing more. */
    void setSelection (const juce::StringArray& urls, const juce::Array<juce::int64>& ids);
    /** Only ever switches off: sends the empty URL to the chain and a change message. */
    void setPrelistenActive (bool on);

    void resized () override;
    void parameterChanged (
        const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void mappingChanged (tvnControllableAudio::IntonixMapping::Entry newEntry,
                         tvnControllableAudio::IntonixMapping::Entry previousEntry,
                         int mode) override;
    void buttonClicked (juce::Button*) override;

    juce::TextButton& getTempoButton () noexcept { return *tempoButton; }
    juce::TextButton& getIntonixButton () noexcept { return *intonixButton; }
    juce::DrawableButton& getAliasButton () noexcept { return *aliasButton; }
    juce::ComboBox& getKeyCombo () noexcept { return *keyCombo; }
    juce::ComboBox& getScaleCombo () noexcept { return *scaleCombo; }
    tvnControllableAudio::IntonixMapping& getMapping () noexcept { return mapping; }
    const juce::String& getCurrentUrl () const noexcept { return currentUrl; }
    tarvon::Layout::Section* findSection (const juce::String& path);

private:
    void enableSelectors ();

    tarvon::Layout::LayoutRoot layout{this};
    BrowserHost* host = nullptr;
    juce::StringArray selectedUrls;
    juce::Array<juce::int64> selectedIds;
    juce::String currentUrl;
    bool prelistenActive = false;
    juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter> browserOnlyModeParam;
    juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter> intonixEnableParam;
    juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter> syncToMasterParam;
    juce::ReferenceCountedArray<tvnControllableAPI::Parameter> mapPointParams;
    tvnControllableAudio::IntonixMapping mapping;

    juce::TextButton* tempoButton = nullptr;
    juce::TextButton* intonixButton = nullptr;
    juce::DrawableButton* aliasButton = nullptr;
    juce::ComboBox* keyCombo = nullptr;
    juce::ComboBox* scaleCombo = nullptr;
};
