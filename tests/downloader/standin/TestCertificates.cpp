#include "tests/downloader/standin/TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace kestrova::standin
{
namespace
{
using KeyPtr = std::unique_ptr<EVP_PKEY, decltype (&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype (&X509_free)>;
using BioPtr = std::unique_ptr<BIO, decltype (&BIO_free)>;

void check (bool ok, const char* what)
{
    if (! ok)
        throw std::runtime_error (std::string ("test certificate: ") + what + " failed");
}

KeyPtr makeKey()
{
    KeyPtr key (EVP_EC_gen ("P-256"), &EVP_PKEY_free);
    check (key != nullptr, "key generation");
    return key;
}

void addExtension (X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    // No configuration database is needed, as the values are plain text; the context supplies the
    // certificates that a value such as "hash" is worked out from.
    X509V3_set_ctx_nodb (&context);
    X509V3_set_ctx (&context, issuer, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, decltype (&X509_EXTENSION_free)> extension (
        X509V3_EXT_conf_nid (nullptr, &context, nid, value), &X509_EXTENSION_free);
    // X509_add_ext stores a copy, so the smart pointer still frees the original; -1 appends at the
    // end.
    check (extension != nullptr && X509_add_ext (cert, extension.get(), -1) == 1, "extension");
}

// Random serials, so two throw-away CAs made in one run never look alike to a verifier.
long randomSerial()
{
    unsigned char bytes[4]{};
    check (RAND_bytes (bytes, sizeof (bytes)) == 1, "serial");
    // The shifts pack 31 random bits and leave the sign bit of a 32-bit int clear. Adding 1 turns
    // four zero bytes into serial 1 instead of 0.
    return 1
           + static_cast<long> ((bytes[0] << 23) | (bytes[1] << 15) | (bytes[2] << 7)
                                | (bytes[3] >> 1));
}

// A null issuer makes a self-signed CA, and issuerKey must then be the private half of key;
// otherwise the result is a server certificate signed by the issuer.
CertPtr makeCertificate (EVP_PKEY* key, const char* commonName, long serial, X509* issuer,
                         EVP_PKEY* issuerKey)
{
    CertPtr cert (X509_new(), &X509_free);
    check (cert != nullptr, "X509_new");
    // The version field counts from zero, so 2 means X.509 v3, which extensions require.
    check (X509_set_version (cert.get(), 2) == 1, "version");
    check (ASN1_INTEGER_set (X509_get_serialNumber (cert.get()), serial) == 1, "serial");
    // Starting an hour in the past tolerates a clock that runs slightly behind; the certificate
    // ends 24 hours from now.
    check (X509_gmtime_adj (X509_getm_notBefore (cert.get()), -3600) != nullptr, "not before");
    check (X509_gmtime_adj (X509_getm_notAfter (cert.get()), 24 * 3600) != nullptr, "not after");
    check (X509_set_pubkey (cert.get(), key) == 1, "public key");

    auto* name = X509_get_subject_name (cert.get());
    check (X509_NAME_add_entry_by_txt (name, "O", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*> ("Kestrova test"), -1,
                                       -1, 0)
               == 1,
           "organisation");
    check (X509_NAME_add_entry_by_txt (name, "CN", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*> (commonName), -1, -1,
                                       0)
               == 1,
           "common name");

    // For a CA the issuer name is copied from its own subject, so the subject entries must be
    // complete by this point.
    auto* issuerCert = issuer != nullptr ? issuer : cert.get();
    check (X509_set_issuer_name (cert.get(), X509_get_subject_name (issuerCert)) == 1, "issuer");

    if (issuer == nullptr)
    {
        addExtension (cert.get(), issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        addExtension (cert.get(), issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
        // The identifier is a hash of the certificate's public key, which must therefore be set
        // before.
        addExtension (cert.get(), issuerCert, NID_subject_key_identifier, "hash");
    }
    else
    {
        addExtension (cert.get(), issuerCert, NID_basic_constraints, "critical,CA:FALSE");
        addExtension (cert.get(), issuerCert, NID_key_usage,
                      "critical,digitalSignature,keyEncipherment");
        addExtension (cert.get(), issuerCert, NID_ext_key_usage, "serverAuth");
        // Clients compare the host they connect to with these entries, so both the IP address and
        // localhost must be listed.
        addExtension (cert.get(), issuerCert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }

    // Signing comes last because the signature covers all fields set above; X509_sign returns the
    // signature's size, or 0 on failure.
    check (X509_sign (cert.get(), issuerKey, EVP_sha256()) > 0, "signing");
    return cert;
}

std::string readBio (BIO* bio)
{
    char* data = nullptr;
    // The pointer refers to memory the BIO owns, so the text is copied out before the caller frees
    // the BIO.
    const auto length = BIO_get_mem_data (bio, &data);
    return std::string (data, static_cast<size_t> (length));
}

std::string certificatePem (X509* cert)
{
    BioPtr bio (BIO_new (BIO_s_mem()), &BIO_free);
    check (bio != nullptr && PEM_write_bio_X509 (bio.get(), cert) == 1, "certificate PEM");
    return readBio (bio.get());
}

std::string keyPem (EVP_PKEY* key)
{
    BioPtr bio (BIO_new (BIO_s_mem()), &BIO_free);
    // No cipher or passphrase is given, so the key is written unencrypted and can be loaded
    // without a password prompt.
    check (bio != nullptr
               && PEM_write_bio_PrivateKey (bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                      == 1,
           "key PEM");
    return readBio (bio.get());
}
} // namespace

TestCertificates::TestCertificates()
{
    const auto caKey = makeKey();
    const auto caCert = makeCertificate (caKey.get(), "Kestrova throw-away test CA", randomSerial(),
                                         nullptr, caKey.get());
    const auto serverKey = makeKey();
    const auto serverCert =
        makeCertificate (serverKey.get(), "127.0.0.1", randomSerial(), caCert.get(), caKey.get());

    caCertificatePem = certificatePem (caCert.get());
    serverCertificatePem = certificatePem (serverCert.get());
    serverKeyPem = keyPem (serverKey.get());
}

void TestCertificates::writeCaFile (const std::string& path) const
{
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file << caCertificatePem;
    // A file that could not be opened leaves the stream in a failed state, which this one test
    // after writing reports.
    if (! file.good())
        throw std::runtime_error ("cannot write the test CA file " + path);
}
} // namespace kestrova::standin
