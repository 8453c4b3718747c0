#pragma once
// Text that must not outlive its use, such as a password: every buffer it
// has held is wiped before it is freed, also when it grows.

#include <cstddef>
#include <string_view>

namespace tv::updater {

class Secret {
 public:
  Secret() = default;
  ~Secret() { clear(); }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;

  void assign(std::string_view text);
  void append(std::string_view text);
  // Wipes and frees the text.
  void clear();

  std::string_view view() const { return {data_ ? data_ : "", size_}; }
  bool empty() const { return size_ == 0; }

 private:
  void reserve(std::size_t capacity);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace tv::updater
