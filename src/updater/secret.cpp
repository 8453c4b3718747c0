/*
 * Keeps secret text in a heap buffer that the class manages itself. Each step that gives a buffer
 * up, whether growing, reassigning or clearing, first wipes its whole capacity with
 * sodium_memzero.
 */
#include "updater/secret.hpp"

#include <sodium.h>

#include <cstring>

namespace tv::updater {

void Secret::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  // Room to grow, so that typing a long password copies it rarely.
  std::size_t grown = capacity_ ? capacity_ * 2 : 64;
  // Doubling, or the request if that is larger: with a capacity of 64 and 200 bytes needed, 128 is
  // too small, so 200 is used.
  if (grown < capacity) grown = capacity;
  char* fresh = new char[grown];
  if (size_) std::memcpy(fresh, data_, size_);
  if (data_) {
    sodium_memzero(data_, capacity_);
    delete[] data_;
  }
  data_ = fresh;
  capacity_ = grown;
}

void Secret::assign(std::string_view text) {
  // Wipes the full capacity, not just size_, and keeps the buffer, so append reuses it when the
  // new text fits.
  if (data_) sodium_memzero(data_, capacity_);
  size_ = 0;
  append(text);
}

void Secret::append(std::string_view text) {
  if (text.empty()) return;
  reserve(size_ + text.size());
  std::memcpy(data_ + size_, text.data(), text.size());
  size_ += text.size();
}

void Secret::clear() {
  if (data_) {
    sodium_memzero(data_, capacity_);
    delete[] data_;
  }
  data_ = nullptr;
  size_ = capacity_ = 0;
}

}  // namespace tv::updater
