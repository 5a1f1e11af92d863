// TCP core pacing, both modes side by side in one process:
//   one hop:  send_to() on core A -> data event on core B's work thread, the
//             bytes going A's socket -> a blocking relay -> B's socket
//             (three core threads on the way: A socket, B socket, B work);
//   receive:  a plain socket writes -> data event on core A's work thread
//             (two core threads: A socket, A work);
//   idle:     passes per second of a started core with one idle connection.
// A small driver rather than Google Benchmark: the figures are percentiles of
// a latency distribution and a wake-up rate, not a throughput.
//
//   holvane_net_core_bench [samples_wake_up=2000] [samples_fixed=200] [idle_seconds=5]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "net/clock.h"
#include "net/tcp_client.h"
#include "net/traffic_record.h"

namespace {

using steady = std::chrono::steady_clock;
constexpr std::int32_t k_data_code = 3001;

class relay_connection : public net::tcp_connection_proto {
 public:
  using tcp_connection_proto::tcp_connection_proto;
  void on_data(const char* data, std::size_t length) override {
    owner()->insert_packet(std::string(data, length), cid(), k_data_code, kind());
  }
};

// A core whose work thread stamps every data event.
class bench_core : public net::tcp_client {
 public:
  explicit bench_core(net::pacing mode) : tcp_client(mode) {}
  ~bench_core() override { stop(); }

  net::cid_t open(std::uint16_t port) {
    net::cid_t cid = net::k_no_cid;
    if (!connect(htonl(INADDR_LOOPBACK), port, cid, 0, /*wait=*/true)) {
      std::fprintf(stderr, "connect failed\n");
      std::exit(1);
    }
    return cid;
  }

  // Bench thread: waits for the next data event, answers its arrival time.
  steady::time_point wait_data() {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return count_ > taken_; });
    ++taken_;
    return stamp_;
  }

 protected:
  std::unique_ptr<net::tcp_connection_proto> make_connection(const sockaddr_in& address,
                                                             std::uintptr_t) override {
    auto connection = std::make_unique<relay_connection>(traffic_, address);
    connection->set_connect_deadline(net::now_ms() + timing().connect_timeout_ms);
    return connection;
  }

  void on_event(std::string, net::cid_t, std::int32_t code) override {
    if (code != k_data_code) return;
    const auto now = steady::now();
    {
      std::lock_guard lock(mutex_);
      stamp_ = now;
      ++count_;
    }
    arrived_.notify_one();
  }

 private:
  net::traffic_record traffic_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  steady::time_point stamp_;
  std::uint64_t count_ = 0;
  std::uint64_t taken_ = 0;
};

int listen_loopback(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 8) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("listen");
    std::exit(1);
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Forwards bytes between two accepted sockets until either closes.
void relay(int a, int b, std::atomic<bool>& running) {
  char buffer[65536];
  pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  while (running.load()) {
    if (::poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      ::send(fds[1 - i].fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
    }
  }
}

struct figures {
  double median_ms = 0;
  double p99_ms = 0;
  double receive_median_ms = 0;
  double receive_p99_ms = 0;
  double work_per_s = 0;
  double socket_per_s = 0;
};

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

figures measure(net::pacing mode, int samples, int idle_seconds) {
  figures result;
  std::uint16_t port = 0;
  const int listener = listen_loopback(port);
  bench_core a(mode);
  bench_core b(mode);
  a.start();
  b.start();
  const net::cid_t cid_a = a.open(port);
  const int socket_a = ::accept(listener, nullptr, nullptr);
  b.open(port);
  const int socket_b = ::accept(listener, nullptr, nullptr);
  std::atomic<bool> running{true};
  std::thread relay_thread(relay, socket_a, socket_b, std::ref(running));

  // One hop, with random gaps so that the fixed mode's sleep phases are sampled.
  std::mt19937 random(42);
  std::uniform_int_distribution<int> gap_us(0, 5000);
  std::vector<double> hops;
  hops.reserve(static_cast<std::size_t>(samples));
  for (int i = 0; i < samples; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(gap_us(random)));
    const auto sent = steady::now();
    a.send_to(cid_a, "ping1234");
    const auto arrived = b.wait_data();
    hops.push_back(std::chrono::duration<double, std::milli>(arrived - sent).count());
  }
  result.median_ms = percentile(hops, 0.5);
  result.p99_ms = percentile(hops, 0.99);

  // Receive: written straight into A's connection (the relay only reads what A sends).
  std::vector<double> receives;
  receives.reserve(static_cast<std::size_t>(samples));
  for (int i = 0; i < samples; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(gap_us(random)));
    const auto sent = steady::now();
    ::send(socket_a, "pong1234", 8, MSG_NOSIGNAL);
    const auto arrived = a.wait_data();
    receives.push_back(std::chrono::duration<double, std::milli>(arrived - sent).count());
  }
  result.receive_median_ms = percentile(receives, 0.5);
  result.receive_p99_ms = percentile(receives, 0.99);

  // Idle: core A keeps its one connection and nothing happens on it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::uint64_t work0 = a.pass_count(0);
  const std::uint64_t socket0 = a.pass_count(1);
  std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
  result.work_per_s = static_cast<double>(a.pass_count(0) - work0) / idle_seconds;
  result.socket_per_s = static_cast<double>(a.pass_count(1) - socket0) / idle_seconds;

  running = false;
  a.stop();
  b.stop();
  relay_thread.join();
  ::close(socket_a);
  ::close(socket_b);
  ::close(listener);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const int samples_wake = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int samples_fixed = argc > 2 ? std::atoi(argv[2]) : 200;
  const int idle_seconds = argc > 3 ? std::atoi(argv[3]) : 5;

  const struct {
    const char* name;
    net::pacing mode;
    int samples;
  } runs[] = {{"wake_up", net::pacing::wake_up, samples_wake},
              {"fixed", net::pacing::fixed, samples_fixed}};

  std::printf("%-8s %8s %23s %23s %28s\n", "pacing", "samples", "hop A->B median / p99",
              "receive median / p99", "idle passes/s work+socket");
  for (const auto& run : runs) {
    const figures f = measure(run.mode, run.samples, idle_seconds);
    std::printf("%-8s %8d %9.3f / %7.3f ms %9.3f / %7.3f ms %10.1f + %5.1f = %5.1f\n", run.name,
                run.samples, f.median_ms, f.p99_ms, f.receive_median_ms, f.receive_p99_ms,
                f.work_per_s, f.socket_per_s, f.work_per_s + f.socket_per_s);
    std::fflush(stdout);
  }
  return 0;
}
