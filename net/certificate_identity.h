#pragma once
// Whether a server's certificate names the server the client connected to.
// A chain the system trusts proves only that some authority vouched for the
// names in the certificate; without this check any bought certificate for
// any domain would pass for any room server.

#include <string>
#include <string_view>

namespace net {

// Any thread. `der`: the certificate as DER (tls_peer_info::certificate_der).
// True when its subject alternative names hold `ip` (dotted IPv4), or, when
// `host_name` is not empty, name that host. The library's own checks are used:
// no partial wildcards, and the subject's common name is never taken for a
// host name. False for anything that does not parse.
bool certificate_names_peer(std::string_view der, const std::string& ip, const std::string& host_name);

}  // namespace net
