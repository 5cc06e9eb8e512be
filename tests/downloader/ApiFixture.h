#pragma once

#include "downloader/webclient/Api.h"
#include "tests/downloader/WebClientFixture.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace kestrova::test
{
/** An ApiLog that keeps every line, for tests. Any thread. */
class CapturingLog : public ApiLog
{
public:
    void write (const juce::String& message) override;
    juce::StringArray getLines() const;
    /** The lines that start with the prefix. */
    juce::StringArray linesStartingWith (const juce::String& prefix) const;
    /** Whether any line contains the text. */
    bool mentions (const juce::String& text) const;

private:
    mutable std::mutex lock;
    juce::StringArray lines;
};

/** What one download reported, with the threads its callbacks ran on. Filled by the
    callbacks that attach() puts into a request record. */
struct DownloadRecorder
{
    std::mutex lock;
    std::vector<std::pair<long long, juce::String>> fileInfos;
    bool fileInfoOnMessageThread = false;
    std::vector<std::pair<long long, float>> progress;
    bool progressOffMessageThread = false;
    std::vector<juce::String> finished;
    bool finishedOffMessageThread = false;

    void attach (Api::SoundBankDownloadInfo& info);
    long long lastProgress();
    size_t finishCount();
};

/** The facade over the stand-in, with a capturing log and a clock the test moves. The
    watchdog's timer is slowed down so that only checkStalledDownloads() runs it. */
class ApiFixture : public WebClientFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** A package served by the stand-in under serial 7 and the given id. */
    std::string addPackage (long long soundbankId, size_t size);

    /** A request record for the package with the partial file in the fixture's folder. */
    std::unique_ptr<Api::SoundBankDownloadInfo> makeRequest (long long soundbankId,
                                                             DownloadRecorder& recorder);

    /** Pumps messages until the recorder has its onFinished call. */
    bool waitForFinish (DownloadRecorder& recorder, int timeoutMs = 20000);

    static std::string sha256 (const std::string& bytes);
    static std::string sha256 (const juce::File& file);
    static std::string readFile (const juce::File& file);

    std::shared_ptr<CapturingLog> log;
    std::atomic<juce::int64> now{1000000};
    std::unique_ptr<Api> api;
};
} // namespace kestrova::test
