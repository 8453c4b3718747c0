/*
 * Builds the page side of the bridge and checks what the page sends back. A random hex key is made
 * per launch and spliced into the injected script. Every posted message must carry that key before
 * its kind, name and args are read, and every answer goes back wrapped in an ok/err JSON envelope.
 * Asset paths get a content type from their suffix.
 */
#include "shell/bridge.hpp"

#include <sys/random.h>

#include <cstdint>
#include <cstdio>

namespace tv::shell {

std::string new_bridge_key() {
  // 24 random bytes become a 48-character key, two lowercase hex digits per byte with the high
  // nibble first; a byte 0xA3 gives "a3".
  unsigned char bytes[24];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    // getrandom may return fewer bytes than asked for, or fail; the loop keeps requesting the
    // remainder until every byte is filled.
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  static const char hex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key += hex[b >> 4];
    key += hex[b & 15];
  }
  return key;
}

namespace {

// Frozen once injected; answers arrive as envelope strings so that a
// rejection carries exactly the command's text.
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  const key = '@KEY@';
  const handler = window.webkit.messageHandlers.tessavane;
  const post = handler.postMessage.bind(handler);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const allSettled = Promise.allSettled.bind(Promise);
  const send = (kind, name, args) =>
    post(stringify({ key, kind, name: String(name), args: args === undefined ? {} : args })).then(
      (text) => {
        const answer = parse(text);
        if (Object.prototype.hasOwnProperty.call(answer, 'ok')) return answer.ok;
        throw answer.err;
      },
    );
  const handlers = new Map();
  let nextId = 1;
  const invoke = (name, args) => send('invoke', name, args);
  const call = (op, args) => send('call', op, args);
  const listen = async (event, handler) => {
    event = String(event);
    const id = nextId++;
    let set = handlers.get(event);
    if (!set) {
      set = new Map();
      handlers.set(event, set);
    }
    set.set(id, handler);
    try {
      await call('event|listen', { event });
    } catch (e) {
      set.delete(id);
      throw e;
    }
    return async () => {
      if (set.delete(id)) await call('event|unlisten', { event });
    };
  };
  // Settles once every listener has taken its events: a listener may return
  // a promise (the terminal's settles once the text is written); until then
  // the batch counts as not yet taken, and the shell holds further events
  // back once too much is not taken. A failing listener holds nothing.
  const deliver = (batch) => {
    const taken = [];
    for (const [event, payload] of parse(batch)) {
      const set = handlers.get(event);
      if (!set) continue;
      for (const h of [...set.values()]) {
        try {
          const r = h({ event, payload });
          if (r !== null && (typeof r === 'object' || typeof r === 'function') &&
              typeof r.then === 'function')
            taken.push(r);
        } catch (e) {
          console.error(e);
        }
      }
    }
    return allSettled(taken).then(() => undefined);
  };
  Object.defineProperty(window, '__tessavane_deliver', { value: deliver });
  Object.defineProperty(window, '__tessavane', {
    value: Object.freeze({ invoke, call, listen }),
  });
})();
)JS";

// Each byte pair is XORed and ORed into diff with no early exit, so the time taken depends only on
// the length, not on where the first mismatch lies.
bool same_key(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

std::string bridge_script(std::string_view key) {
  std::string s(kScript);
  const std::string_view mark = "@KEY@";
  // Only the first marker is replaced, and the script holds one. A hex key needs no escaping
  // inside the JavaScript string literal.
  s.replace(s.find(mark), mark.size(), key);
  return s;
}

std::optional<Result<BridgeMessage>> parse_message(std::string_view text, std::string_view key) {
  json::Json msg = json::Json::parse(text, nullptr, false);
  if (msg.is_discarded() || !msg.is_object()) return std::nullopt;
  // The key is checked before anything else. A message without the right key yields no value and
  // is dropped, while one that has the key but lacks a string kind or name is answered with the
  // malformed error.
  auto k = msg.find("key");
  if (k == msg.end()) return std::nullopt;
  auto given = json::read_string(*k);
  if (!given || !same_key(*given, key)) return std::nullopt;

  const auto malformed = [] { return Result<BridgeMessage>(err("Malformed message from the page.")); };
  auto kind = msg.find("kind");
  auto name = msg.find("name");
  if (kind == msg.end() || name == msg.end()) return malformed();
  auto kind_text = json::read_string(*kind);
  auto name_text = json::read_string(*name);
  if (!kind_text || !name_text) return malformed();
  BridgeMessage out;
  if (*kind_text == "invoke")
    out.kind = MessageKind::invoke;
  else if (*kind_text == "call")
    out.kind = MessageKind::call;
  else
    return malformed();
  out.name = std::move(name_text).value();
  auto args = msg.find("args");
  // Missing args become an empty object, matching what the script sends for undefined args. Args
  // that are present are taken as they are, whatever their JSON type.
  out.args = args == msg.end() ? json::Json::object() : std::move(*args);
  return Result<BridgeMessage>(std::move(out));
}

std::string envelope(const Result<json::OJson>& answer) {
  // Written around the answer rather than copying it into a new value: a
  // running configuration can be megabytes.
  std::string out = answer ? "{\"ok\":" : "{\"err\":";
  if (answer)
    json::dump_into(out, *answer);
  else
    json::append_string(out, answer.error());
  out += '}';
  return out;
}

std::string_view content_type(std::string_view path) {
  // Matching is by exact, case-sensitive suffix, so a path ending in .JS, or with no recognised
  // suffix, is served as application/octet-stream.
  auto ends = [&](std::string_view ext) {
    return path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext;
  };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".js")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".png")) return "image/png";
  if (ends(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

}  // namespace tv::shell
