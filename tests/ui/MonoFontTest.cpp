/*
 * Checks the embedded monospaced fonts and the shared default look and feel that serves them to
 * plain fonts. Three global typeface handles are the shared state: the getters and the look and
 * feel fill them, and destroying a look and feel empties them again. The holder tests follow the
 * default from its installation to its restoring, including the framework's font cache, which
 * would otherwise keep handing out old typefaces. Order matters throughout, since each check
 * depends on which handles are filled at that moment.
 */
#include "tests/ui/LookAndFeelTestSupport.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/foundation/lookandfeel/ScopedDefaultLookAndFeel.h"
#include "ui/foundation/lookandfeel/SonivoLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using Holder = tarvon::ScopedDefaultLookAndFeel<SonivoLookAndFeel>;

/** Pixels of a text drawn in white on black in the font. */
int inkOf (const juce::Font& font)
{
    const auto image =
        lafTest::render (200, 40,
                         [&] (juce::Graphics& g)
                         {
                             g.setColour (juce::Colours::white);
                             g.setFont (font);
                             g.drawText ("Sonivo", 0, 0, 200, 40, juce::Justification::centred);
                         });
    return lafTest::countWhere (image, [] (juce::Colour c) { return c.getBrightness () > 0.5f; });
}
} // namespace

TEST (MonoFonts, TheGettersUseTheirOwnHandleOnTheEmbeddedFaces)
{
    // The getters run before the handles are read, because the handles may still be empty until
    // then.
    const auto medium = getMonoFont (12.0f);
    const auto regular = getMonoFontSecondary (13.0f);
    const auto bold = getMonoBoldFont (14.0f);

    EXPECT_EQ (medium.getTypefacePtr (), monoTypefaces::mediumTypeface);
    EXPECT_EQ (regular.getTypefacePtr (), monoTypefaces::regularTypeface);
    EXPECT_EQ (bold.getTypefacePtr (), monoTypefaces::boldTypeface);
    EXPECT_NE (monoTypefaces::mediumTypeface, monoTypefaces::regularTypeface);
    EXPECT_FLOAT_EQ (medium.getHeight (), 12.0f);
    EXPECT_FLOAT_EQ (regular.getHeight (), 13.0f);
    EXPECT_FLOAT_EQ (bold.getHeight (), 14.0f);

    EXPECT_EQ (monoTypefaces::regularTypeface->getName (), "Roboto Mono");
    EXPECT_EQ (monoTypefaces::boldTypeface->getName (), "Roboto Mono");
    EXPECT_EQ (monoTypefaces::regularTypeface->getStyle (), "Regular");
    EXPECT_EQ (monoTypefaces::boldTypeface->getStyle (), "Bold");

    // Monospaced: every character is as wide as every other.
    EXPECT_FLOAT_EQ (regular.getStringWidthFloat ("iiii"), regular.getStringWidthFloat ("WWWW"));
    // Both fonts are 14 high, so the additional ink comes from the weight of the face.
    EXPECT_GT (inkOf (bold), inkOf (getMonoFontSecondary (14.0f)));
}

TEST (MonoFonts, TypefaceForFontMapsStylesToTheThreeHandles)
{
    SonivoLookAndFeel lookAndFeel;
    struct Case
    {
        const char* style;
        // The address is kept rather than the handle, as a handle may still be null when the table
        // is built and is filled by the lookup.
        juce::Typeface::Ptr* handle;
    };
    // The match is case sensitive and not a search for a part of a word: "medium" and "SemiBold"
    // both end at the regular face, while "Bold Italic" still counts as bold.
    const Case cases[] = {
        {"Bold", &monoTypefaces::boldTypeface},
        {"Bold Italic", &monoTypefaces::boldTypeface},
        {"Medium", &monoTypefaces::mediumTypeface},
        {"Regular", &monoTypefaces::regularTypeface},
        {"", &monoTypefaces::regularTypeface},
        {"medium", &monoTypefaces::regularTypeface},
        {"SemiBold", &monoTypefaces::regularTypeface},
        {"Italic", &monoTypefaces::regularTypeface},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.style);
        // The typeface name is not consulted.
        const juce::Font font ("Some Other Face", c.style, 12.0f);
        const auto face = lookAndFeel.getTypefaceForFont (font);
        // Checked first, because a null face would equal a handle that is still empty.
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face, *c.handle);
    }
}

TEST (MonoFonts, DestroyingAnyLookAndFeelEmptiesTheHandlesAndEarlierFontsStillDraw)
{
    const auto before = getMonoBoldFont (20.0f);
    // Called for their side effect: all three handles must be filled, or finding them empty later
    // would prove nothing.
    getMonoFont (20.0f);
    getMonoFontSecondary (20.0f);
    // This reference keeps the old typeface alive, so the one created later cannot reuse its
    // address and pass for the same object.
    const auto oldBold = monoTypefaces::boldTypeface;
    ASSERT_NE (oldBold, nullptr);

    {
        struct Derived : public SonivoLookAndFeel
        {
        };
        Derived passing; // any look and feel, derived ones included
    }
    EXPECT_EQ (monoTypefaces::boldTypeface, nullptr);
    EXPECT_EQ (monoTypefaces::mediumTypeface, nullptr);
    EXPECT_EQ (monoTypefaces::regularTypeface, nullptr);

    // The font holds its own reference to the typeface and draws on after the global handle is
    // gone.
    EXPECT_GT (inkOf (before), 50);

    const auto after = getMonoBoldFont (20.0f);
    ASSERT_NE (monoTypefaces::boldTypeface, nullptr);
    EXPECT_NE (monoTypefaces::boldTypeface, oldBold);
    EXPECT_EQ (inkOf (after), inkOf (before));
}

TEST (ScopedDefaultLookAndFeel, InstallsOneSharedDefaultAndRestoresThePreviousOne)
{
    auto& previous = juce::LookAndFeel::getDefaultLookAndFeel ();
    // A font resolved before installing is cached by the framework under its name and style.
    const juce::Font plainBefore (15.0f);
    // Resolving the typeface is what puts the entry into the cache.
    plainBefore.getTypefacePtr ();
    {
        auto first = Holder::acquire ();
        auto second = Holder::acquire ();
        EXPECT_EQ (first, second);
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel (), &first->getLookAndFeel ());

        // The cache was cleared: plain fonts now resolve to the embedded faces.
        const juce::Font plain (15.0f);
        EXPECT_EQ (plain.getTypefacePtr (), monoTypefaces::regularTypeface);
        juce::Font bold (15.0f);
        bold.setBold (true);
        EXPECT_EQ (bold.getTypefacePtr (), monoTypefaces::boldTypeface);

        // The alert message font is the regular face made bold: the bold face.
        EXPECT_EQ (first->getLookAndFeel ().getAlertWindowMessageFont ().getTypefacePtr (),
                   monoTypefaces::boldTypeface);

        // Dropping one of two references must change nothing; the default goes with the last one,
        // at the end of the scope.
        first = nullptr;
        EXPECT_NE (Holder::getCurrent (), nullptr); // the second reference keeps it
    }
    EXPECT_EQ (Holder::getCurrent (), nullptr);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel (), &previous);
    EXPECT_EQ (monoTypefaces::regularTypeface, nullptr);
    const juce::Font plainAfter (15.0f);
    // Same name and style as the fonts above, so an entry left in the cache would still give the
    // embedded face here.
    EXPECT_NE (plainAfter.getTypefacePtr ()->getName (), "Roboto Mono");
}

TEST (ScopedDefaultLookAndFeel, FallsBackToTheFrameworkDefaultWhenThePreviousOneIsGone)
{
    auto replaced = std::make_unique<juce::LookAndFeel_V3> ();
    juce::LookAndFeel::setDefaultLookAndFeel (replaced.get ());
    auto holder = Holder::acquire ();
    // The earlier default dies while the holder is still installed, so there is nothing left to
    // restore when the holder goes.
    replaced.reset ();
    holder = nullptr;
    auto& fallback = juce::LookAndFeel::getDefaultLookAndFeel ();
    // LookAndFeel_V3 does not derive from V4, so the cast tells the framework's own default from
    // the one that was destroyed.
    EXPECT_NE (dynamic_cast<juce::LookAndFeel_V4*> (&fallback), nullptr);
}
