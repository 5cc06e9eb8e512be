/*
 * Builds a framed dialog from a markup text and fills its sections. The constructor applies the
 * markup first, since the later steps find their sections by the names in it, then adds the
 * background, the title and the close button. Resize callbacks derive the padding and the button's
 * insets from the current size, so the frame scales with the window. A click on the close button
 * travels through a listener to exitEnclosingDialog, while the content is supplied separately by
 * setContentComponent.
 */
#include "ui/foundation/toolkit/DialogWindow.h"

#include "ui/foundation/drawing/ButtonImages.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/foundation/toolkit/ColoredBox.h"
#include "ui/foundation/toolkit/ComponentOwnedObjectDeleteHelper.h"

namespace tarvon
{
namespace
{
// Stored without a leading line feed; the blanks are part of the text.
const char* const dialogWindowMarkup =
    "WINDOWCONTENT arrange=vertical\n"
    "                               { HEADER arrange = horizontal relativeHeight = 0.029 { TEXT "
    "relativeWidth = 0.8, CLOSE },\n"
    "                                 SPACER relativeHeight = 0.005,\n"
    "                                 CONTENT arrange = vertical }";

/** Ends the window's dialog with 0 when its close button is clicked; a window that is gone is
    ignored. Owned by the button (deleted with it). */
class ExitModulStateButtonListener : public juce::Button::Listener
{
public:
    explicit ExitModulStateButtonListener (juce::Component* windowToClose) : window (windowToClose)
    {
    }

    void buttonClicked (juce::Button*) override
    {
        // If this window lies inside another dialog that is the foremost modal component, the walk
        // up the parents ends that outer dialog.
        if (auto* dialog = dynamic_cast<DialogBase*> (window.getComponent ()))
            DialogBase::exitEnclosingDialog (dialog, 0);
    }

    // The listener's deletion is posted when the button goes, so it can outlive the window; the
    // safe pointer then reads null.
    juce::Component::SafePointer<juce::Component> window;
};
} // namespace

// The base class is complete before layoutRoot is built, so the layout component can join this
// window at once; on destruction layoutRoot detaches while the base still exists.
DialogWindow::DialogWindow (const juce::String& title, bool) : layoutRoot (this)
{
    auto* contentRoot = layoutRoot.getContentRoot ();
    contentRoot->applyMarkup (dialogWindowMarkup, {});

    if (auto* windowContent = contentRoot->getSection ("/WINDOWCONTENT"))
        windowContent->addResizeCallback (
            [] (Layout::Section& section)
            {
                // The padding is 0.8 percent of the shorter side, cut to whole pixels: 600 by 400
                // gives 3.2 and so 3 on each side.
                const auto size = section.parent->getContentSize ();
                section.padding = juce::BorderSize<int> (
                    (int)(juce::jmin (size.getWidth (), size.getHeight ()) * 0.008));
            });

    contentRoot->attachComponent (new ColoredBox (juce::Colour (0xff292a2b)), true);

    auto* titleLabel = new juce::Label ("Title", title);
    titleLabel->setFont (getMonoBoldFont (10.0f));
    titleLabel->setColour (juce::Label::textColourId, juce::Colour (0xffbfbbb0));
    if (auto* section = contentRoot->getSection ("/WINDOWCONTENT/HEADER/TEXT"))
        section->attachComponent (titleLabel, true);
    else
        delete titleLabel;

    auto* closeSection = contentRoot->getSection ("/WINDOWCONTENT/HEADER/CLOSE");
    // Without this section the window has no close button, but the keys handled by DialogBase
    // still end it.
    if (closeSection == nullptr)
        return;
    closeSection->addResizeCallback (
        [] (Layout::Section& section)
        {
            // The insets leave a roughly square area near the right edge. For 60 by 20 they are 3
            // above and below, 37 on the left (37.8 cut) and 2 on the right, so the button gets 21
            // by 14.
            const auto size = section.getContentSize ();
            const float w = (float)size.getWidth (), h = (float)size.getHeight ();
            const int vertical = (int)(0.165f * h);
            section.componentInsets = juce::BorderSize<int> (vertical, (int)((w - h) - 0.11f * h),
                                                             vertical, (int)(0.11f * h));
        });

    auto* closeButton = createCloseButton ();
    auto* listener = new ExitModulStateButtonListener (this);
    closeButton->addListener (listener);
    // A button does not own its listeners, so the helper ties this one to the button's life.
    // Deletion is posted to the message loop instead of running inside the button's destruction.
    ComponentOwnedObjectDeleteHelper<ExitModulStateButtonListener>::attach (*closeButton, listener,
                                                                            true);
    closeSection->attachComponent (closeButton, true);
}

DialogWindow::~DialogWindow () = default;

void DialogWindow::setContentComponent (juce::Component* content, bool owned)
{
    // The constructor's markup creates this section, so content can be set once the window is
    // built. Calling createContentRoot on layoutRoot would delete the section, and nothing would
    // be found here.
    if (auto* section = layoutRoot.getContentRoot ()->getSection ("*/WINDOWCONTENT/CONTENT"))
        section->attachComponent (content, owned);
}
} // namespace tarvon
