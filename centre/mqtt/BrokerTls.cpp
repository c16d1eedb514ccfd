/*
 * Builds an OpenSSL client context that trusts one CA file and expects one peer name, and
 * remembers why a certificate was refused. The constructor puts the expected name into the
 * context, so the connections made from it inherit the check. During a handshake OpenSSL calls
 * Verify, which stores the first error; FailureText later turns that error into words, and Forget
 * clears it between attempts. The stored error is guarded by a mutex.
 */
#include "BrokerTls.h"

#include "MqttSession.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace agent {
namespace {

// Tells a numeric IPv4 or IPv6 address from a name, without any lookup. The buffer has the size of
// the larger IPv6 form, so either call may write to it.
bool IsAddress(const std::string& host) {
    unsigned char address[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), address) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// Takes the newest entry of the calling thread's OpenSSL error queue and empties the queue, so a
// later failure is not explained by an old entry. Call it right after the failing call, before
// other OpenSSL work.
std::string OpenSslError() {
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (code == 0) {
        return "no certificate in PEM form";
    }
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// The certificate errors that mean "signed by nobody the CA file trusts".
bool IsUntrusted(int error) {
    switch (error) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        return true;
    default:
        return false;
    }
}

} // namespace

BrokerTls::BrokerTls(const std::string& caFile, const std::string& host)
    : m_caFile(caFile), m_host(host) {
    // Read first for a message that names the file and the reason; OpenSSL
    // would only say that loading failed.
    if (std::FILE* file = std::fopen(caFile.c_str(), "r")) {
        std::fclose(file);
    } else {
        throw MqttSetupError("cannot read the CA file " + caFile + ": " + std::strerror(errno));
    }
    m_context = SSL_CTX_new(TLS_client_method());
    if (m_context == nullptr) {
        throw MqttSetupError("cannot set up TLS: " + OpenSslError());
    }
    SSL_CTX_set_min_proto_version(m_context, TLS1_2_VERSION);
    SSL_CTX_set_options(m_context, SSL_OP_NO_COMPRESSION);
    if (SSL_CTX_load_verify_locations(m_context, caFile.c_str(), nullptr) != 1) {
        // The reason is taken before the context is freed. Freeing has to happen here, as the
        // destructor does not run for an object whose constructor throws.
        const std::string why = OpenSslError();
        SSL_CTX_free(m_context);
        throw MqttSetupError("the CA file " + caFile + " holds no usable certificate (" + why +
                             ")");
    }
    X509_VERIFY_PARAM* check = SSL_CTX_get0_param(m_context);
    // A certificate lists addresses and DNS names as different kinds of entry, so each needs its
    // own check. For names, a wildcard must be the whole label: "*" can match, "b*" cannot.
    if (IsAddress(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(check, host.c_str());
    } else {
        X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(check, host.c_str(), host.size());
    }
    // Verify is a static callback and finds its object through this pointer, so the BrokerTls must
    // outlive every connection made from the context.
    SSL_CTX_set_app_data(m_context, this);
    SSL_CTX_set_verify(m_context, SSL_VERIFY_PEER, &BrokerTls::Verify);
}

BrokerTls::~BrokerTls() {
    SSL_CTX_free(m_context);
}

int BrokerTls::Verify(int preverified, x509_store_ctx_st* store) {
    if (preverified == 1) {
        return 1;
    }
    auto* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* self = static_cast<BrokerTls*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    std::lock_guard lock(self->m_mutex);
    // Keeps the first error until Forget, so that a later one cannot hide the original cause.
    if (self->m_certificateError == 0) {
        self->m_certificateError = X509_STORE_CTX_get_error(store);
    }
    // Returning 0 ends the handshake; returning 1 here would accept the certificate in spite of
    // the error.
    return 0;
}

void BrokerTls::Forget() {
    std::lock_guard lock(m_mutex);
    m_certificateError = 0;
}

// A stored certificate error wins over `handshakeError`, which is used only when the certificate
// check found nothing to refuse.
std::string BrokerTls::FailureText(const std::string& handshakeError) const {
    std::lock_guard lock(m_mutex);
    const int error = m_certificateError;
    if (error == X509_V_ERR_HOSTNAME_MISMATCH || error == X509_V_ERR_IP_ADDRESS_MISMATCH) {
        return "the broker's certificate is not made out to " + m_host +
               " (connect with the name the certificate gives)";
    }
    if (IsUntrusted(error)) {
        return "the broker's certificate is not signed by a certificate authority in " + m_caFile +
               " (" + X509_verify_cert_error_string(error) + ")";
    }
    if (error != 0) {
        return std::string("the broker's certificate was refused: ") +
               X509_verify_cert_error_string(error);
    }
    return "the TLS handshake with the broker failed" +
           (handshakeError.empty() ? std::string() : " (" + handshakeError + ")");
}

} // namespace agent
