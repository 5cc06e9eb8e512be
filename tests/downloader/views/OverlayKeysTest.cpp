// The keyboard while an overlay is in front, in the real window under Xvfb: keys go to the
// overlay and never to the form behind it, and Escape closes what the user may close.

#include "downloader/views/AboutOverlay.h"
#include "downloader/views/LicenseAgreementOverlay.h"
#include "downloader/views/LoginView.h"
#include "downloader/views/MessageOverlay.h"
#include "tests/downloader/views/SignInFixture.h"
#include "tests/support/MessagePump.h"

namespace kestrova::test
{
namespace
{
using sonivo::test::pumpMessagesFor;
using sonivo::test::pumpMessagesUntil;

/** The sign-in form with the keyboard in its e-mail field; keys are sent to the window as the
    system sends them. */
class OverlayKeys : public SignInWindow
{
protected:
    void SetUp () override
    {
        SignInWindow::SetUp ();
        app->initialise ({});
        viewController ().loggedOut ();
        form = dynamic_cast<LoginView*> (content ());
        ASSERT_NE (form, nullptr);
        focusField ();
    }

    /** Clicks the e-mail field until it keeps the keyboard: the system tells a new window of
        its keyboard focus late, and the window then takes the focus itself. */
    void focusField ()
    {
        for (int attempt = 0; attempt < 10 && !fieldKeepsFocus (); ++attempt)
            clickOn (*app->mainWindow, form->emailEditor);
        ASSERT_TRUE (form->emailEditor.hasKeyboardFocus (false));
        // Two clicks make a double click, which selects what the field holds.
        form->emailEditor.moveCaretToEnd ();
    }
    bool fieldKeepsFocus ()
    {
        pumpMessagesFor (100);
        return form->emailEditor.hasKeyboardFocus (false);
    }

    bool press (const juce::KeyPress& key)
    {
        auto* peer = app->mainWindow->getPeer ();
        if (peer == nullptr)
            return false;
        // Other tests' windows on the same display can take the keyboard from this one, which
        // then hands no key to any view; the user would click the window first. The window
        // that has the keyboard back gives it to the view that had it before, and a shown
        // overlay takes it from there (told of the change through a posted message).
        pumpMessagesUntil (
            [this]
            {
                auto* overlay = main ().getOverlay ();
                const bool shown = overlay != nullptr && overlay->getParentComponent () != nullptr;
                return windowHasKeyboard () && (!shown || overlay->hasKeyboardFocus (true));
            },
            3000);
        return peer->handleKeyPress (key);
    }
    void type (const juce::String& text)
    {
        for (auto character : text)
            press (juce::KeyPress ((int)character, juce::ModifierKeys (), character));
        pumpMessagesFor (20);
    }
    /** Asks for the keyboard for the window when another window took it. */
    bool windowHasKeyboard ()
    {
        auto* peer = app->mainWindow->getPeer ();
        if (peer != nullptr && !peer->isFocused ())
            peer->grabFocus ();
        return peer != nullptr && peer->isFocused ();
    }
    /** The system tells the window of a focus change late; keys typed before the overlay has
        the keyboard again would test the message queue, not the overlay. */
    bool overlayHasKeyboard ()
    {
        return pumpMessagesUntil (
            [this]
            {
                auto* overlay = main ().getOverlay ();
                return windowHasKeyboard () && overlay != nullptr && overlay->hasKeyboardFocus (true);
            },
            3000);
    }
    static juce::TextEditor* findTextField (juce::Component& parent)
    {
        for (auto* child : parent.getChildren ())
        {
            if (auto* field = dynamic_cast<juce::TextEditor*> (child))
                return field;
            if (auto* inside = findTextField (*child))
                return inside;
        }
        return nullptr;
    }
    bool overlayShown ()
    {
        auto* overlay = main ().getOverlay ();
        return overlay != nullptr && overlay->getParentComponent () != nullptr;
    }

    LoginView* form = nullptr;
};

TEST_F (OverlayKeys, KeysStayWithTheOverlayAndEscapeClosesWhatTheUserMayClose)
{
    // Without an overlay the field takes what is typed.
    type ("a");
    ASSERT_EQ (form->emailEditor.getText (), "a");

    std::vector<bool> answers;
    const auto record = [&answers] (bool answer) { answers.push_back (answer); };
    const struct
    {
        const char* name;
        std::function<void ()> show;
        bool closedByEscape;
        /** The answer Escape gives, for a panel that answers. */
        std::optional<bool> answer;
    } cases[] = {
        {"download error",
         [&]
         {
             viewController ().downloadFinished (
                 1021, {},
                 {"The connection to the server broke off during the download (D11)",
                  DownloadResult::transferFailed});
         },
         true, std::nullopt},
        {"message with an answer",
         [&]
         {
             main ().setOverlay (std::make_unique<MessageOverlay> (
                 "Title", "Text", MessageOverlay::MessageType::info, "", record));
         },
         true, false},
        {"licence agreement to read",
         [&] { main ().setOverlay (std::make_unique<LicenseAgreementOverlay> (*app, nullptr)); },
         true, std::nullopt},
        {"licence agreement to accept", [&] { app->userInterface->showLicenseAgreement (record); },
         true, false},
        {"about", [&] { main ().setOverlay (std::make_unique<AboutOverlay> ()); }, true,
         std::nullopt},
        {"confirmation",
         [&] { app->userInterface->showConfirmation ("Move soundbanks", "Sure?", record); }, true,
         false},
        {"please wait", [&] { main ().showPleaseWait ("Login", "Please wait...", false, ""); },
         false, std::nullopt},
        {"soundbank move in progress", [&] { viewController ().moveStarted (); }, false,
         std::nullopt},
    };

    juce::String typed = "a";
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        answers.clear ();
        focusField ();
        c.show ();
        pumpMessagesFor (20);
        ASSERT_TRUE (overlayShown ());
        ASSERT_TRUE (overlayHasKeyboard ());

        // Typing goes nowhere behind the overlay, also after a view behind took the focus.
        type ("xyz");
        form->passwordEditor.grabKeyboardFocus ();
        EXPECT_TRUE (overlayHasKeyboard ()) << "the overlay takes the keyboard back";
        type ("q");
        EXPECT_EQ (form->emailEditor.getText (), typed);
        EXPECT_EQ (form->passwordEditor.getText (), "");
        EXPECT_EQ (content (), form) << "no key reached the form";

        // A panel's text the user clicked into (the licence, About) still lets Escape close it.
        if (auto* text = findTextField (*main ().getOverlay ()))
        {
            text->grabKeyboardFocus ();
            ASSERT_TRUE (text->hasKeyboardFocus (false));
        }

        press (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_EQ (overlayShown (), !c.closedByEscape);
        if (!c.closedByEscape)
            main ().setOverlay (nullptr);
        // The keyboard is back in the field it was in before the overlay came.
        EXPECT_TRUE (form->emailEditor.hasKeyboardFocus (false));
        type ("b");
        typed << "b";
        EXPECT_EQ (form->emailEditor.getText (), typed);

        if (c.answer.has_value ())
        {
            ASSERT_EQ (answers.size (), 1u);
            EXPECT_EQ (answers[0], *c.answer);
        }
        else
        {
            EXPECT_TRUE (answers.empty ());
        }
    }
}
} // namespace
} // namespace kestrova::test
