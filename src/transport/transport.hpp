#pragma once
// The one shape of every medium to a switch console: a sender of byte chunks
// towards the switch, a receiver of byte chunks from it, and a one-shot close
// action. Chunks are raw bytes; no text decoding happens in a transport.

#include <cstdint>
#include <functional>
#include <string>

#include "json/result.hpp"
#include "transport/channel.hpp"

namespace tv::transport {

using Bytes = std::string;

// Stops the transport's workers. Called at most once; never blocks, never fails.
using TransportCloser = std::function<void()>;

struct Transport {
  // Bytes for the switch, in order. When every sender is gone the
  // transport's writer ends; once the writer has ended every send fails.
  Sender<Bytes> writer;
  // Bytes from the switch, one chunk per read. Ends exactly when the
  // transport's reader has stopped.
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
