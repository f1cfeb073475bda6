#pragma once
// A first-in-first-out queue with a fixed capacity: pushing and popping never allocate, so pools
// can hand objects out and take them back during play.
#include <cstddef>
#include <utility>
#include <vector>

namespace engine {

template <class T>
class RingQueue {
 public:
  RingQueue() = default;
  explicit RingQueue(std::size_t capacity) { Reserve(capacity); }

  // Sets the capacity; the queue must be empty.
  void Reserve(std::size_t capacity) {
    buf_.clear();
    buf_.resize(capacity);
    head_ = size_ = 0;
  }
  std::size_t capacity() const { return buf_.size(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool full() const { return size_ == buf_.size(); }

  // False (and nothing stored) when full.
  bool Push(T value) {
    if (full()) return false;
    buf_[(head_ + size_) % buf_.size()] = std::move(value);
    ++size_;
    return true;
  }
  // The front element; the queue must not be empty.
  T Pop() {
    T v = std::move(buf_[head_]);
    buf_[head_] = T{};
    head_ = (head_ + 1) % buf_.size();
    --size_;
    return v;
  }
  const T& Front() const { return buf_[head_]; }
  void Clear() {
    for (auto& v : buf_) v = T{};
    head_ = size_ = 0;
  }
  template <class F>
  bool Any(F&& pred) const {
    for (std::size_t i = 0; i < size_; ++i) {
      if (pred(buf_[(head_ + i) % buf_.size()])) return true;
    }
    return false;
  }

 private:
  std::vector<T> buf_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

}  // namespace engine
