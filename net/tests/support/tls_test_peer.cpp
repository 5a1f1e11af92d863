/*
 * Builds TLS test fixtures with OpenSSL and POSIX calls: a temporary folder, certificates written
 * as PEM files, an openssl s_server child process, and a one-connection TCP proxy.
 * make_issued_certificate reads the authority's certificate and key back from the files
 * make_test_authority wrote, so an authority is passed around only as paths. openssl_server talks
 * to its child through two pipes, and wait_listening is meant to be called before a client
 * connects. tcp_proxy relays on a background thread that polls both sockets and a wake pipe;
 * inject_to_client and the destructor write to that pipe to interrupt the poll.
 */
#include "support/tls_test_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace net::testing {

temp_folder::temp_folder() {
  // mkdtemp replaces the trailing XXXXXX in place, so the string's own buffer becomes the created
  // path.
  std::string pattern = (std::filesystem::temp_directory_path() / "holvane-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

temp_folder::~temp_folder() {
  // The error_code overload of remove_all does not throw, so the destructor stays quiet if the
  // folder is already gone.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

certificate_files make_self_signed_certificate(const std::string& folder, const std::string& name,
                                               certificate_age age) {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  X509* cert = X509_new();
  if (!key || !cert) throw std::runtime_error("certificate allocation failed");
  // X.509 versions are counted from zero, so 2 means version 3.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Seconds per day. A current certificate is valid from one day ago to 30 days ahead; an expired
  // one ran from 30 days ago until one day ago.
  const long day = 24 * 60 * 60;
  if (age == certificate_age::current) {
    X509_gmtime_adj(X509_getm_notBefore(cert), -day);
    X509_gmtime_adj(X509_getm_notAfter(cert), 30 * day);
  } else {
    X509_gmtime_adj(X509_getm_notBefore(cert), -30 * day);
    X509_gmtime_adj(X509_getm_notAfter(cert), -day);
  }
  X509_set_pubkey(cert, key);
  X509_NAME* subject = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("holvane-test"),
                             -1, -1, 0);
  // Issuer equals subject and the certificate is signed with its own key, which makes it
  // self-signed.
  X509_set_issuer_name(cert, subject);
  if (X509_sign(cert, key, EVP_sha256()) == 0) throw std::runtime_error("X509_sign failed");

  // For example, folder "/tmp/f" and name "srv" give "/tmp/f/srv.crt" and "/tmp/f/srv.key".
  certificate_files files{folder + "/" + name + ".crt", folder + "/" + name + ".key"};
  FILE* f = std::fopen(files.cert_path.c_str(), "wb");
  PEM_write_X509(f, cert);
  std::fclose(f);
  f = std::fopen(files.key_path.c_str(), "wb");
  PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
  X509_free(cert);
  EVP_PKEY_free(key);
  return files;
}

namespace {

void write_pem_pair(X509* cert, EVP_PKEY* key, const std::string& cert_path, const std::string& key_path) {
  FILE* f = std::fopen(cert_path.c_str(), "wb");
  if (!f || PEM_write_X509(f, cert) != 1) throw std::runtime_error("cannot write " + cert_path);
  std::fclose(f);
  f = std::fopen(key_path.c_str(), "wb");
  if (!f || PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    throw std::runtime_error("cannot write " + key_path);
  }
  std::fclose(f);
}

// The context has no config database. Setting issuer and subject lets values such as "hash" for
// the subject key identifier be computed from the certificates. X509_add_ext stores a copy, so the
// extension built here is freed afterwards.
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext || X509_add_ext(cert, ext, -1) != 1) throw std::runtime_error("extension " + value);
  X509_EXTENSION_free(ext);
}

// Returns an unsigned v3 certificate valid from one day ago to 30 days ahead, with only a CN in
// its subject. The caller sets the issuer and extensions, signs it, and owns it.
X509* new_certificate(EVP_PKEY* key, const char* common_name, long serial) {
  X509* cert = X509_new();
  if (!cert) throw std::runtime_error("certificate allocation failed");
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  const long day = 24 * 60 * 60;
  X509_gmtime_adj(X509_getm_notBefore(cert), -day);
  X509_gmtime_adj(X509_getm_notAfter(cert), 30 * day);
  X509_set_pubkey(cert, key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  return cert;
}

// Calls Free on p when the scope ends, including when an exception leaves it, so objects allocated
// by the functions below are released on every throw.
template <typename T, void (*Free)(T*)>
struct freeing {
  T* p;
  ~freeing() { Free(p); }
};

}  // namespace

certificate_authority make_test_authority(const std::string& folder, const std::string& name) {
  freeing<EVP_PKEY, EVP_PKEY_free> key{EVP_EC_gen("P-256")};
  if (!key.p) throw std::runtime_error("key generation failed");
  freeing<X509, X509_free> cert{new_certificate(key.p, "holvane test authority", 1)};
  X509_set_issuer_name(cert.p, X509_get_subject_name(cert.p));
  // Critical CA:TRUE and keyCertSign mark this certificate as one that may issue others; the
  // certificate is passed as its own issuer because it is self-issued.
  add_extension(cert.p, cert.p, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(cert.p, cert.p, NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(cert.p, cert.p, NID_subject_key_identifier, "hash");
  if (X509_sign(cert.p, key.p, EVP_sha256()) == 0) throw std::runtime_error("X509_sign failed");
  certificate_authority out{folder + "/" + name + ".crt", folder + "/" + name + ".key"};
  write_pem_pair(cert.p, key.p, out.cert_path, out.key_path);
  return out;
}

certificate_files make_issued_certificate(const std::string& folder, const std::string& name,
                                          const certificate_authority& authority,
                                          const std::vector<std::string>& alt_names) {
  FILE* f = std::fopen(authority.cert_path.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot read " + authority.cert_path);
  freeing<X509, X509_free> issuer{PEM_read_X509(f, nullptr, nullptr, nullptr)};
  std::fclose(f);
  f = std::fopen(authority.key_path.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot read " + authority.key_path);
  freeing<EVP_PKEY, EVP_PKEY_free> issuer_key{PEM_read_PrivateKey(f, nullptr, nullptr, nullptr)};
  std::fclose(f);
  if (!issuer.p || !issuer_key.p) throw std::runtime_error("bad authority files");

  // Shared across calls and atomic, so each issued certificate gets a different serial (100, 101,
  // …), none equal to the authority's 1.
  static std::atomic<long> serial{100};
  freeing<EVP_PKEY, EVP_PKEY_free> key{EVP_EC_gen("P-256")};
  if (!key.p) throw std::runtime_error("key generation failed");
  freeing<X509, X509_free> cert{new_certificate(key.p, "holvane-test", serial.fetch_add(1))};
  // The issuer name comes from the authority's subject and the signature from the authority's key,
  // while the new leaf key is the one written to disk.
  X509_set_issuer_name(cert.p, X509_get_subject_name(issuer.p));
  add_extension(cert.p, issuer.p, NID_basic_constraints, "critical,CA:FALSE");
  add_extension(cert.p, issuer.p, NID_ext_key_usage, "serverAuth");
  std::string names;
  for (const std::string& n : alt_names) names += (names.empty() ? "" : ",") + n;
  if (!names.empty()) add_extension(cert.p, issuer.p, NID_subject_alt_name, names);
  if (X509_sign(cert.p, issuer_key.p, EVP_sha256()) == 0) throw std::runtime_error("X509_sign failed");
  certificate_files out{folder + "/" + name + ".crt", folder + "/" + name + ".key"};
  write_pem_pair(cert.p, key.p, out.cert_path, out.key_path);
  return out;
}

// Binding to port 0 lets the kernel choose a port, and getsockname reads it back. The socket is
// closed before returning, so another socket can take the port before the caller binds it.
std::uint16_t pick_free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    throw std::runtime_error("no free port");
  }
  close(fd);
  return ntohs(addr.sin_port);
}

openssl_server::openssl_server(std::vector<std::string> extra_args) : port_(pick_free_port()) {
  int in_pipe[2], out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> args = {"openssl", "s_server", "-quiet", "-accept", "127.0.0.1:" + std::to_string(port_)};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // In the child, stdin comes from the first pipe, stdout goes to the second, and stderr goes to
  // /dev/null. execvp returns only on failure, and _exit(127) then ends the child without running
  // the parent's destructors or atexit handlers.
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    close(in_pipe[1]);
    close(out_pipe[0]);
    execvp("openssl", argv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  stdin_fd_ = in_pipe[1];
  stdout_fd_ = out_pipe[0];
  // Non-blocking, so output() can drain whatever is there and return instead of waiting for more.
  fcntl(stdout_fd_, F_SETFL, O_NONBLOCK);
}

openssl_server::~openssl_server() {
  if (pid_ > 0) {
    // waitpid after SIGTERM reaps the child, so no exited process is left behind.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (stdin_fd_ >= 0) close(stdin_fd_);
  if (stdout_fd_ >= 0) close(stdout_fd_);
}

bool openssl_server::wait_listening(std::chrono::milliseconds limit) {
  // Reads the kernel's socket table rather than connecting, which would use
  // up the server's accept.
  char port_hex[8];
  // Four uppercase hex digits; port 8443 becomes "20FB".
  std::snprintf(port_hex, sizeof(port_hex), "%04X", port_);
  const std::string needle = std::string("0100007F:") + port_hex;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Re-reads the whole table every 20 ms until the deadline. Only the first four
  // whitespace-separated fields of each line are compared, so the header line never matches.
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      if (local == needle && state == "0A") return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

const std::string& openssl_server::output() {
  char buffer[65536];
  for (;;) {
    // Reads until read returns 0 at end of stream or -1, which on this non-blocking descriptor
    // includes "nothing more yet".
    const ssize_t n = read(stdout_fd_, buffer, sizeof(buffer));
    if (n <= 0) break;
    output_.append(buffer, static_cast<std::size_t>(n));
  }
  return output_;
}

bool openssl_server::wait_output(std::size_t size, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Drains first, then waits up to 50 ms for more. The deadline is checked only between polls, so
  // a call can run up to one poll past it.
  while (output().size() < size) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pollfd p{stdout_fd_, POLLIN, 0};
    poll(&p, 1, 50);
  }
  return true;
}

void openssl_server::send_to_client(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may be partial, so the loop resumes at the first byte not yet written; a zero or
    // negative result throws.
    const ssize_t n = write(stdin_fd_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("write to s_server failed");
    done += static_cast<std::size_t>(n);
  }
}

tcp_proxy::tcp_proxy(std::uint16_t target_port) : target_port_(target_port) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  // Backlog 1 and port 0: the kernel picks the port, and getsockname reads it into port_. The
  // thread starts last, after every member it uses is set.
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(listen_fd_, 1) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || pipe(wake_) != 0) {
    throw std::runtime_error("proxy set-up failed");
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { run(); });
}

tcp_proxy::~tcp_proxy() {
  // The wake byte makes the poll in run return without waiting out its one-second timeout, and the
  // thread is joined before the descriptors it polls are closed.
  stop_ = true;
  [[maybe_unused]] const ssize_t woken = write(wake_[1], "x", 1);
  thread_.join();
  close(listen_fd_);
  close(wake_[0]);
  close(wake_[1]);
}

void tcp_proxy::corrupt_next_to_client() { corrupt_ = true; }

void tcp_proxy::inject_to_client(const std::string& bytes) {
  {
    std::lock_guard lock(inject_mutex_);
    // Bytes queued before the connection is relayed stay pending with their wake byte unread, and
    // they go out on the first relay pass.
    inject_ += bytes;
  }
  [[maybe_unused]] const ssize_t woken = write(wake_[1], "i", 1);
}

bool tcp_proxy::client_finished() const { return client_finished_; }

void tcp_proxy::run() {
  pollfd accept_wait[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  // Waits in one-second polls until the listener is readable or stop_ is set. Only this one
  // connection is ever accepted.
  while (!stop_ && poll(accept_wait, 2, 1000) >= 0 && !(accept_wait[0].revents & POLLIN)) {
  }
  if (stop_) return;
  const int client = accept(listen_fd_, nullptr, nullptr);
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(target_port_);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // If the accept or the connect to the target fails, both sockets are closed and the thread ends.
  if (client < 0 || connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    if (client >= 0) close(client);
    close(server);
    return;
  }
  bool client_open = true, server_open = true;
  char buffer[65536];
  while (!stop_ && (client_open || server_open)) {
    // A direction that has ended is polled with no requested events.
    pollfd fds[3] = {{client, static_cast<short>(client_open ? POLLIN : 0), 0},
                     {server, static_cast<short>(server_open ? POLLIN : 0), 0},
                     {wake_[0], POLLIN, 0}};
    if (poll(fds, 3, 1000) < 0) break;
    // Drains up to 64 wake bytes and swaps the pending bytes out under the lock, so the send
    // happens without holding the mutex. Injected bytes go out before any server chunk read in the
    // same pass.
    if (fds[2].revents & POLLIN) {
      char drain[64];
      [[maybe_unused]] const ssize_t drained = read(wake_[0], drain, sizeof(drain));
      std::string pending;
      {
        std::lock_guard lock(inject_mutex_);
        pending.swap(inject_);
      }
      if (!pending.empty()) ::send(client, pending.data(), pending.size(), MSG_NOSIGNAL);
    }
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      const ssize_t n = recv(client, buffer, sizeof(buffer), 0);
      // On end or error from the client, only the write side toward the server is shut, so the
      // server sees end of stream while its data can still flow to the client.
      if (n <= 0) {
        client_open = false;
        client_finished_ = true;
        shutdown(server, SHUT_WR);
      } else {
        ::send(server, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
      }
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      const ssize_t n = recv(server, buffer, sizeof(buffer), 0);
      if (n <= 0) {
        server_open = false;
        shutdown(client, SHUT_WR);
      } else {
        // exchange(false) makes the corruption one-shot. XOR with 0x40 flips a single bit in the
        // last byte of whatever recv returned, which is not necessarily a whole TLS record.
        if (corrupt_.exchange(false)) buffer[n - 1] = static_cast<char>(buffer[n - 1] ^ 0x40);
        ::send(client, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
      }
    }
  }
  close(client);
  close(server);
}

}  // namespace net::testing
