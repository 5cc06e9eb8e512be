/*
 * Builds a message box from a layout text: the constructor fills a tree of sections from the
 * markup, then hangs the background, title and message on the sections named there. addChoice adds
 * one section per button below "Buttons" and stores the result in the button's component id, from
 * which buttonClicked reads it back to end the dialog. The two factories run these steps in order
 * and hand the finished dialog to the caller.
 */
#include "ui/foundation/toolkit/ChoiceDialog.h"

#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/foundation/layout/BasicArranger.h"
#include "ui/foundation/toolkit/ColoredBox.h"
#include "ui/foundation/toolkit/ComponentFactory.h"

namespace tarvon
{
namespace
{
// Stored with a leading line feed; the blanks are part of the text.
const char* const choiceDialogMarkup =
    "\n"
    "                               Content relativeWidth = 0.4 minWidth = 200 padding = 20 {\n"
    "                                   Title height = minHeadlineHeight,\n"
    "                                   Text height = minContentHeight,\n"
    "                                   Buttons arrange = horizontal height = 22 relativeWidth = "
    "0.3 childSpacerSize = 2 childSpacerPlacement = inBetween,\n"
    "                               }";

juce::Label* makeLabel (const juce::String& text, juce::Justification justification,
                        juce::Colour colour, const juce::Font& font)
{
    auto* label = new juce::Label ({}, text);
    label->setJustificationType (justification);
    label->setColour (juce::Label::textColourId, colour);
    label->setFont (font);
    // The label gets a V1 look and feel of its own, so it is not drawn by the one its parents or
    // the process default would hand down.
    ComponentFactory::setPrivateLookAndFeel (*label, new juce::LookAndFeel_V1 ());
    return label;
}
} // namespace

juce::Font ChoiceDialog::titleFont ()
{
    auto font = getMonoFontSecondary (18.0f);
    // The bold flag is added to the flags the font already has, so its other styles are kept.
    font.setStyleFlags (font.getStyleFlags () | juce::Font::bold);
    return font;
}

juce::Font ChoiceDialog::textFont ()
{
    return getMonoFontSecondary (16.0f);
}

std::map<std::string, std::string> ChoiceDialog::layoutConstants (const juce::String& text)
{
    // Only line feeds count, not lines made by wrapping: "a\nb" counts as 2 and, at a font height
    // of 16, reserves 2 × 16 × 2.5 = 80. An empty text still counts as 1.
    const int lines = text.retainCharacters ("\n").length () + 1;
    return {{"minHeadlineHeight", juce::String (titleFont ().getHeight () * 1.5).toStdString ()},
            {"minContentHeight",
             juce::String ((double)lines * textFont ().getHeight () * 2.5).toStdString ()}};
}

ChoiceDialog::ChoiceDialog (const juce::String& title, const juce::String& text) : layoutRoot (this)
{
    auto* contentRoot = layoutRoot.getContentRoot ();
    // The flexible spacers before and after keep the box in the vertical middle.
    contentRoot->arranger = std::make_unique<Layout::BasicArranger> (
        Layout::BasicArranger::vertical, Layout::BasicArranger::SpacerSize{0, Layout::unlimited},
        Layout::BasicArranger::before | Layout::BasicArranger::after);
    // Creates the sections looked up below, so it has to run before them. The constants supply the
    // two heights that the markup refers to by name.
    contentRoot->applyMarkup (choiceDialogMarkup, layoutConstants (text));

    if (auto* content = contentRoot->getSection ("Content"))
        content->attachComponent (new ColoredBox (juce::Colour (0xff292a2b)), true);

    auto* titleLabel = makeLabel (title.toUpperCase (), juce::Justification::centred,
                                  juce::Colour (0xffdfdfdf), titleFont ());
    // Title lies inside Content, one level further down than the root's own children, hence the
    // path with a wildcard where Content was fetched by its plain name.
    if (auto* section = contentRoot->findSection ("*/Title"))
        section->attachComponent (titleLabel, true);

    messageLabel =
        makeLabel (text, juce::Justification::centredLeft, juce::Colour (0xffb9b9a4), textFont ());
    if (auto* section = contentRoot->findSection ("*/Text"))
        section->attachComponent (messageLabel, true);
}

ChoiceDialog::~ChoiceDialog () = default;

void ChoiceDialog::addChoice (const juce::String& text, int result)
{
    auto* button = new juce::TextButton (text, {});
    button->setComponentID (juce::String (result));
    button->addListener (this);
    if (auto* buttons = layoutRoot.getContentRoot ()->findSection ("*/Buttons"))
        if (auto* section = buttons->addChildSection (text))
        {
            section->attachComponent (button, true);
            return;
        }
    // Reached only when the row was not found or gave no new section; nothing has taken the button
    // over then, so it is freed here.
    delete button;
}

void ChoiceDialog::buttonClicked (juce::Button* button)
{
    exitEnclosingDialog (this, button->getComponentID ().getIntValue ());
}

std::unique_ptr<ChoiceDialog> ChoiceDialog::createOkDialog (const juce::String& title,
                                                            const juce::String& text)
{
    auto dialog = std::make_unique<ChoiceDialog> (title, text);
    dialog->addChoice ("OK", 1);
    return dialog;
}

std::unique_ptr<ChoiceDialog> ChoiceDialog::createTwoChoiceDialog (const juce::String& title,
                                                                   const juce::String& text,
                                                                   const juce::String& firstChoice,
                                                                   const juce::String& secondChoice)
{
    auto dialog = std::make_unique<ChoiceDialog> (title, text);
    // Results start at 1, which keeps them apart from the 0 that buttonClicked yields for an id
    // without digits.
    dialog->addChoice (firstChoice, 1);
    dialog->addChoice (secondChoice, 2);
    return dialog;
}
} // namespace tarvon
