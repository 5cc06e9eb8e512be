/*
 * Builds two sheets of widgets and drawings at fixed pixel positions, so that the look and feel
 * can be seen in one picture. Each sheet fills itself with children in its constructor, while its
 * paint() adds the captions and, for the icons and frames, the pictures. The positions in the two
 * places are matched by hand, so moving a row means changing both. Both sheets build on Sheet,
 * which takes hold of the look and feel before any widget exists and deletes the widgets at the
 * end. Drawing that normally needs a window goes through Painted children, which call the look and
 * feel directly.
 */
#include "screenshots/player/LookAndFeelViews.h"

#include "ui/foundation/drawing/ButtonImages.h"
#include "ui/foundation/drawing/Icons.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/foundation/drawing/VivaroButtonFrames.h"
#include "ui/foundation/lookandfeel/ImageButtonStyle.h"
#include "ui/foundation/lookandfeel/MasterGainLabel.h"
#include "ui/foundation/lookandfeel/MasterGainSlider.h"
#include "ui/foundation/lookandfeel/ScopedDefaultLookAndFeel.h"
#include "ui/foundation/lookandfeel/SonivoLookAndFeel.h"
#include "ui/foundation/lookandfeel/TextButtonStyle.h"

namespace sonivo::screenshots
{
namespace
{
using DefaultLookAndFeel = tarvon::ScopedDefaultLookAndFeel<SonivoLookAndFeel>;

const juce::Colour sheetBackground (0xff191919);
const juce::Colour captionColour (0xff8c8c8c);

/** A sheet that installs the product look and feel as the default while it lives. */
struct Sheet : public juce::Component
{
    // The base class is constructed first, so the look and feel is in place before the members and
    // widgets of a derived sheet are created.
    Sheet () : holder (DefaultLookAndFeel::acquire ()) {}
    // Deletes each child, so children must come from new and must not be members. This runs after
    // the members of the derived sheet are gone but before holder is released.
    ~Sheet () override { deleteAllChildren (); }

    SonivoLookAndFeel& lookAndFeel () { return holder->getLookAndFeel (); }

    // Takes ownership of a child made with new: it joins the child list that ~Sheet deletes. The
    // same pointer comes back, typed as passed in, so that the caller can go on setting up the
    // widget.
    template <typename T> T* place (T* child, int x, int y, int w, int h)
    {
        child->setBounds (x, y, w, h);
        addAndMakeVisible (child);
        return child;
    }

    void caption (juce::Graphics& g, const juce::String& text, int x, int y)
    {
        g.setColour (captionColour);
        g.setFont (getMonoFontSecondary (12.0f));
        // The box is 400 by 14 pixels; text that is too wide for it ends in an ellipsis.
        g.drawText (text, x, y, 400, 14, juce::Justification::centredLeft);
    }

    DefaultLookAndFeel::Ptr holder;
};

/** Paints with a function, for the look and feel's drawing operations that belong to
    windows the sheet cannot show (alerts, popup menus, tooltips, title bars). */
struct Painted : public juce::Component
{
    explicit Painted (std::function<void (juce::Graphics&, Painted&)> f) : draw (std::move (f)) {}
    // Passes the component itself as well, so that a function can read the size it has to fill.
    void paint (juce::Graphics& g) override { draw (g, *this); }
    std::function<void (juce::Graphics&, Painted&)> draw;
};

// Shows standard widgets as real children. The alerts and the document window are members that
// serve as arguments to the drawing calls and are not placed on the sheet.
struct LookAndFeelSheet : public Sheet
{
    LookAndFeelSheet ()
        : alertInfo ("Info", "", juce::MessageBoxIconType::InfoIcon),
          alertWarning ("Warning", "", juce::MessageBoxIconType::WarningIcon),
          alertQuestion ("Question", "", juce::MessageBoxIconType::QuestionIcon),
          window ("Sonivo Player", juce::Colour (0xff222324), 7, false)
    {
        // Labels: plain, outlined, disabled.
        const char* labelTexts[] = {"Label", "Outlined", "Disabled"};
        for (int i = 0; i < 3; ++i)
        {
            // The three columns start at x = 20, 170 and 320; the button and tick box rows below
            // use the same step of 150.
            auto* label = place (new juce::Label ({}, labelTexts[i]), 20 + 150 * i, 30, 130, 24);
            label->setColour (juce::Label::backgroundColourId, juce::Colour (0xff222324));
            if (i == 1)
                label->setColour (juce::Label::outlineColourId, juce::Colour (0xff353838));
            label->setEnabled (i != 2);
        }

        // Text buttons: off, on, disabled.
        const char* buttonTexts[] = {"Off", "On", "Disabled"};
        for (int i = 0; i < 3; ++i)
        {
            auto* button = place (new juce::TextButton (buttonTexts[i]), 20 + 150 * i, 90, 130, 28);
            button->setClickingTogglesState (true);
            button->setToggleState (i == 1, juce::dontSendNotification);
            button->setEnabled (i != 2);
        }

        // Tick boxes: ticked, blank, disabled.
        const char* tickTexts[] = {"Ticked", "Blank", "Disabled"};
        for (int i = 0; i < 3; ++i)
        {
            auto* toggle =
                place (new juce::ToggleButton (tickTexts[i]), 20 + 150 * i, 150, 130, 24);
            // Only the middle box is blank, so the disabled one also shows how a tick looks when
            // disabled.
            toggle->setToggleState (i != 1, juce::dontSendNotification);
            // The product look and feel leaves the toggle's label colour to the views.
            toggle->setColour (juce::ToggleButton::textColourId, juce::Colour (0xffbfbbb0));
            toggle->setEnabled (i != 2);
        }

        // Scroll bars with thumbs of a few sizes.
        for (int i = 0; i < 3; ++i)
        {
            auto* vertical = place (new juce::ScrollBar (true), 500 + 30 * i, 30, 10, 150);
            // The limits come before the current range, because a scroll bar clips its current
            // range to its limits.
            vertical->setRangeLimits (0.0, 100.0);
            // The second argument is a size, not an end: the thumbs cover 0 to 10, 10 to 45 and 20
            // to 80 of the 100.
            vertical->setCurrentRange (10.0 * i, 10.0 + 25.0 * i);
            vertical->setAutoHide (false);
        }
        auto* horizontal = place (new juce::ScrollBar (false), 600, 100, 260, 10);
        horizontal->setRangeLimits (0.0, 100.0);
        horizontal->setCurrentRange (30.0, 40.0);
        horizontal->setAutoHide (false);

        // Alerts of the three icon types.
        juce::AlertWindow* alerts[] = {&alertInfo, &alertWarning, &alertQuestion};
        const char* messages[] = {"The soundbank was imported.", "The folder is not writable.",
                                  "Remove the soundbank?"};
        for (int i = 0; i < 3; ++i)
        {
            // The function below runs at each repaint, long after this loop has ended, so it
            // captures the pointer and the message by value. The pointer leads to a member of the
            // sheet and stays valid.
            auto* alert = alerts[i];
            const juce::String message = messages[i];
            // The same size as the Painted child below, since the alert itself is not laid out by
            // anything on the sheet.
            alert->setSize (270, 110);
            place (new Painted (
                       [this, alert, message] (juce::Graphics& g, Painted&)
                       {
                           juce::AttributedString text;
                           text.append (message, lookAndFeel ().getAlertWindowMessageFont (),
                                        juce::Colours::white);
                           juce::TextLayout layout;
                           // Text wraps at 160 pixels although the area passed to drawAlertBox is
                           // 240 wide.
                           layout.createLayout (text, 160.0f);
                           lookAndFeel ().drawAlertBox (g, *alert, {20, 20, 240, 70}, layout);
                       }),
                   20 + 290 * i, 220, 270, 110);
        }

        // A popup menu: items plain, highlighted, ticked, inactive, a separator.
        place (new Painted (
                   [this] (juce::Graphics& g, Painted& self)
                   {
                       auto& lf = lookAndFeel ();
                       lf.drawPopupMenuBackground (g, self.getWidth (), self.getHeight ());
                       struct Item
                       {
                           // The flags here are in another order than the parameters of
                           // drawPopupMenuItem, which takes active before highlighted and ticked.
                           // Keep the call below in step when changing this struct.
                           const char* text;
                           bool separator, highlighted, ticked, active;
                       };
                       const Item items[] = {{"Open userbank", false, false, false, true},
                                             {"Save userbank", false, true, false, true},
                                             {"Wide Vivaro mode", false, false, true, true},
                                             {"", true, false, false, true},
                                             {"Export loop", false, false, false, false}};
                       int y = 2;
                       for (const auto& item : items)
                       {
                           int w = 0, h = 0;
                           // The look and feel decides the height of each item, and separators may
                           // differ from text items. The width it returns is ignored, as each item
                           // spans the whole menu.
                           lf.getIdealPopupMenuItemSize (item.text, item.separator, 20, w, h);
                           lf.drawPopupMenuItem (g, {0, y, self.getWidth (), h}, item.separator,
                                                 item.active, item.highlighted, item.ticked, false,
                                                 item.text, {}, nullptr, nullptr);
                           y += h;
                       }
                   }),
               20, 370, 200, 80);

        // A tooltip.
        place (new Painted (
                   [this] (juce::Graphics& g, Painted& self)
                   {
                       lookAndFeel ().drawTooltip (g, "Drag a sample onto a key to assign it",
                                                   self.getWidth (), self.getHeight ());
                   }),
               250, 370, 320, 24);

        // A title bar with its close button.
        place (new Painted (
                   [this] (juce::Graphics& g, Painted& self)
                   {
                       lookAndFeel ().drawDocumentWindowTitleBar (
                           window, g, self.getWidth (), self.getHeight (), 0, 0, nullptr, true);
                   }),
               250, 420, 320, 30);
        // The look and feel returns a new button that the caller must own; adding it as a child
        // leaves its deletion to ~Sheet. It does not go through place() because the look and feel
        // also chooses its bounds.
        auto* close = lookAndFeel ().createDocumentWindowButton (juce::DocumentWindow::closeButton);
        addAndMakeVisible (close);
        // The rectangle repeats the bounds of the painted title bar above, in sheet coordinates.
        // If the bar moves, these numbers must follow, or the button drifts off it.
        lookAndFeel ().positionDocumentWindowButtons (window, 250, 420, 320, 30, nullptr, nullptr,
                                                      close, false);

        // A table header.
        auto* header = place (new juce::TableHeaderComponent (), 600, 370, 280, 24);
        // Column ids must be unique and not zero. The widths of 140, 80 and 60 add up to the 280
        // pixels of the header.
        header->addColumn ("Name", 1, 140);
        header->addColumn ("Genre", 2, 80);
        header->addColumn ("Tempo", 3, 60);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (sheetBackground);
        // Each caption sits 18 pixels above its row, for example 12 for the labels at 30 and 352
        // for the menu at 370.
        caption (g, "labels", 20, 12);
        caption (g, "text buttons: off, on, disabled", 20, 72);
        caption (g, "tick boxes", 20, 132);
        caption (g, "scroll bars", 500, 12);
        caption (g, "alerts", 20, 202);
        caption (g, "popup menu", 20, 352);
        caption (g, "tooltip, title bar", 250, 352);
        caption (g, "table header", 600, 352);
    }

    juce::AlertWindow alertInfo, alertWarning, alertQuestion;
    juce::DocumentWindow window;
};

/** A path drawn filled (or stroked) into a cell, fitted. */
void drawIcon (juce::Graphics& g, const juce::Path& path, juce::Rectangle<float> cell, bool stroked)
{
    // Scales the path's own bounds up or down, keeping proportions, into the cell less 6 pixels on
    // each side. A 95 by 80 cell leaves 83 by 68, so a 10 by 10 path grows 6.8 times.
    const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                         .getTransformToFit (path.getBounds (), cell.reduced (6.0f));
    g.setColour (juce::Colour (0xffbfbbb0));
    if (stroked)
        g.strokePath (path, juce::PathStrokeType (2.0f), fit);
    else
        g.fillPath (path, fit);
}

// Keeps the paths, frames and style objects as members: paint() reads the first two on each
// repaint, and some widgets point to the styles without owning them.
struct IconSheet : public Sheet
{
    IconSheet ()
    {
        // The paths are filled first, because the buttons and the picture further down are made
        // from them.
        createUndoRedoArrowPath (undo, true);
        createUndoRedoArrowPath (redo, false);
        createSettingsIconPath (settings);
        createSignalIconPath (signal);
        createInfinityIconPath (infinity);
        createCornerMarksIconPath (corners);
        createCharacterBoxesIconPath (letters, true);
        createCharacterBoxesIconPath (digits, false);
        loadVivaroButtonFrames (frames);

        // Path buttons in their states: normal, on, disabled, disabled and on.
        const juce::Colour normal (0xffbfbbb0), on (0xffff5c00), background (0xff222324);
        for (int row = 0; row < 2; ++row)
            for (int state = 0; state < 4; ++state)
            {
                auto* button =
                    place (new juce::DrawableButton ({}, juce::DrawableButton::ImageFitted),
                           20 + 70 * state, 150 + 60 * row, 56, 44);
                if (row == 0)
                    setPathButtonImages (*button, undo, redo, true, normal, on, background);
                else
                    setPathButtonImages (*button, corners, corners, false, normal, on, background);
                // Odd states are on and the first two are enabled, which gives the four states in
                // the order of the caption.
                button->setToggleState (state % 2 == 1, juce::dontSendNotification);
                button->setEnabled (state < 2);
            }

        place (createCloseButton (), 320, 150, 30, 30);

        // The master gain slider and its value label.
        auto* slider =
            place (new juce::Slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox), 420,
                   140, 40, 200);
        // The range must be set before the value: setValue clamps to the current range, and the
        // default one starts at 0, so -6 would be lost.
        slider->setRange (-60.0, 6.0);
        slider->setTextValueSuffix ("dB");
        slider->setValue (-6.0, juce::dontSendNotification);
        slider->setLookAndFeel (&gainSlider);
        // A fixed text that is not linked to the slider; change it together with the value above.
        auto* label = place (new juce::Label ({}, "-6.00dB"), 480, 140, 90, 22);
        label->setLookAndFeel (&gainLabel);

        // The image button: pads or keys, here an infinity image on the flat background.
        imageStyle.onColour = imageStyle.offColour = juce::Colour (0xff222324);
        imageStyle.imageBorder = juce::BorderSize<int> (8, 10, 8, 10);
        // In juce's placement flags 0x124 is 0x100 + 0x20 + 0x4: only reduce in size, centred
        // vertically, centred horizontally. A picture is thus shrunk if needed but not enlarged.
        imageStyle.imagePlacement = juce::RectanglePlacement (0x124);
        // The last argument clears the image, so everything around the icon stays transparent.
        juce::Image picture (juce::Image::ARGB, 200, 80, true);
        {
            // The block ends the drawing context before the picture is handed to the button.
            juce::Graphics g (picture);
            drawIcon (g, infinity, picture.getBounds ().toFloat (), false);
        }
        auto* imageButton = place (new juce::ImageButton (), 600, 140, 120, 50);
        // The first argument keeps the button at 120 by 50 instead of resizing it to the 200 by 80
        // picture. The normal, over and down states share one picture, without a colour overlay.
        imageButton->setImages (false, true, true, picture, 1.0f, {}, picture, 1.0f, {}, picture,
                                1.0f, {});
        imageButton->setLookAndFeel (&imageStyle);

        // The help button.
        auto* help = place (new juce::TextButton ("?"), 760, 140, 30, 30);
        help->setColour (juce::TextButton::textColourOnId, juce::Colour (0xffb9b9a4));
        help->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffb9b9a4));
        help->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff292a2b));
        help->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff292a2b));
        help->setLookAndFeel (&helpStyle);
    }

    // The children outlive this class's members, since ~Sheet deletes them later. Their pointers
    // to the style members are therefore cleared here, or they would dangle. For children that
    // never had a style of their own the call changes nothing.
    ~IconSheet () override
    {
        for (auto* child : getChildren ())
            child->setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (sheetBackground);
        caption (g, "undo, redo, settings, signal, infinity, corner marks, character boxes", 20,
                 12);
        // The order must match the caption above, which names the icons from left to right.
        const juce::Path* icons[] = {&undo,     &redo,    &settings, &signal,
                                     &infinity, &corners, &letters,  &digits};
        for (int i = 0; i < 8; ++i)
        {
            const juce::Rectangle<float> cell (20.0f + 105.0f * (float)i, 30.0f, 95.0f, 80.0f);
            g.setColour (juce::Colour (0xff222324));
            g.fillRect (cell);
            // The corner marks are the one icon drawn as lines; they are picked out by address,
            // not by index.
            drawIcon (g, *icons[i], cell, icons[i] == &corners);
        }

        caption (g, "path buttons: normal, on, disabled, disabled on; close", 20, 130);
        caption (g, "gain slider and label", 420, 122);
        caption (g, "image button", 600, 122);
        caption (g, "? button", 760, 122);
        caption (g, "Vivaro frames 0, 5, 10 ... 45", 20, 350);
        // Shows each fifth frame in two columns, filled row by row: frame 15 has i = 3 and lands
        // at x = 450, y = 436. The loop follows the array size, so no frames means nothing is
        // drawn.
        for (int i = 0; i * 5 < frames.size (); ++i)
        {
            const int x = 20 + (i % 2) * 430, y = 370 + (i / 2) * 66;
            g.setColour (juce::Colour (0xff222324));
            g.fillRect (x, y, 420, 60);
            g.drawImage (frames[i * 5], {(float)x, (float)y, 420.0f, 60.48f},
                         juce::RectanglePlacement::centred);
        }
    }

    juce::Path undo, redo, settings, signal, infinity, corners, letters, digits;
    juce::Array<juce::Image> frames;
    MasterGainSlider gainSlider;
    MasterGainLabel gainLabel;
    ImageButtonStyle imageStyle;
    TextButtonStyle helpStyle;
};
} // namespace

std::unique_ptr<juce::Component> createLookAndFeelSheet ()
{
    return std::make_unique<LookAndFeelSheet> ();
}

std::unique_ptr<juce::Component> createIconSheet ()
{
    return std::make_unique<IconSheet> ();
}
} // namespace sonivo::screenshots
