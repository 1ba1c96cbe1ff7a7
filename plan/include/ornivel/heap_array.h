// A fixed-size array on the heap, for the plan's working memory and for the
// plug-ins that link the plan library.
//
// The standard containers reach into the C++ runtime for symbols of newer
// versions than a plug-in may ask of a host (the sized operator delete, and
// in unoptimised builds the array-length error of the allocator); this
// takes its memory from the plain allocation functions, as the core's
// table does.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

namespace ornivel {

template <typename Value>
class HeapArray {
  static_assert(std::is_trivially_destructible_v<Value>, "elements are never destroyed");

 public:
  HeapArray() = default;
  // count value-initialised elements; throws std::bad_alloc when the memory
  // cannot be had (also when count * sizeof(Value) does not fit a size_t).
  explicit HeapArray(std::size_t count) { reset(count); }
  ~HeapArray() { ::operator delete(data_); }
  HeapArray(const HeapArray&) = delete;
  HeapArray& operator=(const HeapArray&) = delete;

  // Replaces the elements by count value-initialised ones.
  void reset(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(Value)) throw std::bad_alloc();
    Value* fresh = static_cast<Value*>(::operator new(count * sizeof(Value)));
    for (std::size_t k = 0; k < count; ++k) new (fresh + k) Value();
    ::operator delete(data_);
    data_ = fresh;
    size_ = count;
  }

  // Makes room for at least count elements; the elements kept hold
  // unspecified values after a reallocation.
  void reserveAtLeast(std::size_t count) {
    if (count > size_) reset(count);
  }

  std::size_t size() const { return size_; }
  Value* data() { return data_; }
  const Value* data() const { return data_; }
  Value& operator[](std::size_t index) { return data_[index]; }
  const Value& operator[](std::size_t index) const { return data_[index]; }

 private:
  Value* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace ornivel
