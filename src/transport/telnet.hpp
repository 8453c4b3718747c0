#pragma once
// The telnet transport: a TCP connection whose option negotiation is taken
// out of the switch's byte stream and answered minimally (accept the server's
// echo and suppress-go-ahead, offer suppress-go-ahead, refuse the rest, skip
// every subnegotiation).

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/result.hpp"
#include "transport/transport.hpp"

namespace tv::transport {

inline constexpr std::chrono::milliseconds telnet_connect_timeout{10000};

enum class TelnetParseState { Data, Command, OptionCode, Subnegotiation, SubnegotiationIac };

// The reader's position in the telnet stream; it carries over from one read
// to the next, so a command split across reads parses like one in one read.
class TelnetParser {
 public:
  // Appends the data bytes of `in` to `data` and the negotiation answers to `reply`.
  void feed(std::string_view in, Bytes& data, Bytes& reply);
  TelnetParseState state() const { return state_; }

 private:
  TelnetParseState state_ = TelnetParseState::Data;
  unsigned char verb_ = 0;
};

// Escapes one chunk for the telnet stream: 255 doubled, a CR not followed by
// LF within the chunk sent as CR NUL.
Bytes telnet_escape(std::string_view chunk);

Result<Transport> open_telnet(const std::string& host, std::uint16_t port);
// The same with another connect limit (tests).
Result<Transport> open_telnet(const std::string& host, std::uint16_t port,
                              std::chrono::milliseconds connect_timeout);

}  // namespace tv::transport
