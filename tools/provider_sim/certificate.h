#pragma once
// The room servers' TLS identity: a self-signed certificate that is made once
// in the simulator's data folder and kept, so a console that pinned it on
// first use keeps trusting the same simulator across runs.

#include <memory>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace provider_sim {

struct certificate_files {
  std::string cert_path;
  std::string key_path;
  bool created = false;  // made by this call
};

// $XDG_DATA_HOME/holvane-sim, else ~/.local/share/holvane-sim; empty when
// neither variable helps.
std::string default_data_dir();

// Loads the certificate of `folder`, or makes one (RSA 2048, SHA-256,
// CN=holvane-provider-sim, key file mode 0600) when there is none or when
// `renew` asks for a new one. False with `error` set when it cannot.
bool ensure_certificate(const std::string& folder, bool renew, certificate_files& out, std::string& error);

// A TLS server context with the certificate. `tls1_only` limits it to TLS 1.0
// at security level 0, which that version's signature algorithms need.
std::shared_ptr<SSL_CTX> make_server_context(const certificate_files& files, bool tls1_only, std::string& error);

// The SHA-256 fingerprint of the certificate file, upper-case hex; empty on failure.
std::string certificate_fingerprint(const std::string& cert_path);

}  // namespace provider_sim
