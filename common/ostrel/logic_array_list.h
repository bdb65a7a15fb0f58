// LogicArrayList: the engine's growable array {data, capacity, count}.
//
// The capacity grows 0 -> 5 -> doubling. Every allocated slot holds a constructed value
// (0, null or an empty String); slots past the count hold the empty value. get, set and
// remove check the index: outside [0, count) is a fatal Debugger error
// ("LogicArrayList.get out of bounds <index>/<count>" and the same for set and remove).
// Pointer elements are not deleted: owners delete what they point to first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/ostrel/debugger.h"
#include "common/ostrel/string.h"

namespace ostrel {

namespace detail {

// Kept out of line of the template so that the checks stay small.
[[noreturn]] [[gnu::cold]] inline void logicArrayListOutOfBounds(const char* operation,
                                                                 int32_t index, int32_t count) {
  Debugger::error(String::format("LogicArrayList.%s out of bounds %d/%d", operation, index, count));
}

}  // namespace detail

template <typename T>
class LogicArrayList {
 public:
  LogicArrayList() : m_data(nullptr), m_capacity(0), m_count(0) {}
  explicit LogicArrayList(int32_t capacity) : LogicArrayList() { ensureCapacity(capacity); }

  LogicArrayList(const LogicArrayList& other) : LogicArrayList() {
    ensureCapacity(other.m_capacity);
    for (int32_t i = 0; i < other.m_count; ++i) m_data[i] = other.m_data[i];
    m_count = other.m_count;
  }
  LogicArrayList(LogicArrayList&& other) noexcept
      : m_data(other.m_data), m_capacity(other.m_capacity), m_count(other.m_count) {
    other.m_data = nullptr;
    other.m_capacity = 0;
    other.m_count = 0;
  }
  LogicArrayList& operator=(const LogicArrayList& other) {
    if (this != &other) {
      LogicArrayList copy(other);
      swap(copy);
    }
    return *this;
  }
  LogicArrayList& operator=(LogicArrayList&& other) noexcept {
    if (this != &other) {
      LogicArrayList taken(std::move(other));
      swap(taken);
    }
    return *this;
  }
  ~LogicArrayList() {
    delete[] m_data;
    m_data = nullptr;
    m_capacity = 0;
    m_count = 0;
  }

  int32_t size() const { return m_count; }
  int32_t getCapacity() const { return m_capacity; }

  // The element at index, in place: valid until the list next changes. Callers that keep it
  // longer, or that read a String element's characters from several threads, take a copy.
  const T& get(int32_t index) const {
    if (index < 0 || index >= m_count) detail::logicArrayListOutOfBounds("get", index, m_count);
    return m_data[index];
  }

  void set(int32_t index, const T& value) {
    if (index < 0 || index >= m_count) detail::logicArrayListOutOfBounds("set", index, m_count);
    m_data[index] = value;
  }

  void add(const T& value) {
    if (m_count == m_capacity) {
      // value may be an element of this list: keep it alive across the reallocation.
      T copy(value);
      ensureCapacity(m_capacity == 0 ? 5 : m_capacity * 2);
      m_data[m_count] = std::move(copy);
    } else {
      m_data[m_count] = value;
    }
    ++m_count;
  }
  // The same, taking the value over.
  void add(T&& value) {
    if (m_count == m_capacity) {
      T taken(std::move(value));
      ensureCapacity(m_capacity == 0 ? 5 : m_capacity * 2);
      m_data[m_count] = std::move(taken);
    } else {
      m_data[m_count] = std::move(value);
    }
    ++m_count;
  }

  // Removes the element at index and returns it; the following elements move down by one.
  T remove(int32_t index) {
    if (index < 0 || index >= m_count) detail::logicArrayListOutOfBounds("remove", index, m_count);
    T removed = std::move(m_data[index]);
    for (int32_t i = index; i + 1 < m_count; ++i) m_data[i] = std::move(m_data[i + 1]);
    --m_count;
    m_data[m_count] = T();
    return removed;
  }

  // Grows the array to exactly n slots when n is above the capacity; nothing otherwise.
  void ensureCapacity(int32_t n) {
    if (n <= m_capacity) return;
    T* grown = new T[static_cast<size_t>(n)]();
    for (int32_t i = 0; i < m_count; ++i) grown[i] = std::move(m_data[i]);
    delete[] m_data;
    m_data = grown;
    m_capacity = n;
  }

  // Empties the list and keeps the storage; the freed slots get the empty value.
  void clear() {
    for (int32_t i = 0; i < m_count; ++i) m_data[i] = T();
    m_count = 0;
  }

  // Empties the list and frees its storage.
  void release() { LogicArrayList().swap(*this); }

  void swap(LogicArrayList& other) noexcept {
    std::swap(m_data, other.m_data);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_count, other.m_count);
  }

 private:
  T* m_data;
  int32_t m_capacity;
  int32_t m_count;
};

// The element at `index` of a list of owned elements, checked as LogicArrayList::get checks:
// an index outside [0, size) is the same fatal "LogicArrayList.get out of bounds" error.
template <typename T>
T* ownedAt(const std::vector<std::unique_ptr<T>>& list, int32_t index) {
  const auto count = static_cast<int32_t>(list.size());
  if (index < 0 || index >= count) detail::logicArrayListOutOfBounds("get", index, count);
  return list[static_cast<size_t>(index)].get();
}

// A list of owned elements as borrowed pointers of `View` (the element's type, a base of it, or
// either made const), in order: what an owner hands out for reading without its owners.
template <typename View, typename T, typename Deleter>
std::vector<View*> borrowedView(const std::vector<std::unique_ptr<T, Deleter>>& list) {
  std::vector<View*> view;
  view.reserve(list.size());
  for (const std::unique_ptr<T, Deleter>& element : list) view.push_back(element.get());
  return view;
}

}  // namespace ostrel
