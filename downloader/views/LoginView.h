#pragma once

#include "downloader/views/CheckboxButton.h"
#include "downloader/views/LoginButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

class App;

/** The login form: e-mail address (pre-filled with the last address that logged in), password,
    "Stay logged in", the Login button, a "Forgot password?" link and a sentence with a link to
    the shop's account page. The Login button and Return in either editor start the login.

    Starting the login replaces this form at once (the view controller puts the progress view
    in its place on loginStarted), so the action works on copies of the inputs and touches
    nothing of the form once it has handed them to the login controller.

    Lifecycle: made by the view controller, or by the welcome view once a folder is chosen; owned
    by the main component as its content. Threads: message thread only. */
class LoginView : public juce::Component
{
public:
    explicit LoginView (App& application);

    void paint (juce::Graphics& g) override;
    void resized () override;

    juce::Label title, emailCaption, passwordCaption;
    juce::TextEditor emailEditor, passwordEditor;
    std::unique_ptr<CheckboxButton> stayLoggedInBox;
    std::unique_ptr<LoginButton> loginButton;
    juce::HyperlinkButton forgotPasswordLink;
    juce::Label accountSentenceStart, accountSentenceEnd;
    juce::HyperlinkButton accountLink;

private:
    void login ();

    App& application;
};

/** What fills the window while the login runs and the product list loads: "Login", "Loading"
    and a progress bar over `progress`, which only the view controller changes (0, then 0.1
    when the login succeeded, then 0.1 + 0.9 × the product list's progress).
    Message thread only. */
class LoginLoadingView : public juce::Component
{
public:
    LoginLoadingView ();

    void paint (juce::Graphics& g) override;
    void resized () override;

    double progress = 0.0;
    juce::Label title, status;
    juce::ProgressBar progressBar{progress};
};

/** The ground and inner panel that the login, progress and welcome views paint: 0xff191919,
    and 0xff292a2b inside a margin of 71 px. */
void paintInnerPanel (juce::Graphics& g, juce::Rectangle<int> bounds);
juce::Rectangle<float> innerPanel (juce::Rectangle<int> bounds);
