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

// The remembered handle is read on every query: the initial-exec model
// makes that one load rather than a call into the dynamic loader.
#if defined(__GNUC__) && !defined(_WIN32)
#define KLARVO_TLS_FAST __attribute__((tls_model("initial-exec")))
#else
#define KLARVO_TLS_FAST
#endif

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
  // True when handle is live. A host asks for many properties of one handle
  // in a row: each thread remembers the last handle it found, which stays
  // valid until any handle is removed, so a repeated query takes no lock and
  // no search. A query racing the close of its own handle is the host's
  // fault with or without this (the store goes once the close returns).
  static bool Contains(const void* handle) {
    if (handle != nullptr && handle == remembered_ &&
        removals_.load(std::memory_order_acquire) == remembered_at_) {
      return true;
    }
    return Instance().Search(handle);
  }
  int Count();

 private:
  HandleRegistry() = default;
  bool Search(const void* handle);

  std::mutex lock_;
  std::vector<const void*> slots_;
  static std::atomic<uint64_t> removals_;  // handles removed so far
  static KLARVO_TLS_FAST thread_local const void* remembered_;
  static KLARVO_TLS_FAST thread_local uint64_t remembered_at_;
};

}  // namespace klarvo

#endif
