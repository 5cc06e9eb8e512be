// kestrova_standin: runs the web service stand-in for manual tries of the downloader.
//
//   kestrova_standin [--ca-file PATH] [--email TEXT] [--password TEXT] [--idle-seconds N]
//
// Serves on 127.0.0.1 on an ephemeral port, prints the base URL to give the client (with
// "/rest" appended) and writes the throw-away CA certificate to PATH for the client to trust.
// Stops by itself after N idle seconds (default 300, at most 3600).

#include "tests/downloader/standin/StandInService.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>

int main (int argc, char** argv)
{
    using namespace kestrova::standin;

    std::string caFile = "kestrova-standin-ca.pem";
    StandInService::Account account;
    long idleSeconds = 300;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--ca-file")
            caFile = value;
        else if (option == "--email")
            account.email = value;
        else if (option == "--password")
            account.password = value;
        else if (option == "--idle-seconds")
            idleSeconds = std::clamp (std::atol (value.c_str()), 1L, 3600L);
        else
        {
            std::cerr << "unknown option " << option << "\n";
            return 2;
        }
    }

    try
    {
        StandInServer::Options options;
        options.idleLimit = std::chrono::seconds (idleSeconds);
        StandInServer server (nullptr, options);
        StandInService service (server);
        service.setAccount (account);
        server.getCertificates().writeCaFile (caFile);

        std::cout << "Base URL: " << server.getBaseUrl() << "/rest\n"
                  << "CA certificate: " << caFile << "\n"
                  << "Account: " << account.email << "\n"
                  << "Stops after " << idleSeconds << " idle seconds." << std::endl;

        server.waitUntilStopped();
        for (const auto& request : server.getRequests())
            std::cout << request.method << " " << request.target << "\n";
    }
    catch (const std::exception& error)
    {
        std::cerr << "stand-in failed: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
