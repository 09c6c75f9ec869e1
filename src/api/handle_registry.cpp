#include "api/handle_registry.h"

#include <algorithm>
#include <new>

namespace klarvo {

std::atomic<uint64_t> HandleRegistry::removals_{0};

HandleRegistry& HandleRegistry::Instance() {
  // A function-local static is constructed exactly once, even when several
  // threads make their first call together. It is never destroyed, so a
  // handle queried while the process exits still finds a live registry.
  static HandleRegistry* registry = new HandleRegistry();
  return *registry;
}

bool HandleRegistry::Add(const PropertyStore* handle) {
  std::lock_guard<std::mutex> guard(lock_);
  try {
    slots_.push_back(handle);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool HandleRegistry::Remove(const PropertyStore* handle) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = std::find(slots_.begin(), slots_.end(), handle);
  if (it == slots_.end()) return false;
  slots_.erase(it);
  // Every thread's remembered handle is in doubt from now on. The count
  // moves before the caller frees the store.
  removals_.fetch_add(1, std::memory_order_release);
  return true;
}

bool HandleRegistry::Search(const void* handle, uint64_t* removals) {
  *removals = Removals();
  std::lock_guard<std::mutex> guard(lock_);
  return std::find(slots_.begin(), slots_.end(), handle) != slots_.end();
}

int HandleRegistry::Count() {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(slots_.size());
}

}  // namespace klarvo
