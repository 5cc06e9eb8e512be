// kestrova_standin: runs the web service stand-in for manual tries of the downloader.
//
//   kestrova_standin [--demo] [--ca-file PATH] [--email TEXT] [--password TEXT] [--idle-seconds N]
//
// --demo serves the generated demo shop (DemoCatalogue): its account, three products with
// images and soundbank packages; --email and --password given after it replace the account's.
// Serves on 127.0.0.1 on an ephemeral port, prints the base URL to give the client (with
// "/rest" appended) and writes the throw-away CA certificate to PATH for the client to trust.
// Stops by itself after N idle seconds (default 300, at most 3600).

#include "tests/downloader/standin/DemoCatalogue.h"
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
    bool demo = false;

    for (int i = 1; i < argc; i += 2)
    {
        const std::string option = argv[i];
        if (option == "--demo")
        {
            demo = true;
            account = DemoCatalogue::demoAccount();
            --i;
            continue;
        }
        if (i + 1 >= argc)
        {
            std::cerr << "option " << option << " needs a value\n";
            return 2;
        }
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
        if (demo)
            DemoCatalogue::make().install (server, service);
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
