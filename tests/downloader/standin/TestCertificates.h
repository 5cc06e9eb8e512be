#pragma once

#include <string>

namespace kestrova::standin
{
/** A throw-away certificate authority and a server certificate it signed for "127.0.0.1" and
    "localhost", made fresh in memory with OpenSSL (P-256 keys, valid for a day around now).
    Test code only: the keys are never stored anywhere but in the PEM texts it holds.
    Immutable after construction; safe to read from any thread. */
class TestCertificates
{
public:
    /** Makes a new CA and leaf; raises std::runtime_error when OpenSSL fails. */
    TestCertificates();

    const std::string& getCaCertificatePem() const { return caCertificatePem; }
    const std::string& getServerCertificatePem() const { return serverCertificatePem; }
    const std::string& getServerKeyPem() const { return serverKeyPem; }

    /** Writes the CA certificate as a PEM file, for a client to load as a verify file. */
    void writeCaFile (const std::string& path) const;

private:
    std::string caCertificatePem;
    std::string serverCertificatePem;
    std::string serverKeyPem;
};
} // namespace kestrova::standin
