// The Diffie-Hellman half of the central server protocol.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/dh.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <algorithm>
#include <memory>

#include "control/central_protocol.h"

namespace control::central {
namespace {

struct bn_free {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
struct pkey_free {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct pkey_ctx_free {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using bn_ptr = std::unique_ptr<BIGNUM, bn_free>;
using pkey_ptr = std::unique_ptr<EVP_PKEY, pkey_free>;
using pkey_ctx_ptr = std::unique_ptr<EVP_PKEY_CTX, pkey_ctx_free>;

// Expects a 4-byte big-endian length followed by exactly that many magnitude bytes. For example,
// 00 00 00 02 01 00 announces 2 bytes and gives 256. The upper bound allows a magnitude of
// max_prime_bytes plus one leading zero byte.
bn_ptr bn_from_mpi(const bytes& mpi) {
  if (mpi.size() < 4 || mpi.size() > max_prime_bytes + 5) return nullptr;
  const std::size_t announced = (static_cast<std::size_t>(mpi[0]) << 24) | (static_cast<std::size_t>(mpi[1]) << 16) |
                                (static_cast<std::size_t>(mpi[2]) << 8) | mpi[3];
  // BN_mpi2bn reads exactly the announced length; it must be what arrived.
  if (announced != mpi.size() - 4) return nullptr;
  return bn_ptr(BN_mpi2bn(mpi.data(), static_cast<int>(mpi.size()), nullptr));
}

// BN_bn2mpi with a null buffer returns the encoded size. The second call fills a buffer of exactly
// that size.
bytes mpi_from_bn(const BIGNUM* bn) {
  const int size = BN_bn2mpi(bn, nullptr);
  bytes out(static_cast<std::size_t>(size));
  BN_bn2mpi(bn, out.data());
  return out;
}

// A DH key object from p, g and optionally a public value.
pkey_ptr dh_key(const BIGNUM* p, const BIGNUM* g, const BIGNUM* pub) {
  // With `pub` the result is a public key the peer can be derived against. Without it, only the
  // domain parameters p and g are set, for key generation.
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> builder(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
  if (!builder || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_FFC_P, p) ||
      !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_FFC_G, g) ||
      (pub && !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, pub))) {
    return nullptr;
  }
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(builder.get()),
                                                                  OSSL_PARAM_free);
  pkey_ctx_ptr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr));
  EVP_PKEY* key = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &key, pub ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEY_PARAMETERS, params.get()) != 1) {
    return nullptr;
  }
  return pkey_ptr(key);
}

// Builds the domain from p and g first, because the keygen context is made from that key object.
// Returns null if any step fails.
pkey_ptr generate_key_pair(const BIGNUM* p, const BIGNUM* g) {
  pkey_ptr domain = dh_key(p, g, nullptr);
  if (!domain) return nullptr;
  pkey_ctx_ptr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, domain.get(), nullptr));
  EVP_PKEY* key = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_generate(ctx.get(), &key) != 1) return nullptr;
  return pkey_ptr(key);
}

// Accepts only 1 < y < p - 1, which rejects 0, 1 and p - 1, as well as values at or above p. With
// p = 23, only 2 through 21 pass.
bool public_value_in_range(const BIGNUM* y, const BIGNUM* p) {
  bn_ptr p_minus_1(BN_dup(p));
  if (!p_minus_1 || !BN_sub_word(p_minus_1.get(), 1)) return false;
  return !BN_is_negative(y) && BN_cmp(y, BN_value_one()) > 0 && BN_cmp(y, p_minus_1.get()) < 0;
}

// The unpadded shared secret, as the peers compute it.
std::optional<bytes> shared_secret(EVP_PKEY* own, const BIGNUM* p, const BIGNUM* g, const BIGNUM* peer_public) {
  // The range check runs before the peer key is built, and derive_set_peer_ex is asked to validate
  // as well.
  if (!public_value_in_range(peer_public, p)) return std::nullopt;
  pkey_ptr peer = dh_key(p, g, peer_public);
  if (!peer) return std::nullopt;
  pkey_ctx_ptr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, own, nullptr));
  // Padding is off, so the secret can be shorter than the prime when its leading bytes are zero.
  // The first derive call only reports the maximum length; the second writes the secret and gives
  // the real length, which the resize keeps.
  std::size_t length = 0;
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_dh_pad(ctx.get(), 0) != 1 ||
      EVP_PKEY_derive_set_peer_ex(ctx.get(), peer.get(), 1) != 1 ||
      EVP_PKEY_derive(ctx.get(), nullptr, &length) != 1) {
    return std::nullopt;
  }
  bytes secret(length);
  if (EVP_PKEY_derive(ctx.get(), secret.data(), &length) != 1) return std::nullopt;
  secret.resize(length);
  return secret;
}

// Returns an empty buffer when the public value cannot be read. `owned` frees the BIGNUM that the
// library allocated.
bytes own_public_mpi(EVP_PKEY* key) {
  BIGNUM* pub = nullptr;
  if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PUB_KEY, &pub) != 1) return {};
  bn_ptr owned(pub);
  return mpi_from_bn(pub);
}

}  // namespace

bool derive_session_key(std::span<const std::uint8_t> secret, std::size_t prime_bytes, session_key& key) {
  // The fill rule reads byte m - k first, which an empty secret puts past the buffer.
  if (secret.empty()) return false;
  // For a 2-byte secret {a, b} and a 4-byte prime, i = 2 reads buffer[2] (still 0) and writes 1,
  // and i = 3 reads buffer[1] and writes b + 1, giving {a, b, 1, b + 1}. A secret at least as long
  // as the prime is used unchanged.
  const std::size_t m = std::max(prime_bytes, secret.size());
  bytes buffer(m, 0);
  std::copy(secret.begin(), secret.end(), buffer.begin());
  for (std::size_t i = secret.size(); i < m; ++i) {
    buffer[i] = static_cast<std::uint8_t>(buffer[m - i] + 1);
  }
  std::copy_n(buffer.begin(), std::min(buffer.size(), key.size()), key.begin());
  return true;
}

// The magnitude is read as unsigned big-endian. Returns an empty buffer if the library cannot
// allocate the number.
bytes mpi_from_bytes(std::span<const std::uint8_t> magnitude) {
  bn_ptr bn(BN_bin2bn(magnitude.data(), static_cast<int>(magnitude.size()), nullptr));
  return bn ? mpi_from_bn(bn.get()) : bytes{};
}

struct client_key_exchange::state {
  bn_ptr p;
  bn_ptr g;
  bn_ptr peer;
  pkey_ptr own;
};

client_key_exchange::client_key_exchange() : state_(std::make_unique<state>()) {}

client_key_exchange::~client_key_exchange() = default;

// The offer is read as a leading 32-bit word, then counted MPIs of p, g and the server's public
// value. Every value must decode; p and g must not be negative, and p needs at least two bits.
std::optional<client_key_answer> client_key_exchange::start(std::span<const std::uint8_t> offer) {
  net::byte_stream in(bytes(offer.begin(), offer.end()));
  in.get_u32();  // ignored
  const bytes p_mpi = in.get_counted();
  const bytes g_mpi = in.get_counted();
  const bytes y_mpi = in.get_counted();
  bn_ptr p = bn_from_mpi(p_mpi), g = bn_from_mpi(g_mpi), y = bn_from_mpi(y_mpi);
  if (!p || !g || !y || BN_is_negative(p.get()) || BN_is_negative(g.get()) || BN_num_bits(p.get()) < 2) {
    return std::nullopt;
  }
  if (!public_value_in_range(y.get(), p.get())) return std::nullopt;
  pkey_ptr own = generate_key_pair(p.get(), g.get());
  if (!own) return std::nullopt;

  // The answer's type word is little-endian, while the offer's leading word is read in the
  // stream's default order.
  net::byte_stream out;
  out.set_little_endian(true);
  out.put_u32(payload_client_key);
  out.put_counted(own_public_mpi(own.get()));
  // State is stored only once everything has succeeded, so after a failed start() `own` stays null
  // and finish() returns false.
  state_->p = std::move(p);
  state_->g = std::move(g);
  state_->peer = std::move(y);
  state_->own = std::move(own);
  return client_key_answer{out.data()};
}

bool client_key_exchange::finish(session_key& key) {
  if (!state_->own) return false;
  const auto secret = shared_secret(state_->own.get(), state_->p.get(), state_->g.get(), state_->peer.get());
  state_->own.reset();  // one exchange per key pair
  // The prime's byte length, not the secret's, sets the fill length in derive_session_key.
  return secret && derive_session_key(*secret, static_cast<std::size_t>(BN_num_bytes(state_->p.get())), key);
}

// Does both steps at once and returns the answer only when the key was also derived, so an offer
// whose public value fails validation gives nullopt.
std::optional<client_key_answer> answer_key_offer(std::span<const std::uint8_t> offer, session_key& key) {
  client_key_exchange exchange;
  auto answer = exchange.start(offer);
  if (!answer || !exchange.finish(key)) return std::nullopt;
  return answer;
}

struct server_key_exchange::state {
  bn_ptr p;
  bn_ptr g;
  pkey_ptr key;
};

// If the prime, the generator or key generation fails, `key` stays null and ok() reports false.
// accept_answer() then refuses every payload.
server_key_exchange::server_key_exchange() : state_(std::make_unique<state>()) {
  state_->p.reset(BN_get_rfc3526_prime_2048(nullptr));
  state_->g.reset(BN_new());
  if (!state_->p || !state_->g || !BN_set_word(state_->g.get(), 2)) return;
  state_->key = generate_key_pair(state_->p.get(), state_->g.get());
}

server_key_exchange::~server_key_exchange() = default;

bool server_key_exchange::ok() const { return state_->key != nullptr; }

bytes server_key_exchange::offer_payload() const {
  net::byte_stream out;
  out.put_u32(0);
  out.put_counted(mpi_from_bn(state_->p.get()));
  out.put_counted(mpi_from_bn(state_->g.get()));
  out.put_counted(own_public_mpi(state_->key.get()));
  return out.data();
}

// The key pair is not reset here, so the same object can derive a key from more than one answer.
bool server_key_exchange::accept_answer(std::span<const std::uint8_t> payload, session_key& key) const {
  if (!ok()) return false;
  net::byte_stream in(bytes(payload.begin(), payload.end()));
  in.set_little_endian(true);
  // The client writes its type word little-endian, so the stream is switched to little-endian
  // before reading it.
  if (in.get_u32() != payload_client_key) return false;
  bn_ptr y = bn_from_mpi(in.get_counted());
  if (!y) return false;
  const auto secret = shared_secret(state_->key.get(), state_->p.get(), state_->g.get(), y.get());
  return secret && derive_session_key(*secret, static_cast<std::size_t>(BN_num_bytes(state_->p.get())), key);
}

}  // namespace control::central
