#include "tests/downloader/ApiFixture.h"

#include "downloader/webclient/ApiConfiguration.h"
#include "tests/support/MessagePump.h"

#include <boost/asio/ssl.hpp>
#include <openssl/evp.h>
#include <juce_events/juce_events.h>

namespace kestrova::test
{
void CapturingLog::write (const juce::String& message)
{
    std::lock_guard guard (lock);
    lines.add (message);
}

juce::StringArray CapturingLog::getLines() const
{
    std::lock_guard guard (lock);
    return lines;
}

juce::StringArray CapturingLog::linesStartingWith (const juce::String& prefix) const
{
    juce::StringArray found;
    for (const auto& line : getLines())
        if (line.startsWith (prefix))
            found.add (line);
    return found;
}

bool CapturingLog::mentions (const juce::String& text) const
{
    for (const auto& line : getLines())
        if (line.contains (text))
            return true;
    return false;
}

void DownloadRecorder::attach (Api::SoundBankDownloadInfo& info)
{
    info.onFileInfo = [this] (long long total, juce::String name)
    {
        std::lock_guard guard (lock);
        fileInfos.emplace_back (total, name);
        fileInfoOnMessageThread |= juce::MessageManager::existsAndIsCurrentThread();
    };
    info.onProgress = [this] (long long bytes, float rate)
    {
        std::lock_guard guard (lock);
        progress.emplace_back (bytes, rate);
        progressOffMessageThread |= ! juce::MessageManager::existsAndIsCurrentThread();
    };
    info.onFinished = [this] (juce::String text)
    {
        std::lock_guard guard (lock);
        finished.push_back (text);
        finishedOffMessageThread |= ! juce::MessageManager::existsAndIsCurrentThread();
    };
}

long long DownloadRecorder::lastProgress()
{
    std::lock_guard guard (lock);
    return progress.empty() ? -1 : progress.back().first;
}

size_t DownloadRecorder::finishCount()
{
    std::lock_guard guard (lock);
    return finished.size();
}

void ApiFixture::SetUp()
{
    WebClientFixture::SetUp();
    log = std::make_shared<CapturingLog>();

    Api::Setup setup;
    setup.baseUrl = server->getBaseUrl() + "/rest";
    setup.log = log;
    setup.clock = [this] { return now.load(); };
    setup.watchdogIntervalMs = 3600 * 1000;
    api = std::make_unique<Api> (setup);

    auto httpConfig = api->getConfiguration()->getHttpConfig();
    httpConfig.set_ssl_context_callback ([ca = caFile] (boost::asio::ssl::context& context)
                                         { context.load_verify_file (ca); });
    api->getConfiguration()->setHttpConfig (httpConfig);
}

void ApiFixture::TearDown()
{
    api.reset();
    // Callbacks posted by transfers that ended meanwhile must not outlive the test's objects.
    sonivo::test::pumpMessagesFor (20);
    WebClientFixture::TearDown();
}

std::string ApiFixture::addPackage (long long soundbankId, size_t size)
{
    juce::Random random (soundbankId * 7919 + (juce::int64)size);
    std::string content (size, '\0');
    for (auto& byte : content)
        byte = static_cast<char> (random.nextInt (256));

    standin::StandInService::Package package;
    package.serialRegistrationId = 7;
    package.soundbankId = soundbankId;
    package.content = content;
    package.fileName = "pack.zip";
    service->addPackage (package);
    return content;
}

std::unique_ptr<Api::SoundBankDownloadInfo> ApiFixture::makeRequest (long long soundbankId,
                                                                     DownloadRecorder& recorder)
{
    auto info = std::make_unique<Api::SoundBankDownloadInfo>();
    info->soundbankId = soundbankId;
    info->serialRegistrationId = 7;
    info->partFile = folder.getChildFile ("package-" + juce::String (soundbankId) + ".part");
    recorder.attach (*info);
    return info;
}

bool ApiFixture::waitForFinish (DownloadRecorder& recorder, int timeoutMs)
{
    return sonivo::test::pumpMessagesUntil ([&] { return recorder.finishCount() > 0; }, timeoutMs);
}

std::string ApiFixture::sha256 (const std::string& bytes)
{
    // OpenSSL's digest rather than the framework's: the tests hash many megabytes, and under
    // ThreadSanitizer the instrumented framework code took most of their time.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest (bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    return juce::String::toHexString (digest, (int) length, 0).toStdString();
}

std::string ApiFixture::sha256 (const juce::File& file)
{
    return sha256 (readFile (file));
}

std::string ApiFixture::readFile (const juce::File& file)
{
    juce::MemoryBlock block;
    if (! file.loadFileAsData (block))
        return {};
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}
} // namespace kestrova::test
