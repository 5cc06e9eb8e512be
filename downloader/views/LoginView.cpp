/*
 * Builds and lays out the login form and the loading screen, both drawn on the same dark ground
 * with a lighter inner panel. The Login button and the Return key lead to login (), which hands
 * the inputs to the application's login controller; the form itself shows no outcome. The two
 * links open shop pages through the services of the enclosing main window. Each resized () builds
 * its flex boxes afresh from three small helpers, nests them and runs one layout pass over the
 * inner panel.
 */
#include "downloader/views/LoginView.h"

#include "downloader/core/App.h"
#include "downloader/views/MainWindow.h"
#include "downloader/views/ShopPages.h"

namespace
{
// Grow 0 keeps the item at the width or height that the caller adds; shrink 1 lets it give way
// when the panel is too small.
juce::FlexItem fixed (juce::Component& c)
{
    return juce::FlexItem (c).withFlex (0.0f, 1.0f, 0.0f);
}
juce::FlexItem gap (float grow)
{
    return juce::FlexItem ().withFlex (grow, 1.0f, 0.0f);
}
// The item only refers to the box, so the box has to stay alive until performLayout () has run.
// That is why the callers pass named locals.
juce::FlexItem box (juce::FlexBox& b)
{
    return juce::FlexItem (b).withFlex (0.0f, 1.0f, 0.0f);
}

/** Opens a shop page through the desktop services of the window that holds the view. */
void openShopPage (juce::Component& view, const juce::URL& page)
{
    // A view outside a MainWindow has no services to open the page with, so the click does
    // nothing.
    if (auto* window = view.findParentComponentOfClass<MainWindow> ())
        openWebPage (window->services, page);
}
} // namespace

// A view of 800 x 500 px gives a panel of 658 x 358 at (71, 71).
juce::Rectangle<float> innerPanel (juce::Rectangle<int> bounds)
{
    // reduced() clamps the size at 0.
    return bounds.reduced (71).toFloat ();
}

void paintInnerPanel (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    g.fillAll (juce::Colour (0xff191919));
    g.setColour (juce::Colour (0xff292a2b));
    g.fillRect (innerPanel (bounds));
}

//==============================================================================
LoginView::LoginView (App& app)
    : stayLoggedInBox (std::make_unique<CheckboxButton> ("Stay logged in")),
      loginButton (std::make_unique<LoginButton> ("Login")), application (app)
{
    title.setText ("Login", juce::dontSendNotification);
    title.setJustificationType (juce::Justification::centred);
    emailCaption.setText ("Email", juce::dontSendNotification);
    emailCaption.setJustificationType (juce::Justification::centred);
    passwordCaption.setText ("Password", juce::dontSendNotification);
    passwordCaption.setJustificationType (juce::Justification::centred);

    emailEditor.setText (application.lastLoginName, false);
    emailEditor.setIndents (2, 1);
    passwordEditor.setPasswordCharacter ('*');

    forgotPasswordLink.setButtonText ("Forgot password?");
    // The size is 80 % of the caption's font; false keeps it from being fitted to the link's
    // height.
    forgotPasswordLink.setFont (juce::Font (0.8f * passwordCaption.getFont ().getHeight ()), false,
                                juce::Justification::centred);
    forgotPasswordLink.onClick = [this] { openShopPage (*this, ShopPages::passwordReset ()); };

    accountSentenceStart.setText ("If you don't have an account yet, please click ",
                                  juce::dontSendNotification);
    accountSentenceStart.setFont (juce::Font (14.0f));
    accountSentenceStart.setJustificationType (juce::Justification::centredRight);
    accountSentenceEnd.setText (" to create one.", juce::dontSendNotification);
    accountSentenceEnd.setFont (juce::Font (14.0f));
    accountSentenceEnd.setJustificationType (juce::Justification::verticallyCentred);
    accountLink.setButtonText ("here");
    accountLink.setFont (juce::Font (14.0f, juce::Font::underlined), false,
                         juce::Justification::horizontallyCentred);
    accountLink.onClick = [this] { openShopPage (*this, ShopPages::account ()); };

    for (auto* child : std::initializer_list<juce::Component*>{
             &title, &emailCaption, &passwordCaption, &emailEditor, &passwordEditor,
             stayLoggedInBox.get (), loginButton.get (), &forgotPasswordLink, &accountSentenceStart,
             &accountSentenceEnd, &accountLink})
        addAndMakeVisible (child);

    loginButton->onClick = [this] { login (); };
    emailEditor.onReturnKey = [this] { login (); };
    passwordEditor.onReturnKey = [this] { login (); };
}

void LoginView::login ()
{
    // The form is gone once the controller has told its listeners: only these copies are used.
    const auto email = emailEditor.getText ();
    const auto password = passwordEditor.getText ();
    const bool stayLoggedIn = stayLoggedInBox->getToggleState ();
    auto& controller = *application.loginController;
    // Nothing may follow this call: the form, and `this` with it, can already be destroyed when it
    // returns.
    controller.login (email, password, stayLoggedIn);
}

void LoginView::paint (juce::Graphics& g)
{
    paintInnerPanel (g, getLocalBounds ());
}

void LoginView::resized ()
{
    // The caption takes 100 px, so in the 400 px form the editor gets 300. It is centred in the 30
    // px row, with 5 px above and below.
    const auto row = [] (juce::Label& caption, juce::TextEditor& editor)
    {
        juce::FlexBox b;
        b.flexDirection = juce::FlexBox::Direction::row;
        b.items.add (fixed (caption).withWidth (100.0f));
        b.items.add (juce::FlexItem (editor)
                         .withFlex (1.0f, 1.0f, 0.0f)
                         .withHeight (20.0f)
                         .withAlignSelf (juce::FlexItem::AlignSelf::center));
        return b;
    };
    auto emailRow = row (emailCaption, emailEditor);
    auto passwordRow = row (passwordCaption, passwordEditor);

    juce::FlexBox buttonRow;
    buttonRow.flexDirection = juce::FlexBox::Direction::row;
    // As wide as the captions, so the Login button starts below the left edge of the editors.
    buttonRow.items.add (gap (0.0f).withWidth (100.0f));
    buttonRow.items.add (fixed (*loginButton).withWidth (100.0f));
    buttonRow.items.add (gap (0.0f).withWidth (10.0f));
    buttonRow.items.add (fixed (*stayLoggedInBox).withWidth (115.0f));

    juce::FlexBox form;
    form.flexDirection = juce::FlexBox::Direction::column;
    form.items.add (gap (1.0f));
    form.items.add (box (emailRow).withHeight (30.0f));
    form.items.add (gap (0.0f).withHeight (15.0f));
    form.items.add (box (passwordRow).withHeight (30.0f));
    form.items.add (fixed (forgotPasswordLink).withWidth (100.0f).withHeight (15.0f));
    form.items.add (gap (1.0f).withHeight (30.0f));
    form.items.add (box (buttonRow).withHeight (30.0f));
    form.items.add (gap (1.0f));

    // The three pieces of the sentence are measured in the first piece's font and pulled
    // together by negative margins, so that they read as one centred line.
    const auto sentenceFont = accountSentenceStart.getFont ();
    juce::FlexBox accountRow;
    accountRow.flexDirection = juce::FlexBox::Direction::row;
    accountRow.items.add (gap (1.0f));
    accountRow.items.add (
        fixed (accountSentenceStart)
            .withWidth (sentenceFont.getStringWidthFloat (accountSentenceStart.getText ()))
            .withMargin (juce::FlexItem::Margin (0.0f, -3.0f, 0.0f, 0.0f)));
    // The 3 px added to the width and the right margin of -3 cancel out for the next piece, which
    // starts exactly one measured width after the link does.
    accountRow.items.add (fixed (accountLink)
                              .withWidth (sentenceFont.getStringWidthFloat ("here") + 3.0f)
                              .withMargin (juce::FlexItem::Margin (0.0f, -3.0f, 0.0f, 0.0f)));
    accountRow.items.add (
        fixed (accountSentenceEnd)
            .withWidth (sentenceFont.getStringWidthFloat (accountSentenceEnd.getText ())));
    accountRow.items.add (gap (1.0f));

    juce::FlexBox outer;
    outer.flexDirection = juce::FlexBox::Direction::column;
    outer.items.add (fixed (title).withHeight (30.0f));
    // The growing items share the height left by title and form as 1.5 : 1 : 1 : 1, so a third of
    // it (1.5 of 4.5) lies above the form.
    outer.items.add (gap (1.5f));
    // The minimum is the sum of the form's own heights, 30 + 15 + 30 + 15 + 30 + 30 = 150, so the
    // rows need not shrink.
    outer.items.add (box (form).withWidth (400.0f).withMinHeight (150.0f).withAlignSelf (
        juce::FlexItem::AlignSelf::center));
    outer.items.add (gap (1.0f));
    // Overrides the helper's grow of 0: the row is given no height of its own and takes a share of
    // the spare space instead.
    outer.items.add (box (accountRow).withFlex (1.0f, 1.0f, 0.0f));
    outer.items.add (gap (1.0f));
    outer.performLayout (innerPanel (getLocalBounds ()));
}

//==============================================================================
LoginLoadingView::LoginLoadingView ()
{
    title.setText ("Login", juce::dontSendNotification);
    title.setJustificationType (juce::Justification::centred);
    status.setText ("Loading", juce::dontSendNotification);
    status.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (title);
    addAndMakeVisible (status);
    // The bar keeps a reference to progress and reads it on its own timer, so changing the number
    // is enough to move it.
    addAndMakeVisible (progressBar);
}

void LoginLoadingView::paint (juce::Graphics& g)
{
    paintInnerPanel (g, getLocalBounds ());
}

void LoginLoadingView::resized ()
{
    juce::FlexBox outer;
    outer.flexDirection = juce::FlexBox::Direction::column;
    outer.items.add (fixed (title).withHeight (30.0f));
    // This gap and the last one grow equally, which centres status and bar below the title. In a
    // panel 358 px high each gets (358 - 30 - 30 - 40) / 2 = 129 px, the 40 being the bar with its
    // margins.
    outer.items.add (gap (1.0f));
    outer.items.add (fixed (status).withHeight (30.0f));
    outer.items.add (fixed (progressBar)
                         .withWidth (400.0f)
                         .withHeight (20.0f)
                         .withMargin (10.0f)
                         .withAlignSelf (juce::FlexItem::AlignSelf::center));
    outer.items.add (gap (1.0f));
    outer.performLayout (innerPanel (getLocalBounds ()));
}
