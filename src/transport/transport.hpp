#pragma once
// The one shape of every medium to a switch console: a sender of byte chunks
// towards the switch, a receiver of byte chunks from it, and a one-shot close
// action. Chunks are raw bytes; no text decoding happens in a transport.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "json/result.hpp"
#include "transport/channel.hpp"

namespace tv::transport {

using Bytes = std::string;

// How many bytes from the switch a transport queues for its consumer before
// it stops reading, so that a switch faster than the consumer is slowed by
// the connection's own flow control instead of filling memory.
inline constexpr std::size_t output_queue_budget = std::size_t{1} << 20;

// Stops the transport's workers. Called at most once; never blocks, never fails.
using TransportCloser = std::function<void()>;

struct Transport {
  // Bytes for the switch, in order. When every sender is gone the
  // transport's writer ends; once the writer has ended every send fails.
  Sender<Bytes> writer;
  // Bytes from the switch, one chunk per read, at most about
  // output_queue_budget waiting. Ends exactly when the transport's reader
  // has stopped, for whatever reason.
  Receiver<Bytes> output;
  TransportCloser close;
};

enum class TransportKind { serial, ssh, telnet };

struct TransportParams {
  TransportKind kind = TransportKind::serial;
  std::string port;        // serial: the device path
  std::uint32_t baud = 0;  // serial
  std::string host;        // ssh, telnet
  std::uint16_t tcp_port = 0;
};

// Opens the medium the parameters name. `user` and `password` are used only
// by SSH, which authenticates itself; the other media log in on the console.
Result<Transport> open_transport(const TransportParams& params, const std::string& user,
                                 const std::string& password);

}  // namespace tv::transport
