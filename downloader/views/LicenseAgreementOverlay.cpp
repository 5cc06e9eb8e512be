/*
 * Shows the agreement text in a panel that either asks for Yes or No or is only for reading, and
 * writes the bundled PDF into a folder the user picks. Whether a callback was given fixes the mode
 * at construction; layout, painting and dismissal branch on it. An answer goes through setResult
 * (), which posts the callback to the message queue and then closes the panel, while Close
 * involves no callback. Saving runs apart from both, in a static function called by the folder
 * chooser.
 */
#include "downloader/views/LicenseAgreementOverlay.h"

#include <KestrovaViewsData.h>

// The mode is read from the onResult member, since the parameter has been moved from by then; this
// relies on onResult being declared before asksForAcceptance. The flag keeps its value after
// setResult () has emptied onResult.
LicenseAgreementOverlay::LicenseAgreementOverlay (App& app, std::function<void (bool)> callback)
    : application (app), onResult (std::move (callback)),
      asksForAcceptance (static_cast<bool> (onResult))
{
    titleLabel.setText ("License agreement", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    statementLabel.setText ("I have read the terms and conditions and I agree to it.",
                            juce::dontSendNotification);

    agreementEditor.setMultiLine (true, true);
    agreementEditor.setReadOnly (true);
    agreementEditor.setColour (juce::TextEditor::textColourId, juce::Colour (0xffffffff));
    agreementEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x33ffffff));
    agreementEditor.setText (getAgreementText (), false);

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (agreementEditor);
    if (!asksForAcceptance)
        addAndMakeVisible (statementLabel);
    // Visible in both modes; laid out only when the panel asks for an answer.
    addAndMakeVisible (yesButton);
    addAndMakeVisible (noButton);
    addAndMakeVisible (saveButton);
    if (!asksForAcceptance)
        addAndMakeVisible (closeButton);
    addAndMakeVisible (rightOfSave);
    addAndMakeVisible (leftOfAnswers);
    addAndMakeVisible (betweenAnswers);

    yesButton.onClick = [this] { setResult (true); };
    noButton.onClick = [this] { setResult (false); };
    closeButton.onClick = [this] { close (); };
    saveButton.onClick = [this] { chooseFolderAndSave (); };
}

LicenseAgreementOverlay::~LicenseAgreementOverlay () = default;

juce::String LicenseAgreementOverlay::getAgreementText ()
{
    return juce::String::fromUTF8 (KestrovaViewsData::LicenseAgreement_txt,
                                   KestrovaViewsData::LicenseAgreement_txtSize);
}

juce::MemoryBlock LicenseAgreementOverlay::getAgreementPdf ()
{
    return {KestrovaViewsData::LicenseAgreement_pdf,
            (size_t)KestrovaViewsData::LicenseAgreement_pdfSize};
}

juce::Result LicenseAgreementOverlay::savePdfInto (const juce::File& folder)
{
    const auto target = folder.getChildFile (pdfFileName);
    const auto fail = [&target] (const juce::String& reason)
    {
        juce::Logger::writeToLog ("[LicenseAgreementOverlay] Could not save " +
                                  target.getFullPathName ().quoted () + ": " + reason);
        return juce::Result::fail (reason);
    };

    // Declared outside the inner scope so that the stream is destroyed first: Windows can refuse
    // to rename or delete a file that is still open.
    juce::TemporaryFile temporary (target);
    {
        const auto pdf = getAgreementPdf ();
        juce::FileOutputStream out (temporary.getFile (), 16384);
        if (!out.openedOk ())
            return fail (out.getStatus ().getErrorMessage ());
        out.write (pdf.getData (), pdf.getSize ());
        out.flush ();
        // Writes are buffered, so a full disk may show only at the flush. The status also keeps an
        // error from write (), so one check covers both.
        if (out.getStatus ().failed ())
            return fail (out.getStatus ().getErrorMessage ());
    }
    if (!temporary.overwriteTargetFileWithTemporary ())
        return fail ("the file could not be replaced");
    return juce::Result::ok ();
}

void LicenseAgreementOverlay::chooseFolderAndSave ()
{
    // Held in a member because launchAsync () returns at once and the chooser has to live until
    // the user has answered. The callback captures nothing of the panel.
    chooser = std::make_unique<juce::FileChooser> ("Please select where to save the file...",
                                                   juce::File (), "");
    chooser->launchAsync (juce::FileBrowserComponent::openMode |
                              juce::FileBrowserComponent::canSelectDirectories,
                          [] (const juce::FileChooser& chosen)
                          {
                              const auto folder = chosen.getResult ();
                              // A cancelled dialog gives an empty File.
                              if (folder != juce::File ())
                                  savePdfInto (folder);
                          });
}

void LicenseAgreementOverlay::setResult (bool result)
{
    // Taking the callback out first limits the panel to one answer: a second click or a later
    // dismissal finds onResult empty and only closes. The posted lambda owns the callback and the
    // answer, so it can run after the panel is gone.
    if (auto callback = std::move (onResult))
    {
        // A moved-from std::function is in an unspecified state, so it is emptied explicitly.
        onResult = nullptr;
        juce::MessageManager::callAsync ([callback = std::move (callback), result]
                                         { callback (result); });
    }
    close ();
}

bool LicenseAgreementOverlay::dismiss ()
{
    if (asksForAcceptance)
        setResult (false);
    else
        close ();
    return true;
}

juce::Rectangle<int> LicenseAgreementOverlay::getPreferredBounds ()
{
    auto* parent = getParentComponent ();
    return {0, 0, 600, parent != nullptr ? parent->getHeight () - 20 : 500};
}

void LicenseAgreementOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff292a2b));
    g.setColour (juce::Colour (0xff191919));
    // In a panel 600 px wide, Yes starts at 600 - 120 - 3 - 120 = 357, so its strip begins at 354
    // and is 246 px wide. Close starts at 480 and gets a strip of 123 px from 477.
    const auto& firstRight = asksForAcceptance ? yesButton : closeButton;
    g.fillRect (firstRight.getX () - 3, firstRight.getY () - 3,
                getWidth () - (firstRight.getX () - 3), 3);
    g.fillRect (saveButton.getX (), saveButton.getY () - 3, saveButton.getWidth () + 3, 3);
}

void LicenseAgreementOverlay::resized ()
{
    using juce::FlexBox;
    using juce::FlexItem;

    FlexBox buttons;
    buttons.items.add (FlexItem (saveButton).withFlex (0.0f, 1.0f, 0.0f).withWidth (120.0f));
    buttons.items.add (FlexItem (rightOfSave).withFlex (0.0f, 1.0f, 0.0f).withWidth (3.0f));
    // Takes the spare width, which keeps Save at the left edge and the answers at the right.
    buttons.items.add (FlexItem ().withFlex (1.0f, 1.0f, 0.0f));
    buttons.items.add (FlexItem (leftOfAnswers).withFlex (0.0f, 1.0f, 0.0f).withWidth (3.0f));
    if (asksForAcceptance)
    {
        buttons.items.add (FlexItem (yesButton).withFlex (0.0f, 1.0f, 0.0f).withWidth (120.0f));
        buttons.items.add (FlexItem (betweenAnswers).withFlex (0.0f, 1.0f, 0.0f).withWidth (3.0f));
        buttons.items.add (FlexItem (noButton).withFlex (0.0f, 1.0f, 0.0f).withWidth (120.0f));
    }
    else
    {
        buttons.items.add (FlexItem (closeButton).withFlex (0.0f, 1.0f, 0.0f).withWidth (120.0f));
    }

    FlexBox column;
    column.flexDirection = FlexBox::Direction::column;
    column.items.add (FlexItem (titleLabel).withFlex (0.0f, 1.0f, 0.0f).withHeight (30.0f));
    // The only growing item: the others need 30 + 15 + 30 + 5 + 30 = 110 px, so a panel 500 px
    // high leaves 390 for the text. The margins of 10 are at the sides.
    column.items.add (FlexItem (agreementEditor)
                          .withFlex (1.0f, 1.0f, 0.0f)
                          .withMargin ({0.0f, 10.0f, 0.0f, 10.0f}));
    column.items.add (FlexItem ().withFlex (0.0f, 1.0f, 0.0f).withHeight (15.0f));
    column.items.add (FlexItem (statementLabel).withFlex (0.0f, 1.0f, 0.0f).withHeight (30.0f));
    column.items.add (FlexItem ().withFlex (0.0f, 1.0f, 0.0f).withHeight (5.0f));
    column.items.add (FlexItem (buttons).withFlex (0.0f, 1.0f, 0.0f).withHeight (30.0f));
    column.performLayout (getLocalBounds ().toFloat ());
}
