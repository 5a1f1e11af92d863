/*
 * Runs one TLS session entirely in memory. create joins an SSL object to an SSL filter BIO for
 * plaintext and to a BIO pair whose network end carries ciphertext. encrypt_and_queue writes
 * plaintext through the filter and drains whatever the library produced to the caller's sink.
 * receive pushes socket bytes into the network end, reads decrypted text back and drains handshake
 * answers the same way. Plaintext written while the handshake runs is parked in
 * pending_plaintext_, and receive sends it once the handshake is seen; each round of library work
 * holds mutex_.
 */
#include "net/tls_session.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <vector>

#include "net/secret_text.h"

namespace net {

std::unique_ptr<tls_session> tls_session::create(SSL_CTX* context, tls_role role) {
  if (!context) return nullptr;
  std::unique_ptr<tls_session> s(new tls_session);
  s->role_ = role;
  s->ssl_ = SSL_new(context);
  if (!s->ssl_) return nullptr;
  s->ssl_bio_ = BIO_new(BIO_f_ssl());
  if (!s->ssl_bio_) return nullptr;
  BIO* internal = nullptr;
  // Each half buffers bio_pair_size bytes, which bounds how much ciphertext can wait on either
  // side; receive offers only the pair's write guarantee for this reason.
  if (BIO_new_bio_pair(&internal, bio_pair_size, &s->network_bio_, bio_pair_size) != 1) return nullptr;
  if (role == tls_role::client) {
    SSL_set_connect_state(s->ssl_);
  } else {
    SSL_set_accept_state(s->ssl_);
  }
  SSL_set_bio(s->ssl_, internal, internal);  // the session now owns the internal side
  // BIO_NOCLOSE keeps the filter from freeing ssl_, which the destructor frees on its own.
  BIO_set_ssl(s->ssl_bio_, s->ssl_, BIO_NOCLOSE);
  return s;
}

tls_session::~tls_session() {
  // The filter holds a reference on the internal side as its next BIO.
  if (ssl_bio_) BIO_free_all(ssl_bio_);
  if (ssl_) SSL_free(ssl_);
  if (network_bio_) BIO_free(network_bio_);
}

bool tls_session::read_failed() const {
  std::lock_guard lock(mutex_);
  return read_failed_;
}

bool tls_session::write_failed() const {
  std::lock_guard lock(mutex_);
  return write_failed_;
}

bool tls_session::handshake_complete() const {
  std::lock_guard lock(mutex_);
  return handshake_seen_;
}

tls_peer_info tls_session::peer_info() const {
  std::lock_guard lock(mutex_);
  return peer_;
}

// Moves every pending byte of the network end to `out` in pieces of at most `chunk`; a read
// shorter than what was pending is a failure, and pieces already handed over stay handed over.
bool tls_session::drain_network_locked(std::size_t chunk, const ciphertext_sink& out) {
  std::vector<char> buffer;
  while (BIO_ctrl_pending(network_bio_) > 0) {
    const std::size_t want = std::min<std::size_t>(BIO_ctrl_pending(network_bio_), chunk);
    buffer.resize(want);
    const int got = BIO_read(network_bio_, buffer.data(), static_cast<int>(want));
    if (got <= 0 || static_cast<std::size_t>(got) != want) return false;
    out(std::string_view(buffer.data(), want));
  }
  return true;
}

// Setting write_failed_ first makes every later encrypt_and_queue return at once. The loop stops
// after a round without output or on a shutdown error, so at most four rounds run; the result is
// always true.
bool tls_session::close_locked(const ciphertext_sink& out) {
  write_failed_ = true;
  // The close alert; a second call only repeats while the library still has
  // something to say.
  for (int round = 0; round < 4; ++round) {
    const int r = SSL_shutdown(ssl_);
    const bool had_output = BIO_ctrl_pending(network_bio_) > 0;
    drain_network_locked(send_drain_chunk, out);
    if (r < 0 || !had_output) break;
  }
  // Errors from the shutdown are dropped so they stay out of this thread's error queue for later
  // calls.
  ERR_clear_error();
  return true;
}

bool tls_session::encrypt_and_queue(std::string_view data, const ciphertext_sink& out) {
  std::string joined;
  std::size_t offset = 0;
  bool empty_input = data.empty();
  {
    std::lock_guard lock(mutex_);
    if (write_failed_) return true;
    // Parked data is joined only once the handshake is over; during it, the loop below appends new
    // data to the parked data instead.
    if (!pending_plaintext_.empty() && !SSL_in_init(ssl_)) {
      // Keep order with data parked by an earlier send.
      joined = std::move(pending_plaintext_) + std::string(data);
      pending_plaintext_.clear();
      data = joined;
      empty_input = false;
    }
  }
  do {
    // The mutex is held for one round at a time, not for the whole send.
    std::lock_guard lock(mutex_);
    const std::size_t remaining = data.size() - offset;
    if (remaining == 0) {
      if (empty_input) close_locked(out);
      break;
    }
    // A 1,200,000-byte send takes three rounds: 524288, 524288, then 151424 bytes, each followed
    // by a drain of the records produced.
    const std::size_t take = std::min(remaining, max_write_chunk);
    const int written = BIO_write(ssl_bio_, data.data() + offset, static_cast<int>(take));
    bool progressed = written > 0;
    if (written > 0) {
      offset += static_cast<std::size_t>(written);
    } else if (BIO_should_retry(ssl_bio_)) {
      // A retry during the handshake parks everything left; receive sends it once the handshake is
      // seen.
      if (SSL_in_init(ssl_)) {
        pending_plaintext_.append(data.substr(offset));
        offset = data.size();
        progressed = true;
      }
    } else {
      // Any other write error closes the session, which also sets write_failed_.
      close_locked(out);
      break;
    }
    const bool had_output = BIO_ctrl_pending(network_bio_) > 0;
    if (!drain_network_locked(send_drain_chunk, out)) {
      write_failed_ = true;
      break;
    }
    if (BIO_flush(ssl_bio_) <= 0 && !BIO_should_retry(ssl_bio_)) {
      write_failed_ = true;
      break;
    }
    if (!progressed && !had_output) {
      // The session waits for the peer (renegotiation): park the rest until
      // incoming data moves it on, rather than spinning.
      pending_plaintext_.append(data.substr(offset));
      offset = data.size();
    }
  } while (offset < data.size());
  wipe_text(joined);  // plain text, perhaps a password
  std::lock_guard lock(mutex_);
  ERR_clear_error();
  // True means write_failed_ is set, by this call or an earlier one.
  return write_failed_;
}

void tls_session::note_handshake_locked() {
  // peer_ is filled once: later calls return at the first test, and calls during the handshake
  // leave it untouched.
  if (handshake_seen_ || SSL_in_init(ssl_) || !SSL_is_init_finished(ssl_)) return;
  handshake_seen_ = true;
  peer_.protocol = SSL_get_version(ssl_);
  peer_.verify_result = SSL_get_verify_result(ssl_);
  // get1 takes a reference of its own, released by X509_free below.
  X509* cert = SSL_get1_peer_certificate(ssl_);
  if (cert) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(cert, EVP_sha256(), digest, &length) == 1) {
      static const char digits[] = "0123456789ABCDEF";
      // Each digest byte becomes two upper-case hex digits, 0xA7 giving "A7"; SHA-256's 32 bytes
      // give 64 digits.
      for (unsigned int i = 0; i < length; ++i) {
        peer_.fingerprint_sha256 += digits[digest[i] >> 4];
        peer_.fingerprint_sha256 += digits[digest[i] & 15];
      }
    }
    unsigned char* der = nullptr;
    const int der_length = i2d_X509(cert, &der);
    if (der_length > 0) peer_.certificate_der.assign(reinterpret_cast<const char*>(der), static_cast<std::size_t>(der_length));
    OPENSSL_free(der);
    X509_free(cert);
  }
}

tls_session::receive_result tls_session::receive(const std::uint8_t* data, std::size_t length,
                                                 const ciphertext_sink& out) {
  receive_result result;
  std::size_t offset = 0;
  std::vector<char> buffer(receive_read_chunk);
  bool flush_pending = false;
  {
    std::lock_guard lock(mutex_);
    // A session that already failed reading answers an empty result with failed_now false, so only
    // the failing call reports it.
    if (read_failed_) return result;
  }
  for (;;) {
    std::lock_guard lock(mutex_);
    bool failed = false;
    if (offset < length) {
      // Only as much as the pair can hold is offered; the rest waits for later rounds, once reads
      // have made room.
      const std::size_t guarantee = BIO_ctrl_get_write_guarantee(network_bio_);
      const std::size_t offer = std::min(length - offset, guarantee);
      if (offer > 0) {
        const int taken = BIO_write(network_bio_, data + offset, static_cast<int>(offer));
        if (taken < 0 || static_cast<std::size_t>(taken) < offer) failed = true;
        if (taken > 0) offset += static_cast<std::size_t>(taken);
      }
    }
    int got = 0;
    if (!failed) {
      // At most receive_read_chunk bytes per round; plaintext accumulates across rounds.
      got = BIO_read(ssl_bio_, buffer.data(), static_cast<int>(buffer.size()));
      if (got > 0) {
        result.plaintext.append(buffer.data(), static_cast<std::size_t>(got));
      } else if (!BIO_should_retry(ssl_bio_)) {
        failed = true;
      }
    }
    if (!drain_network_locked(receive_drain_chunk, out)) failed = true;
    if (!failed && BIO_flush(ssl_bio_) <= 0 && !BIO_should_retry(ssl_bio_)) failed = true;
    note_handshake_locked();
    if (handshake_seen_ && role_ == tls_role::client && peer_.fingerprint_sha256.empty()) {
      failed = true;  // no certificate: nothing to decide trust on
    }
    if (failed) {
      read_failed_ = true;
      result.failed_now = true;
      break;
    }
    // Ends only when all input is in and the filter gave no plaintext this round, so text from
    // records taken in earlier rounds is still read out.
    if (offset >= length && got <= 0) break;
  }
  {
    std::lock_guard lock(mutex_);
    ERR_clear_error();
    flush_pending = handshake_seen_ && !pending_plaintext_.empty() && !write_failed_ && !read_failed_;
  }
  if (flush_pending) {
    std::string pending;
    {
      std::lock_guard lock(mutex_);
      // Swapped out under the lock and sent without it, because encrypt_and_queue takes the mutex
      // itself.
      pending.swap(pending_plaintext_);
    }
    encrypt_and_queue(pending, out);
    wipe_text(pending);
  }
  return result;
}

}  // namespace net
