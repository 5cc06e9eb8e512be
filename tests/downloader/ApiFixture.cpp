#include "tests/downloader/ApiFixture.h"

#include "downloader/webclient/ApiConfiguration.h"
#include "tests/support/MessagePump.h"

#include <boost/asio/ssl.hpp>
#include <openssl/evp.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>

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
    // A splitmix64 sequence seeded by the package, written a word at a time: no stretch of it
    // repeats, so a byte out of place shows in the digest. (Drawn a byte at a time from the
    // framework's generator, the megabytes of the transfer tests took seconds under
    // ThreadSanitizer.)
    std::string content (size, '\0');
    auto state = static_cast<std::uint64_t> (soundbankId * 7919 + (long long)size);
    for (size_t offset = 0; offset < size; offset += sizeof (state))
    {
        state += 0x9e3779b97f4a7c15ull;
        auto word = state;
        word = (word ^ (word >> 30)) * 0xbf58476d1ce4e5b9ull;
        word = (word ^ (word >> 27)) * 0x94d049bb133111ebull;
        word ^= word >> 31;
        std::memcpy (content.data() + offset, &word, std::min (sizeof (word), size - offset));
    }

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
    // One read of the whole file: the framework's stream copies it in small pieces, each one a
    // checked copy under ThreadSanitizer, which made reading the partial files slower than the
    // transfers themselves.
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    if (! in)
        return {};
    std::string bytes ((size_t)std::max<juce::int64> (0, file.getSize()), '\0');
    in.read (bytes.data(), (std::streamsize)bytes.size());
    bytes.resize ((size_t)in.gcount());
    return bytes;
}
} // namespace kestrova::test
