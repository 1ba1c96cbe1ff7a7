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

// The elements start with unspecified values, as the memory comes (a large
// array is not written before its user writes it); every user writes an
// element before reading it.
template <typename Value>
class HeapArray {
  static_assert(std::is_trivially_copyable_v<Value> && std::is_trivially_destructible_v<Value>,
                "elements live in raw memory and are never destroyed");

 public:
  HeapArray() = default;
  // count elements; throws std::bad_alloc when the memory cannot be had
  // (also when count * sizeof(Value) does not fit a size_t).
  explicit HeapArray(std::size_t count) { reset(count); }
  ~HeapArray() { ::operator delete(data_); }
  HeapArray(const HeapArray&) = delete;
  HeapArray& operator=(const HeapArray&) = delete;

  // Replaces the elements by count new ones.
  void reset(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(Value)) throw std::bad_alloc();
    Value* fresh = static_cast<Value*>(::operator new(count * sizeof(Value)));
    ::operator delete(data_);
    data_ = fresh;
    size_ = count;
  }

  // Makes room for at least count elements; after a reallocation every
  // element holds an unspecified value.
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
