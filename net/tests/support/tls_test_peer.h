#pragma once
// Real TLS peers for tests: certificates made on the spot, and an
// `openssl s_server` child process on a loopback port.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <cstdint>
#include <string>
#include <vector>

namespace net::testing {

// A fresh temporary folder, removed with the object.
class temp_folder {
 public:
  temp_folder();
  ~temp_folder();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

enum class certificate_age { current, expired };

struct certificate_files {
  std::string cert_path;
  std::string key_path;
};

// A self-signed RSA certificate for CN=holvane-test written as PEM files.
certificate_files make_self_signed_certificate(const std::string& folder, const std::string& name,
                                               certificate_age age);

// A certificate authority of the test's own (EC P-256), for a trust store the
// test points the library at (SSL_CERT_FILE).
struct certificate_authority {
  std::string cert_path;
  std::string key_path;
};
certificate_authority make_test_authority(const std::string& folder, const std::string& name);

// A server certificate signed by `authority`, CN=holvane-test, with the given
// subject alternative names ("DNS:room.example", "IP:127.0.0.1").
certificate_files make_issued_certificate(const std::string& folder, const std::string& name,
                                          const certificate_authority& authority,
                                          const std::vector<std::string>& alt_names);

// A loopback port that was free a moment ago.
std::uint16_t pick_free_port();

// `openssl s_server -quiet` on 127.0.0.1. What the client sends arrives on
// the child's standard output; what is written to its standard input goes to
// the client. Stopped by process id when the object goes.
class openssl_server {
 public:
  explicit openssl_server(std::vector<std::string> extra_args);
  ~openssl_server();
  openssl_server(const openssl_server&) = delete;
  openssl_server& operator=(const openssl_server&) = delete;

  // False when the server did not listen within the time.
  bool wait_listening(std::chrono::milliseconds limit = std::chrono::seconds(10));
  std::uint16_t port() const { return port_; }

  // Everything the server printed so far (data from the client).
  const std::string& output();
  // Waits until output() holds at least `size` bytes or the time is up.
  bool wait_output(std::size_t size, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Sends bytes to the connected client.
  void send_to_client(const std::string& bytes);

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  std::uint16_t port_ = 0;
  std::string output_;
};

// Forwards one TCP connection from a loopback port to `target_port`, so a
// test can damage or add bytes on their way to the client.
class tcp_proxy {
 public:
  explicit tcp_proxy(std::uint16_t target_port);
  ~tcp_proxy();
  tcp_proxy(const tcp_proxy&) = delete;
  tcp_proxy& operator=(const tcp_proxy&) = delete;

  std::uint16_t port() const { return port_; }
  // The next chunk from the server has its last byte flipped.
  void corrupt_next_to_client();
  // Bytes sent to the client as if the server had sent them.
  void inject_to_client(const std::string& bytes);
  // Whether the client's side has closed its sending direction.
  bool client_finished() const;

 private:
  void run();

  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::uint16_t target_port_;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  std::atomic<bool> corrupt_{false};
  std::atomic<bool> client_finished_{false};
  std::mutex inject_mutex_;
  std::string inject_;
  std::thread thread_;
};

}  // namespace net::testing
