#include "transport/tcp_connect.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace tv::transport {
namespace {

using namespace std::chrono_literals;

// The system resolver's own failure, as it reports one: EAI_SYSTEM with the
// reason in errno of the thread that called it.
int resolver_out_of_descriptors(const char*, const char*, const addrinfo*, addrinfo** out) {
  *out = nullptr;
  errno = EMFILE;
  return EAI_SYSTEM;
}

TEST(TcpConnect, ResolverSystemErrorNamesTheResolversReason) {
  errno = EDOM;  // whatever the caller's thread last saw
  auto outcome = tcp_connect("switch.invalid", 23, std::chrono::steady_clock::now() + 10s,
                             resolver_out_of_descriptors);
  EXPECT_EQ(outcome.fd, -1);
  EXPECT_FALSE(outcome.timed_out);
  EXPECT_EQ(outcome.error, std::strerror(EMFILE));
}

}  // namespace
}  // namespace tv::transport
