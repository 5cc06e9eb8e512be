#pragma once

#include "ui/foundation/lookandfeel/SonivoLookAndFeel.h"
#include "ui/foundation/toolkit/DialogBase.h"
#include "ui/foundation/toolkit/LayoutRoot.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The licence agreement as dialog content: a headline, the agreement as scrollable
    read-only text and the buttons "SAVE AS PDF", "OK" (result 1) and, in acceptance mode,
    "CANCEL" (result 0). "SAVE AS PDF" asks for a folder and writes the stored PDF document
    there as "Kestrova License Agreement.pdf"; the dialog stays open.

    Lifecycle: built by its caller, filled with setContent, run modally inside a dialog
    window, deleted by the caller; keeps nothing between runs. The chooser goes through
    tarvon::PlatformServices. Threads: message thread only. */
class LicenseAgreementComponent : public tarvon::DialogBase, public juce::Button::Listener
{
public:
    static constexpr const char* pdfFileName = "Kestrova License Agreement.pdf";

    /** Draws only the scroll bars itself: a background and a thumb inset by a tenth of the
        bar's thickness. */
    class LicenseAgreementLookAndFeel : public SonivoLookAndFeel
    {
    public:
        void drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width,
                            int height, bool isVertical, int thumbStart, int thumbSize,
                            bool isMouseOver, bool isMouseDown) override;
    };

    explicit LicenseAgreementComponent (bool acceptanceMode);

    /** Shows the headline and, when it differs from the text shown, the agreement text. */
    void setContent (const juce::String& headline, const juce::String& agreementText);

    void paint (juce::Graphics& g) override;
    void buttonClicked (juce::Button* button) override;

    /** Writes the stored PDF as "Kestrova License Agreement.pdf" into the folder, replacing
        an existing file only once the new one is complete; false when it could not. */
    static bool savePdfInto (const juce::File& folder);

    tarvon::Layout::LayoutRoot layoutRoot{this};
    juce::TextEditor textEditor{"license"};
    juce::TextButton saveButton{"SAVE AS PDF"};
    juce::TextButton okButton{"OK"};
    juce::TextButton cancelButton{"CANCEL"};
    juce::Label headline{"headline"};

    static const char* const layoutText;

private:
    void chooseFolderAndSave ();
};
