#pragma once

#include "downloader/views/ColouredBox.h"
#include "downloader/views/OverlayContainer.h"

class App;

/** The soundbank licence agreement. With a result callback it asks for acceptance (Yes / No,
    the answer posted after the panel closed); without one it is for reading (the statement
    line and Close). Both modes can save the agreement's PDF into a chosen folder.
    Message thread only. */
class LicenseAgreementOverlay : public OverlayContainer::Content
{
public:
    LicenseAgreementOverlay (App& application, std::function<void (bool)> onResult);
    ~LicenseAgreementOverlay () override;

    void paint (juce::Graphics& g) override;
    void resized () override;
    juce::Rectangle<int> getPreferredBounds () override;
    /** As No when it asks for acceptance, as Close when it is for reading. */
    bool dismiss () override;

    static constexpr const char* pdfFileName = "Kestrova License Agreement.pdf";

    /** The agreement text compiled into the program. */
    static juce::String getAgreementText ();
    /** The agreement's PDF document compiled into the program. */
    static juce::MemoryBlock getAgreementPdf ();

    /** Writes the PDF as "Kestrova License Agreement.pdf" into the folder. The bytes go to a
        temporary file beside the target, which replaces the target only when complete; a
        failure leaves any earlier file as it was, removes the temporary file and is logged. */
    static juce::Result savePdfInto (const juce::File& folder);

    juce::Label titleLabel, statementLabel;
    juce::TextEditor agreementEditor;
    juce::TextButton yesButton{"Yes"}, noButton{"No"}, saveButton{"Save as PDF"},
        closeButton{"Close"};
    ColouredBox rightOfSave{juce::Colour (0xff191919)}, leftOfAnswers{juce::Colour (0xff191919)},
        betweenAnswers{juce::Colour (0xff191919)};

private:
    void setResult (bool result);
    void chooseFolderAndSave ();

    App& application;
    std::function<void (bool)> onResult;
    const bool asksForAcceptance;
    std::unique_ptr<juce::FileChooser> chooser;
};
