#pragma once

#include "ui/foundation/toolkit/PlatformServices.h"

#include <deque>
#include <utility>
#include <vector>

namespace sonivoTest
{
/** Platform services for tests: choosers are answered at once from queues (an empty answer,
    or none queued, is a cancel), and requests, revealed files, opened addresses and message
    boxes are recorded. The browser "starts" unless browserWorks is false.
    Install it with tarvon::PlatformServices::ScopedOverride. */
struct ScriptedPlatformServices : public tarvon::PlatformServices
{
    void chooseFiles (const ChooserRequest& request, ChooserCallback callback) override
    {
        requests.push_back (request);
        juce::Array<juce::File> answer;
        if (!answers.empty ())
        {
            answer = answers.front ();
            answers.pop_front ();
        }
        callback (answer);
    }

    void chooseFileToSave (const ChooserRequest& request, SaveChooserCallback callback) override
    {
        saveRequests.push_back (request);
        juce::File answer;
        if (!saveAnswers.empty ())
        {
            answer = saveAnswers.front ();
            saveAnswers.pop_front ();
        }
        callback (answer);
    }

    void revealToUser (const juce::File& file) override { revealed.add (file); }

    bool launchInDefaultBrowser (const juce::URL& url) override
    {
        launchedUrls.add (url.toString (true));
        return browserWorks;
    }

    void showMessageBox (const juce::String& title, const juce::String& message) override
    {
        messageBoxes.emplace_back (title, message);
    }

    std::deque<juce::Array<juce::File>> answers;
    std::vector<ChooserRequest> requests;
    std::deque<juce::File> saveAnswers;
    std::vector<ChooserRequest> saveRequests;
    juce::Array<juce::File> revealed;
    juce::StringArray launchedUrls;
    bool browserWorks = true;
    /** Title and message of every box shown. */
    std::vector<std::pair<juce::String, juce::String>> messageBoxes;
};
} // namespace sonivoTest
