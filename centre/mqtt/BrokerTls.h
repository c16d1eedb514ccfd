#pragma once
// TLS towards the broker: the certificate authorities of one PEM file are
// the only ones trusted, and the broker's certificate must be made out to
// the host name (or address) the session connects to. The context is handed
// to libmosquitto as it is, so the check of the certificate is ours and can
// say why it failed: a certificate from another authority and one made out
// to another host are different mistakes with different cures.

#include <mutex>
#include <string>

struct ssl_ctx_st;
struct x509_store_ctx_st;

namespace agent {

class BrokerTls {
public:
    // Throws MqttSetupError when the CA file cannot be read or holds no
    // certificate.
    BrokerTls(const std::string& caFile, const std::string& host);
    ~BrokerTls();
    BrokerTls(const BrokerTls&) = delete;
    BrokerTls& operator=(const BrokerTls&) = delete;

    // The OpenSSL context (SSL_CTX) for libmosquitto, which takes its own
    // reference.
    ssl_ctx_st* Context() const { return m_context; }

    // Before each connection attempt: the last attempt's findings are old.
    void Forget();
    // Why the last handshake failed, for a log line: the certificate check
    // when it refused the broker, otherwise `handshakeError` (OpenSSL's own
    // words, may be empty).
    std::string FailureText(const std::string& handshakeError) const;

private:
    static int Verify(int preverified, x509_store_ctx_st* store);

    ssl_ctx_st* m_context = nullptr;
    std::string m_caFile;
    std::string m_host;
    mutable std::mutex m_mutex;
    int m_certificateError = 0; // X509_V_ERR_..., 0: none
};

} // namespace agent
