#pragma once

#include "downloader/core/App.h"
#include "tests/downloader/WebClientFixture.h"
#include "tests/downloader/core/CoreFixture.h"

#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace kestrova::test
{
/** What the product listeners heard: "progress 0.1", "updated", "failed <text>", "status 1",
    "uninstallStarted 1", "uninstallFinished 1 <text>". */
struct ProductRecorder : ProductController::Listener
{
    void productsLoadingProgress (float p) override
    {
        progress.push_back (p);
        events.add ("progress " + juce::String (p));
    }
    void productsUpdated () override { events.add ("updated"); }
    void productsLoadingFailed (juce::String error) override { events.add ("failed " + error); }
    void productDownloadProgress (long long id, float p, float, bool) override
    {
        productProgress[id].push_back (p);
    }
    void productStatusChanged (long long id) override
    {
        events.add ("status " + juce::String (id));
        if (onStatusChanged)
            onStatusChanged (id);
    }
    void uninstallStarted (long long id) override
    {
        events.add ("uninstallStarted " + juce::String (id));
    }
    void uninstallFinished (long long id, juce::String error) override
    {
        events.add ("uninstallFinished " + juce::String (id) + " " + error);
    }

    juce::StringArray events;
    std::vector<float> progress;
    std::map<long long, std::vector<float>> productProgress;
    std::function<void (long long)> onStatusChanged;
};

/** The window side as far as the licence agreement goes: keeps the decision handler. */
struct AgreementWindow : UserInterface
{
    void open () override {}
    void showDatabaseNotWritableError () override {}
    void showWelcome () override {}
    void showLicenseAgreement (std::function<void (bool)> onDecision) override
    {
        ++shown;
        decide = std::move (onDecision);
    }

    /** Keeps the move questions: their texts and answer handlers. */
    void showConfirmation (const juce::String&, const juce::String& text,
                           std::function<void (bool)> onAnswer) override
    {
        questions.add (text);
        answers.push_back (std::move (onAnswer));
    }

    int shown = 0;
    std::function<void (bool)> decide;
    juce::StringArray questions;
    std::vector<std::function<void (bool)>> answers;
};

/** The application with the real product controller over the web service stand-in (which also
    serves images under "/images/"), a real library file in a fresh HOME, a soundbank folder and
    packages 61 (soundbank "Drums") and 62 (soundbank "Keys") for serial registration 7. */
class ProductFixture : public WebClientFixture
{
protected:
    void SetUp () override;
    void TearDown () override;

    void startApp ();
    ProductController& controller () { return *app->productController; }

    /** Logs in with the password; waits until the product load has ended. */
    void loginAndLoad ();
    /** Loads again; waits until the load has ended. */
    void reload ();
    bool waitForLoadEnd (int before);

public:
    /** A product record for the list; titles and packages as given. */
    static UserProduct makeProduct (long long id, const juce::String& name,
                                    std::vector<juce::String> titles,
                                    std::vector<UserProduct::SoundBankPackage> packages,
                                    juce::int64 dateAdded = 0);

    /** A PNG of the size, generated. */
    static std::string makePng (int width, int height);

protected:
    int imageRequests () const;
    int countLog (const juce::String& line) const;
    /** Number of Soundbank rows of the title in the library file, read with SQL. */
    int countSoundbankRows (const juce::String& title) const;

    juce::File home, soundbankFolder;
    juce::String previousHome;
    juce::MemoryBlock drumsArchive, keysArchive;
    std::unique_ptr<App> app;
    std::unique_ptr<CapturingLogger> logger;
    ProductRecorder recorder;
    AgreementWindow* window = nullptr;
    /** Scripts the reply for an image path (the server thread reads the table). */
    void setImageReply (const std::string& path, const standin::ScriptedReply& reply);
    std::string imagePng;

private:
    juce::String previous;
    std::mutex imagesLock;
    std::map<std::string, standin::ScriptedReply> images; // by path, guarded by imagesLock
};
} // namespace kestrova::test
