#include "screenshots/player/LayoutTextViews.h"

#include "screenshots/SectionOutline.h"
#include "ui/foundation/layout/BasicArranger.h"
#include "ui/player/KeyAssignmentArea.h"

#include <locale>
#include <sstream>

namespace sonivo::screenshots
{
using tarvon::Layout::BasicArranger;
using tarvon::Layout::Section;

namespace
{
/** A number as the standard stream prints it ("27", "40"). */
std::string printed (double value)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out << value;
    return out.str();
}

// The choice dialog's text: stored with a leading line feed and the blanks of its indentation.
const char* const choiceDialogMarkup =
    "\n"
    "                               Content relativeWidth = 0.4 minWidth = 200 padding = 20 {\n"
    "                                   Title height = minHeadlineHeight,\n"
    "                                   Text height = minContentHeight,\n"
    "                                   Buttons arrange = horizontal height = 22 relativeWidth = 0.3 childSpacerSize = 2 childSpacerPlacement = inBetween,\n"
    "                               }";

// The dialog window's text, stored without a leading line feed.
const char* const dialogWindowMarkup =
    "WINDOWCONTENT arrange=vertical\n"
    "                               { HEADER arrange = horizontal relativeHeight = 0.029 { TEXT relativeWidth = 0.8, CLOSE },\n"
    "                                 SPACER relativeHeight = 0.005,\n"
    "                                 CONTENT arrange = vertical }";
} // namespace

std::unique_ptr<juce::Component> createKeyAssignmentAreaLayout()
{
    auto view = std::make_unique<OutlinedLayoutView>();
    auto& content = view->getContentRoot();
    // Spacers of exactly 1 pixel between the rows.
    content.arranger = std::make_unique<BasicArranger> (BasicArranger::vertical, BasicArranger::SpacerSize { 1, 1 },
                                                        BasicArranger::inBetween);
    content.applyMarkup (KeyAssignmentArea::layoutText,
                         {{"spacerExtend", "1"}, {"relativSlotWidth", "<1/6>"}});

    // These sections use only their own limits.
    for (const char* path : { "*/TOP/LEFT", "*/TOP/RIGHT" })
        if (auto* section = content.findSection (path))
            section->widthFromChildren = section->heightFromChildren = false;
    if (auto* right = content.findSection ("*/TOP/RIGHT"))
        for (auto* slot : right->children)
            slot->widthFromChildren = slot->heightFromChildren = false;
    return view;
}

std::unique_ptr<juce::Component> createChoiceDialogLayout()
{
    auto view = std::make_unique<OutlinedLayoutView>();
    auto& content = view->getContentRoot();
    // Flexible spacers before and after keep the dialog box in the vertical middle.
    content.arranger = std::make_unique<BasicArranger> (BasicArranger::vertical, BasicArranger::SpacerSize {},
                                                        BasicArranger::before | BasicArranger::after);
    // A one-line message: the title font of 18 and the text font of 16 pixels.
    content.applyMarkup (choiceDialogMarkup, { { "minHeadlineHeight", printed (18.0 * 1.5) },
                                               { "minContentHeight", printed (1 * 16.0 * 2.5) } });

    // Two choices, as a two-choice dialog adds them.
    if (auto* buttons = content.findSection ("*/Buttons"))
        for (const char* choice : { "OK", "Cancel" })
            buttons->addChildSection (choice);
    return view;
}

std::unique_ptr<juce::Component> createDialogWindowLayout()
{
    auto view = std::make_unique<OutlinedLayoutView>();
    auto& content = view->getContentRoot();
    content.applyMarkup (dialogWindowMarkup, {});

    if (auto* windowContent = content.getSection ("/WINDOWCONTENT"))
        windowContent->addResizeCallback (
            [] (Section& section)
            {
                const auto size = section.parent->getContentSize();
                section.padding = juce::BorderSize<int> ((int) (std::min (size.getWidth(), size.getHeight()) * 0.008));
            });
    return view;
}
} // namespace sonivo::screenshots
