#pragma once

// What the download benchmarks share: the 256 MiB package and one download of it through the
// Api facade alone, timed from the request (total) and from the headers (body).

#include "downloader/webclient/Api.h"
#include "downloader/webclient/ApiConfiguration.h"
#include "tests/downloader/standin/StandInService.h"

#include <boost/asio/ssl.hpp>

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <iostream>
#include <string>

namespace kestrova::bench
{
using Clock = std::chrono::steady_clock;

constexpr size_t packageSize = size_t (256) << 20;

class QuietLog : public ApiLog
{
public:
    void write (const juce::String&) override {}
};

struct Rates
{
    double totalMiBs = 0;
    double bodyMiBs = 0;
};

inline double mibPerSecond (size_t bytes, double seconds)
{
    return seconds > 0 ? (double)bytes / (1024.0 * 1024.0) / seconds : 0.0;
}

/** 256 MiB of xorshift noise: nothing along the way can compress it. */
inline std::string makeContent()
{
    std::string content (packageSize, '\0');
    uint64_t state = 0x9e3779b97f4a7c15ull;
    for (size_t i = 0; i + 8 <= content.size(); i += 8)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy (&content[i], &state, 8);
    }
    return content;
}

/** Downloads package 1 of serial 7 into the file, running the message loop until it ends. */
inline Rates downloadWithFacade (Api& api, const juce::File& partFile)
{
    partFile.deleteFile();
    Api::SoundBankDownloadInfo info;
    info.soundbankId = 1;
    info.serialRegistrationId = 7;
    info.partFile = partFile;

    std::atomic<int64_t> headersAt{0};
    juce::String result = "unfinished";
    bool finished = false;
    info.onFileInfo = [&] (long long, juce::String)
    { headersAt = Clock::now().time_since_epoch().count(); };
    info.onProgress = [] (long long, float) {};
    info.onFinished = [&] (juce::String text)
    {
        result = text;
        finished = true;
    };

    const auto start = Clock::now();
    api.downloadSoundBank (info);
    while (! finished)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    const auto end = Clock::now();

    if (result.isNotEmpty() || partFile.getSize() != (juce::int64)packageSize)
    {
        std::cerr << "facade download failed: " << result << "\n";
        std::exit (1);
    }
    const auto headers = Clock::time_point (Clock::duration (headersAt.load()));
    return {mibPerSecond (packageSize, std::chrono::duration<double> (end - start).count()),
            mibPerSecond (packageSize, std::chrono::duration<double> (end - headers).count())};
}
/** The stand-in web service both download benchmarks talk to: time limits far above a 256 MiB
    transfer, its CA file written into the folder, and package 1 of serial 7 holding the noise. */
struct BenchStandIn
{
    explicit BenchStandIn (const juce::File& folder)
        : server (nullptr, options()),
          service (server),
          caFile (folder.getChildFile ("ca.pem").getFullPathName().toStdString())
    {
        server.getCertificates().writeCaFile (caFile);
        kestrova::standin::StandInService::Package package;
        package.serialRegistrationId = 7;
        package.soundbankId = 1;
        package.content = makeContent();
        service.addPackage (package);
    }

    /** Makes the facade trust the stand-in's certificate authority. */
    void trust (Api& api) const
    {
        auto httpConfig = api.getConfiguration()->getHttpConfig();
        httpConfig.set_ssl_context_callback ([ca = caFile] (boost::asio::ssl::context& context)
                                             { context.load_verify_file (ca); });
        api.getConfiguration()->setHttpConfig (httpConfig);
    }

    static kestrova::standin::StandInOptions options()
    {
        kestrova::standin::StandInOptions o;
        o.idleLimit = std::chrono::seconds (600);
        o.socketTimeout = std::chrono::seconds (60);
        return o;
    }

    kestrova::standin::StandInServer server;
    kestrova::standin::StandInService service;
    std::string caFile;
};

} // namespace kestrova::bench
