// Downloads one 256 MiB package from the stand-in on 127.0.0.1 through Api::downloadSoundBank
// and with curl, alternately, and prints the rates in MiB/s and their ratio. Each side runs
// a few rounds; the best round counts. "total" runs from the request to the end of the body,
// "body" from the arrival of the headers (the stand-in's own set-up of the reply is the same
// for both, and is left out there).

#include "bench/download/FacadeDownload.h"
#include "downloader/webclient/Api.h"
#include "downloader/webclient/ApiConfiguration.h"
#include "tests/downloader/standin/StandInService.h"

#include <juce_events/juce_events.h>

#include <boost/asio/ssl.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace
{
using namespace kestrova::standin;
using namespace kestrova::bench;

constexpr int rounds = 3;

Rates downloadWithCurl (const std::string& url, const std::string& caFile,
                        const StandInService::Account& account, const juce::File& output)
{
    output.deleteFile();
    const auto command = "curl -s -S --fail --http1.1 --cacert '" + caFile +
                         "' -H 'M-Api-Key: " + account.apiKey +
                         "' -H 'M-Api-Token: " + account.apiToken + "' -o '" +
                         output.getFullPathName().toStdString() +
                         "' -w '%{time_starttransfer} %{time_total}' '" + url + "'";
    FILE* pipe = popen (command.c_str(), "r");
    double firstByte = 0, total = 0;
    const bool read = pipe != nullptr && std::fscanf (pipe, "%lf %lf", &firstByte, &total) == 2;
    const int status = pipe != nullptr ? pclose (pipe) : -1;
    if (! read || status != 0 || output.getSize() != (juce::int64)packageSize)
    {
        std::cerr << "curl download failed (status " << status << ")\n";
        std::exit (1);
    }
    // time_starttransfer is the arrival of the first byte, close to that of the headers.
    return {mibPerSecond (packageSize, total), mibPerSecond (packageSize, total - firstByte)};
}
} // namespace

int main()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    const auto folder = juce::File::createTempFile ("download-bench");
    folder.createDirectory();

    BenchStandIn standIn (folder);
    auto& server = standIn.server;
    const auto account = standIn.service.getAccount();
    const auto& caFile = standIn.caFile;

    Rates best, bestCurl;
    {
        Api::Setup setup;
        setup.baseUrl = server.getBaseUrl() + "/rest";
        setup.log = std::make_shared<QuietLog>();
        Api api (setup);
        standIn.trust (api);
        api.setApiKeys ({account.apiKey, account.apiToken});

        const auto url = server.getBaseUrl() + "/rest/downloader/1.0/download/7/1";
        for (int round = 0; round < rounds; ++round)
        {
            const auto ours = downloadWithFacade (api, folder.getChildFile ("facade.part"));
            const auto curl =
                downloadWithCurl (url, caFile, account, folder.getChildFile ("curl.bin"));
            std::printf ("round %d: facade %.1f MiB/s (body %.1f), curl %.1f MiB/s (body %.1f)\n",
                         round + 1, ours.totalMiBs, ours.bodyMiBs, curl.totalMiBs, curl.bodyMiBs);
            best.totalMiBs = std::max (best.totalMiBs, ours.totalMiBs);
            best.bodyMiBs = std::max (best.bodyMiBs, ours.bodyMiBs);
            bestCurl.totalMiBs = std::max (bestCurl.totalMiBs, curl.totalMiBs);
            bestCurl.bodyMiBs = std::max (bestCurl.bodyMiBs, curl.bodyMiBs);
        }
    }

    std::printf ("256 MiB package over loopback TLS, best of %d:\n", rounds);
    std::printf ("  total: facade %.1f MiB/s, curl %.1f MiB/s, ratio %.0f %%\n", best.totalMiBs,
                 bestCurl.totalMiBs, 100.0 * best.totalMiBs / bestCurl.totalMiBs);
    std::printf ("  body:  facade %.1f MiB/s, curl %.1f MiB/s, ratio %.0f %%\n", best.bodyMiBs,
                 bestCurl.bodyMiBs, 100.0 * best.bodyMiBs / bestCurl.bodyMiBs);

    folder.deleteRecursively();
    juce::MessageManager::deleteInstance();
    return 0;
}
