#include "screenshots/player/LayoutTextViews.h"

#include "screenshots/SectionOutline.h"
#include "ui/foundation/layout/BasicArranger.h"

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

// The key assignment area's layout text, line by line, with its two constants.
const char* const keyAssignmentAreaMarkup =
    "TOP arrange=horizontal relativeHeight=0.190421\n"
    "{LEFT arrange=horizontal\n"
    "{CONTENT arrange=horizontal {OCTAVESELECTOR}, SPACER width=1},\n"
    "RIGHT arrange=horizontal\n"
    "{S1 arrange=horizontal relativeWidth=relativSlotWidth\n"
    "{PLAY {CONTENT}, SPACER width=1, PADKEYSELECTOR, SPACER width=1},\n"
    "S2  arrange=horizontal relativeWidth=0.3333333 {VIVARO childSpacerPlacement=beforeAndAfter relativeWidth=0.75 {CONTENT relativeHeight=0.82}, SPACER width=1, SELECTALLLOOPS relativeHeight=1.0, SPACER width=1},\n"
    "S3  arrange=horizontal relativeWidth=relativSlotWidth {LINK relativeHeight=1.0, SPACER width=1, SNAP relativeHeight=1, SPACER width=1},\n"
    "S4  arrange=horizontal relativeWidth=relativSlotWidth {CONTENT relativeHeight=1.0 arrange=vertical childSpacerPlacement=all\n"
    "{OUTPUTBUS arrange=horizontal relativeSize=[1.0 1.0],\n"
    "OUTPUTGAIN arrange=horizontal relativeSize=[0.9 0.85] childSpacerPlacement=inBetween childSpacerSize=2\n"
    "{GAIN relativeHeight=0.78, CLIPINFO relativeHeight=0.78 relativeWidth=0.1}},\n"
    "SPACER width=1},\n"
    "S5 arrange=horizontal relativeWidth=relativSlotWidth {UNDO {CONTENT}, SPACER width=1, REDO {CONTENT}, SPACER width=1}}},\n"
    "MIDDLE arrange=horizontal relativeHeight=0.7013157\n"
    "{CONTENT},\n"
    "BOTTOM arrange=horizontal\n"
    "{CONTENT arrange=horizontal relativeHeight=0.9 childSpacerPlacement=all childSpacerSize=5\n"
    "{LOGO relativeHeight=0.9,\n"
    "PROGRESSBAR relativeHeight=0.5,\n"
    "INFO}}";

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
    content.applyMarkup (keyAssignmentAreaMarkup, { { "spacerExtend", "1" }, { "relativSlotWidth", "0.16666666" } });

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
