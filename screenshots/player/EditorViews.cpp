/*
 * Builds pictures of the real plug-in editor, alone or with something opened inside it, plus one
 * plain image of an introduction page. The editor pictures share a host that creates a processor
 * and its editor at once but holds back an optional step until the first resize. That step then
 * works on a laid-out editor and stores whatever it opens in the host, which tears everything down
 * from the topmost layer to the processor.
 */
#include "screenshots/player/EditorViews.h"

#include "engine/settings/SonivoSettings.h"
#include "plugin/editor/LicenseAgreementComponent.h"
#include "plugin/editor/ProductContent.h"
#include "plugin/editor/SonivoPluginEditor.h"
#include "tests/plugin/PluginTestSupport.h"
#include "ui/foundation/toolkit/DialogWindow.h"

namespace sonivo::screenshots
{
namespace
{
/** A player processor with its editor filling the view; once the view has its size, the
    given step shows something inside the editor as a command would. */
struct EditorHost : public juce::Component
{
    // The view has no size during construction, so the step is only stored here.
    explicit EditorHost (std::function<void (EditorHost&)> step = {}) : show (std::move (step))
    {
        SonivoPluginProcessor::setEditorFactory (&SonivoPluginEditor::create);
        SonivoSettings::getInstance ()->enableTooltips.value.set (false);
        processor = sonivo::test::makePlayerProcessor ();
        editor.reset (dynamic_cast<SonivoPluginEditor*> (processor->createEditor ()));
        addAndMakeVisible (*editor);
    }
    ~EditorHost () override
    {
        // Each object goes before the one it refers to: the layer shows the window, the window
        // shows an agreement it does not own, and the layer sits on the editor's main view.
        dialogLayer.reset ();
        window.reset ();
        agreement.reset ();
        editor.reset ();
        processor.reset ();
    }
    void resized () override
    {
        editor->setBounds (getLocalBounds ());
        // The step is emptied before it is called, so it runs once, and a further resize, even one
        // caused by the step itself, does not repeat it.
        if (show)
            std::exchange (show, nullptr) (*this);
    }
    SonivoMainComponent& main () { return *processor->getPlayerInstance ().gui->mainComponent; }

    std::unique_ptr<SonivoPluginProcessor> processor;
    std::unique_ptr<SonivoPluginEditor> editor;
    std::unique_ptr<LicenseAgreementComponent> agreement;
    std::unique_ptr<tarvon::DialogWindow> window;
    std::unique_ptr<tarvon::Layout::LayoutRoot> dialogLayer;
    std::function<void (EditorHost&)> show;
};

/** The licence viewer as "Show License Agreement" runs it, in its dialog window over the
    editor's main view. */
std::unique_ptr<juce::Component> createLicenseViewer (bool acceptanceMode)
{
    // The flag is captured by value because the lambda runs at the first resize, long after this
    // function has returned.
    return std::make_unique<EditorHost> ([acceptanceMode] (EditorHost& host)
    {
        host.agreement = std::make_unique<LicenseAgreementComponent> (acceptanceMode);
        host.agreement->setContent (acceptanceMode ? "Placeholder soundbank" : "",
                                    productContent::getAgreementText ());
        host.window = std::make_unique<tarvon::DialogWindow> ("LICENSE AGREEMENT", false);
        // The host owns both the agreement and the window, so neither container is given
        // ownership.
        host.window->setContentComponent (host.agreement.get (), false);
        host.dialogLayer = host.main ().createDialogLayer (host.window.get (), false, false, 2);
    });
}

struct ImageView : public juce::Component
{
    explicit ImageView (juce::Image i) : image (std::move (i)) {}
    void paint (juce::Graphics& g) override
    {
        // The image is scaled to fit with its proportions kept: one of 200 by 100 in a view of 400
        // by 400 is drawn 400 by 200, with 100 pixels free above and below.
        g.drawImage (image, getLocalBounds ().toFloat (), juce::RectanglePlacement::centred);
    }
    juce::Image image;
};
} // namespace

std::unique_ptr<juce::Component> createPluginEditorView ()
{
    return std::make_unique<EditorHost> ();
}

std::unique_ptr<juce::Component> createLicenseViewerViewingView ()
{
    return createLicenseViewer (false);
}

std::unique_ptr<juce::Component> createLicenseViewerAcceptanceView ()
{
    return createLicenseViewer (true);
}

std::unique_ptr<juce::Component> createPluginEditorAboutView ()
{
    return std::make_unique<EditorHost> ([] (EditorHost& host)
    {
        // Goes through the editor's command handling, so the box opens the way it does for the
        // command itself.
        host.editor->perform (juce::ApplicationCommandTarget::InvocationInfo (
            MainApplicationCommandTarget::aboutSonivo));
    });
}

std::unique_ptr<juce::Component> createFirstIntroPageView ()
{
    return std::make_unique<ImageView> (productContent::createIntroPage (0));
}
} // namespace sonivo::screenshots
