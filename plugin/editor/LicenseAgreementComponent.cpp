/*
 * Shows an agreement text under a headline, with buttons to save it as a PDF, to accept and to
 * cancel. The constructor builds the layout from markup and attaches the widgets to its named
 * sections; setContent fills in the text later. Clicks arrive in buttonClicked, which either ends
 * the enclosing dialog with a result or starts the folder choice that leads to savePdfInto. The
 * nested look and feel draws the scroll bar in the dialog's colours.
 */
#include "plugin/editor/LicenseAgreementComponent.h"

#include "plugin/editor/ProductContent.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/foundation/layout/BasicArranger.h"
#include "ui/foundation/toolkit/ColoredBox.h"
#include "ui/foundation/toolkit/ComponentOwnedObjectDeleteHelper.h"
#include "ui/foundation/toolkit/PlatformServices.h"

// The constructor finds these sections by name, so a section renamed or moved here needs its path
// changed there as well.
const char* const LicenseAgreementComponent::layoutText =
    "TOP arrange=horizontal relativeHeight=0.038 {SPACER, CONTENT relativeSize=[0.995 0.6]},\n"
    "MID arrange = horizontal {SPACER, CONTENT relativeWidth = 0.99 justification = right},\n"
    "SPACER relativeHeight = 0.005,\n"
    "BOTTOM arrange = vertical relativeHeight = 0.1\n"
    "{UPPERSPACE,\n"
    "LOWERSPACE arrange = horizontal relativeHeight = 0.4\n"
    "{SAVEASPDF relativeWidth = 0.2 arrange = horizontal {CONTENT relativeHeight = 0.7},\n"
    "SPACE,\n"
    "SEPARATOR1 width = 2,\n"
    "OK relativeWidth = 0.1 arrange = horizontal {CONTENT relativeHeight = 0.7},\n"
    "SEPARATOR2 width = 2,\n"
    "CANCEL relativeWidth = 0.15 arrange = horizontal {CONTENT relativeHeight = 0.7}}}";

namespace
{
const juce::Colour dialogBackground (0xff292a2b);
const juce::Colour panelColour (0xff353838);
const juce::Colour buttonTextColour (0xffbfbbb0);
} // namespace

LicenseAgreementComponent::LicenseAgreementComponent (bool acceptanceMode)
{
    auto* contentRoot = layoutRoot.getContentRoot ();
    contentRoot->arranger = std::make_unique<tarvon::Layout::BasicArranger> (
        tarvon::Layout::BasicArranger::vertical, tarvon::Layout::BasicArranger::SpacerSize{0, 0},
        tarvon::Layout::BasicArranger::inBetween);
    // Must come before the findSection calls below, as the markup creates the sections they look
    // up.
    contentRoot->applyMarkup (layoutText, {});

    textEditor.setMultiLine (true, true);
    // A read-only editor still lets the user select text, and the popup menu offers to copy it.
    textEditor.setReadOnly (true);
    textEditor.setReturnKeyStartsNewLine (false);
    textEditor.setScrollbarsShown (true);
    textEditor.setCaretVisible (true);
    textEditor.setPopupMenuEnabled (true);
    // Colour and font are set before setContent inserts any text: a TextEditor applies them to
    // text added afterwards and does not restyle what it already holds.
    textEditor.setColour (juce::TextEditor::textColourId, juce::Colour (0xffffffff));
    textEditor.setColour (juce::TextEditor::backgroundColourId, panelColour);
    textEditor.setFont (getMonoFont (15.3f));

    for (auto* button : {&saveButton, &okButton, &cancelButton})
    {
        // Alpha 00 makes the fill colour fully transparent in both toggle states, and the text
        // colour is the same in both, so a button looks alike on or off.
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x00000000));
        button->setColour (juce::TextButton::textColourOffId, buttonTextColour);
        button->setColour (juce::TextButton::textColourOnId, buttonTextColour);
        button->addListener (this);
    }

    headline.setFont (getMonoFont (17.2f));
    headline.setJustificationType (juce::Justification::centredLeft);
    headline.setEditable (false, false);
    headline.setColour (juce::Label::textColourId, buttonTextColour);

    // setLookAndFeel does not take ownership, so the object is also handed to a delete helper
    // attached to this component. The scroll bar colours are set on the look and feel because the
    // editor creates its own bars; their findColour falls back to the look and feel in use, which
    // is where drawScrollbar gets them.
    auto* lookAndFeel = new LicenseAgreementLookAndFeel ();
    lookAndFeel->setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0xff191919));
    lookAndFeel->setColour (juce::ScrollBar::thumbColourId, panelColour);
    setLookAndFeel (lookAndFeel);
    tarvon::ComponentOwnedObjectDeleteHelper<juce::LookAndFeel>::attach (
        *this, lookAndFeel, false, new tarvon::ComponentOwnedLookAndFeelDeleteHelper ());

    const auto find = [contentRoot] (const char* path) { return contentRoot->findSection (path); };
    // Boxes made with new are attached with true, and the widgets that are members of this class
    // with false. Keep that pairing when adding a section.
    contentRoot->attachComponent (new tarvon::ColoredBox (dialogBackground), true);
    find ("*/TOP")->attachComponent (new tarvon::ColoredBox (panelColour), true);
    find ("*/TOP/CONTENT")->attachComponent (&headline, false);
    find ("*/MID")->attachComponent (new tarvon::ColoredBox (panelColour), true);
    find ("*/MID/CONTENT")->attachComponent (&textEditor, false);
    find ("*/BOTTOM")->attachComponent (new tarvon::ColoredBox (panelColour), true);
    for (auto* path : {"*/BOTTOM/*/SEPARATOR1", "*/BOTTOM/*/SEPARATOR2"})
        find (path)->attachComponent (new tarvon::ColoredBox (dialogBackground), true);
    find ("*/BOTTOM/*/SAVEASPDF/CONTENT")->attachComponent (&saveButton, false);
    find ("*/BOTTOM/*/OK/CONTENT")->attachComponent (&okButton, false);
    find ("*/BOTTOM/*/CANCEL/CONTENT")->attachComponent (&cancelButton, false);

    // Without a decision to make, CANCEL and the separator before it are collapsed, leaving the
    // save and OK buttons.
    if (!acceptanceMode)
        for (auto* path : {"*/LOWERSPACE/SEPARATOR2", "*/LOWERSPACE/CANCEL"})
            find (path)->setVisibility (tarvon::Layout::Visibility::collapsed);
}

void LicenseAgreementComponent::setContent (const juce::String& headlineText,
                                            const juce::String& agreementText)
{
    headline.setText (headlineText, juce::dontSendNotification);
    // Setting the same text again would move the caret and scroll back to the top.
    if (textEditor.getText () != agreementText)
        textEditor.setText (agreementText, false);
}

void LicenseAgreementComponent::paint (juce::Graphics& g)
{
    g.fillAll (panelColour);
}

void LicenseAgreementComponent::buttonClicked (juce::Button* button)
{
    // The dialog's result is 1 for OK and 0 for cancel. Saving does not end the dialog, so the
    // user can still answer afterwards.
    if (button == &okButton)
        tarvon::DialogBase::exitEnclosingDialog (this, 1);
    else if (button == &cancelButton)
        tarvon::DialogBase::exitEnclosingDialog (this, 0);
    else if (button == &saveButton)
        chooseFolderAndSave ();
}

void LicenseAgreementComponent::chooseFolderAndSave ()
{
    tarvon::PlatformServices::ChooserRequest request;
    request.title = "Please select where to save the file...";
    request.chooseFolders = true;
    // The callback captures nothing, so it does not depend on this component still existing when
    // the folder is chosen. An empty list means that no folder was picked and nothing is written.
    tarvon::PlatformServices::get ().chooseFiles (request,
                                                  [] (const juce::Array<juce::File>& chosen)
                                                  {
                                                      // A folder that cannot be written to
                                                      // leaves the dialog open, silently.
                                                      if (!chosen.isEmpty ())
                                                          savePdfInto (chosen.getFirst ());
                                                  });
}

bool LicenseAgreementComponent::savePdfInto (const juce::File& folder)
{
    if (!folder.isDirectory ())
        return false;

    // Written beside the target and moved over it when complete, so that an existing file
    // ends up holding exactly the document or stays as it was.
    const auto target = folder.getChildFile (pdfFileName);
    // Declared outside the block so that it outlives the stream. Its destructor deletes the work
    // file if it is still there, which cleans up after each early return below.
    juce::TemporaryFile temporary (target);
    {
        const auto pdf = productContent::getAgreementPdf ();
        juce::FileOutputStream out (temporary.getFile (), 16384);
        if (!out.openedOk ())
            return false;
        out.write (pdf.getData (), pdf.getSize ());
        // The stream buffers up to 16384 bytes, so a write error may only appear once the buffer
        // is flushed. The status is therefore read after the flush, and it covers the write above
        // as well.
        out.flush ();
        if (out.getStatus ().failed ())
            return false;
    }
    // The stream was closed at the end of the block; Windows would not let a file that is still
    // open be moved over the target.
    return temporary.overwriteTargetFileWithTemporary ();
}

void LicenseAgreementComponent::LicenseAgreementLookAndFeel::drawScrollbar (
    juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
    bool isVertical, int thumbStart, int thumbSize, bool, bool)
{
    g.setColour (bar.findColour (juce::ScrollBar::backgroundColourId));
    g.fillRect (x, y, width, height);

    // The thumb is inset on all sides by a tenth of the bar's shorter side, rounded down. A
    // vertical bar 20 wide and 200 high gives f = 2, so a thumb starting at 40 with size 60 is
    // drawn at x 2, y 42, 16 wide and 56 high. Below 10 pixels the inset is 0.
    const int f = (int) (0.1 * (double) juce::jmin (width, height));
    juce::Rectangle<int> thumb = isVertical
                                     ? juce::Rectangle<int> (f, thumbStart + f, width - 2 * f,
                                                             thumbSize - 2 * f)
                                     : juce::Rectangle<int> (thumbStart + f, f, thumbSize - 2 * f,
                                                             height - 2 * f);
    // The inset can push a small thumb below zero: size 3 with f = 2 gives -1. Such a side is set
    // to 0, so nothing is drawn for it.
    if (thumb.getWidth () < 1)
        thumb.setWidth (0);
    if (thumb.getHeight () < 1)
        thumb.setHeight (0);
    g.setColour (bar.findColour (juce::ScrollBar::thumbColourId));
    g.fillRect (thumb);
}
