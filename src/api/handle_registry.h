// The process-wide list of live handles, so that the query and close calls
// can refuse a value that no open call returned. A plain array searched
// linearly under one lock: hosts keep a handful of files open at once.
#ifndef KLARVO_API_HANDLE_REGISTRY_H
#define KLARVO_API_HANDLE_REGISTRY_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "model/property_store.h"

namespace klarvo {

class HandleRegistry {
 public:
  // The one registry, created on first use; it lives until the process ends.
  static HandleRegistry& Instance();

  // Appends handle; false when the slots cannot grow.
  bool Add(const PropertyStore* handle);
  // Removes the first equal entry, keeping the order of the others; false
  // when there was none.
  bool Remove(const PropertyStore* handle);
  // True when handle is live (a search under the lock).
  bool Contains(const void* handle) {
    uint64_t ignored = 0;
    return Search(handle, &ignored);
  }
  // The same, with *removals set to the number of handles removed before
  // the search: a caller that remembers a found handle may trust it for as
  // long as Removals() still returns that number.
  bool Search(const void* handle, uint64_t* removals);
  // Handles removed so far; it moves before a removed handle's store goes.
  static uint64_t Removals() { return removals_.load(std::memory_order_acquire); }
  int Count();

 private:
  HandleRegistry() = default;

  std::mutex lock_;
  std::vector<const void*> slots_;
  static std::atomic<uint64_t> removals_;  // handles removed so far
};

}  // namespace klarvo

#endif
