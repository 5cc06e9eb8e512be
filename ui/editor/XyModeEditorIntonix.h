#pragma once

#include "engine/core/SonivoEngine.h"
#include "ui/editor/IntonixMaxInstancesOverlay.h"
#include "ui/editor/IntonixTabView.h"
#include "ui/editor/XyModeEditor.h"

/** The editor of the Wavelens Intonix tab: no pad of its own, its content is the pitch
    correction tab view, bound here to the edited loop's parameters. It also shows the
    instance-limit overlay while the edited loop's correction is off, the editor is visible
    and as many loops as the setting allows already use correction.

    Lifecycle: built by the Wavelens editor; attachToLoop binds it once. The destructor leaves
    the edit-loop index and the limit setting (the tab view and matrix leave their own lists).
    Threads: message thread only. */
class XyModeEditorIntonix : public XyModeEditor
{
public:
    XyModeEditorIntonix ();
    ~XyModeEditorIntonix () override;

    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}
    void visibilityChanged () override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override {}
    void resized () override;
    void valuesChanged () override;
    void createNormalizers () override;
    void attachToLoop (tvnControllableToolbox::ControllableComponentConnector& connector,
                       SonivoPlayerInstance& instance) override;
    void parameterChanged (const tvnControllableAPI::Parameter::Ptr& parameter) override;

    void updateLimitOverlay ();

    IntonixComponents::IntonixTabView& getTabView () noexcept { return *tabView; }
    IntonixMaxInstancesOverlay& getLimitOverlay () noexcept { return *limitOverlay; }

private:
    tvnControllableAPI::Parameter* findLoopParameter (const juce::String& path) const;

    std::unique_ptr<IntonixComponents::IntonixTabView> tabView;
    std::unique_ptr<IntonixMaxInstancesOverlay> limitOverlay;
    SonivoEngine::Ptr engine;
    tvnControllableAPI::Parameter::Ptr editLoopIndexParameter;
    tvnControllableAPI::Parameter::Ptr enabledParameter;
    tvnControllableAPI::Parameter::Ptr maxInstancesParameter;
    /** The tab view's widget bindings, kept apart from the shared connector so that they go
        with this editor rather than outliving its widgets. */
    tvnControllableToolbox::ControllableComponentConnector::Ptr bindings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XyModeEditorIntonix)
};
