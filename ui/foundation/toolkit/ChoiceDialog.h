#pragma once

#include "ui/foundation/toolkit/DialogBase.h"
#include "ui/foundation/toolkit/LayoutRoot.h"

#include <map>
#include <memory>
#include <string>

namespace tarvon
{
/** A dialog box with an upper-case title, a message and a row of buttons, each of which ends
    the dialog with its own result. The box is 0.4 of the dialog's width (at least 200), in the
    vertical middle; the message section grows by one line height per line feed.

    Lifecycle: constructor and addChoice build it; it is then shown modally. The labels, the
    background box and the buttons belong to its layout sections. Message thread only. */
class ChoiceDialog : public DialogBase, public juce::Button::Listener
{
public:
    ChoiceDialog (const juce::String& title, const juce::String& text);
    ~ChoiceDialog () override;

    /** A button at the right end of the row; a click ends the dialog with the result. */
    void addChoice (const juce::String& text, int result);

    /** Reads the button's id as a signed decimal integer (0 when it has no digits). */
    void buttonClicked (juce::Button* button) override;

    /** "OK": 1. */
    static std::unique_ptr<ChoiceDialog> createOkDialog (const juce::String& title,
                                                         const juce::String& text);
    /** The first choice (1) left of the second (2). */
    static std::unique_ptr<ChoiceDialog> createTwoChoiceDialog (const juce::String& title,
                                                                const juce::String& text,
                                                                const juce::String& firstChoice,
                                                                const juce::String& secondChoice);

    /** "minHeadlineHeight" (title font height × 1.5) and "minContentHeight" ((line feeds + 1)
        × text font height × 2.5), as the layout text uses them. */
    static std::map<std::string, std::string> layoutConstants (const juce::String& text);

    static juce::Font titleFont ();
    static juce::Font textFont ();

    Layout::LayoutRoot layoutRoot;

protected:
    /** Owned by the section "Text" until a derived class takes it out. */
    juce::Label* messageLabel = nullptr;
};
} // namespace tarvon
