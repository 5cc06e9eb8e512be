#pragma once

#include "downloader/core/App.h"
#include "tests/downloader/core/CoreFixture.h"

#include <functional>
#include <vector>

namespace kestrova::test
{
/** The window side as far as questions go: keeps every question and its answer handler. */
struct QuestionWindow : UserInterface
{
    struct Question
    {
        juce::String title, text;
        std::function<void (bool)> answer;
    };

    void open () override {}
    void showDatabaseNotWritableError () override {}
    void showWelcome () override {}
    void showConfirmation (const juce::String& title, const juce::String& text,
                           std::function<void (bool)> onAnswer) override
    {
        questions.push_back ({title, text, std::move (onAnswer)});
    }

    std::vector<Question> questions;
};

/** What the soundbank folder listeners heard: "started", "progress <p> <name>", "finished ok",
    "finished <error>", "folderChanged". */
struct MoveRecorder : SoundbankFolderController::Listener
{
    void moveStarted () override
    {
        events.add ("started");
        if (onStarted)
            onStarted ();
    }
    void moveProgress (float progress, juce::String name) override
    {
        progressValues.push_back (progress);
        events.add ("progress " + juce::String (progress) + " " + name);
    }
    void moveFinished (juce::Result result) override
    {
        events.add (result.wasOk () ? juce::String ("finished ok")
                                    : "finished " + result.getErrorMessage ());
    }
    void soundbankFolderChanged () override { events.add ("folderChanged"); }

    int count (const juce::String& prefix) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.startsWith (prefix) ? 1 : 0;
        return n;
    }

    juce::String last () const
    {
        return events.isEmpty () ? juce::String () : events[events.size () - 1];
    }

    juce::StringArray events;
    std::vector<float> progressValues;
    std::function<void ()> onStarted;
};

/** The settings entry as it stands in the file on disk. */
juce::String readSettingOnDisk (const App& app, const juce::String& key);

/** The library row of the title as the player reads it: its archive path, or empty. */
juce::String libraryPathOf (const juce::String& title);
} // namespace kestrova::test
