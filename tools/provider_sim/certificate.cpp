/*
 * Makes and loads the room servers' TLS identity with OpenSSL. ensure_certificate picks the two
 * file names in a folder and, when either file is missing or renewal is asked for,
 * make_certificate generates a self-signed RSA key and certificate and writes both as PEM through
 * write_pem. make_server_context then loads that pair into a TLS server context, optionally held
 * to TLS 1.0, and certificate_fingerprint reads the certificate back to print its SHA-256 digest.
 * Failures come back as false, null or empty, with a message built from the library's error queue
 * by openssl_error.
 */
#include "tools/provider_sim/certificate.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

namespace provider_sim {
namespace {

constexpr const char* common_name = "holvane-provider-sim";
// About ten years; together with the one-day backdating below, a certificate made once stays valid
// for the whole life of a test setup.
constexpr long validity_days = 3650;

// Takes the earliest queued OpenSSL error and then clears the rest of the queue, so a later step
// never reports an error left over from this one. With an empty queue only `step` is returned.
std::string openssl_error(const std::string& step) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return step;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return step + ": " + text;
}

// Writes through a temporary file and a rename, so a crash never leaves half
// a key behind.
bool write_pem(const std::string& path, mode_t mode, const std::function<int(FILE*)>& write, std::string& error) {
  // The temporary file sits next to the target, so the final rename stays within one folder and
  // replaces the target in one step.
  const std::string temporary = path + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    error = "cannot write " + temporary + ": " + std::strerror(errno);
    return false;
  }
  ::fchmod(fd, mode);  // the umask may have taken bits away; never adds any for the key
  FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    ::close(fd);
    error = "cannot write " + temporary;
    return false;
  }
  // The PEM writers return 1 on success; any other value counts as a failed write.
  const bool written = write(f) == 1;
  // fsync before the rename, so the data reaches the disk before the final name points at it.
  const bool flushed = std::fflush(f) == 0 && ::fsync(fd) == 0;
  std::fclose(f);
  // On any failure the temporary file is removed and an existing file at `path` is left as it was.
  if (!written || !flushed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path;
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

bool make_certificate(const certificate_files& files, std::string& error) {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  X509* cert = X509_new();
  bool ok = key && cert;
  if (ok) {
    // Version numbers are zero-based, so 2 makes an X.509 v3 certificate.
    X509_set_version(cert, 2);
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the random 64-bit serial positive when it is read as an ASN.1
    // integer.
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    ok = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
  }
  if (ok) {
    const long day = 24 * 60 * 60;
    // Backdated by one day, so a client whose clock runs slightly behind still accepts a
    // certificate made moments ago.
    X509_gmtime_adj(X509_getm_notBefore(cert), -day);
    X509_gmtime_adj(X509_getm_notAfter(cert), validity_days * day);
    X509_set_pubkey(cert, key);
    X509_NAME* subject = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1,
                               -1, 0);
    // Issuer equals subject and the key signs its own certificate: the certificate is self-signed.
    X509_set_issuer_name(cert, subject);
    ok = X509_sign(cert, key, EVP_sha256()) != 0;
  }
  if (!ok) {
    error = openssl_error("cannot make the certificate");
  } else {
    // The key is written before the certificate, and the && skips the certificate when the key
    // could not be written.
    ok = write_pem(
             files.key_path, 0600,
             [&](FILE* f) { return PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr); }, error) &&
         write_pem(files.cert_path, 0644, [&](FILE* f) { return PEM_write_X509(f, cert); }, error);
  }
  // Reached on every path, success or not, so the key and the certificate object are always freed.
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

}  // namespace

std::string default_data_dir() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  // Only absolute paths are used; an empty or relative value falls through to the next choice, and
  // with neither the result is empty.
  if (data_home && *data_home == '/') return std::string(data_home) + "/holvane-sim";
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return std::string(home) + "/.local/share/holvane-sim";
  return {};
}

bool ensure_certificate(const std::string& folder, bool renew, certificate_files& out, std::string& error) {
  if (folder.empty()) {
    error = "no data folder (set XDG_DATA_HOME or HOME, or give --data-dir)";
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = "cannot make " + folder + ": " + ec.message();
    return false;
  }
  out.cert_path = folder + "/room-server.crt";
  out.key_path = folder + "/room-server.key";
  out.created = false;
  // Both files must exist. With only one of them, or when exists() reports an error, a new pair is
  // made and overwrites whatever is there.
  const bool present = std::filesystem::exists(out.cert_path, ec) && std::filesystem::exists(out.key_path, ec);
  if (present && !renew) return true;
  if (!make_certificate(out, error)) return false;
  out.created = true;
  return true;
}

std::shared_ptr<SSL_CTX> make_server_context(const certificate_files& files, bool tls1_only, std::string& error) {
  // The deleter frees the context when its last holder lets go, so several room servers can share
  // one context.
  std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
  if (!context) {
    error = openssl_error("cannot make a TLS context");
    return nullptr;
  }
  SSL_CTX* ctx = context.get();
  if (SSL_CTX_use_certificate_file(ctx, files.cert_path.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, files.key_path.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(ctx) != 1) {
    error = openssl_error("cannot load " + files.cert_path + " with its key (--new-certificate makes a new pair)");
    return nullptr;
  }
  if (tls1_only) {
    // TLS 1.0's signature algorithms are below the library's default level.
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION) != 1 ||
        SSL_CTX_set_max_proto_version(ctx, TLS1_VERSION) != 1 ||
        SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0") != 1) {
      error = openssl_error("cannot limit the context to TLS 1.0");
      return nullptr;
    }
  }
  // Loading can leave harmless entries in the error queue; clearing them keeps a later
  // openssl_error from reporting them.
  ERR_clear_error();
  return context;
}

std::string certificate_fingerprint(const std::string& cert_path) {
  FILE* f = std::fopen(cert_path.c_str(), "rb");
  if (!f) return {};
  X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  if (!cert) return {};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  std::string out;
  // Each digest byte becomes two upper-case hex digits, for example 0xA3 becomes "A3"; the 32-byte
  // SHA-256 gives 64 characters. When the digest fails the result is empty.
  if (X509_digest(cert, EVP_sha256(), digest, &length) == 1) {
    static const char digits[] = "0123456789ABCDEF";
    for (unsigned int i = 0; i < length; ++i) {
      out += digits[digest[i] >> 4];
      out += digits[digest[i] & 15];
    }
  }
  X509_free(cert);
  return out;
}

}  // namespace provider_sim
