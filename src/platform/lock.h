// The one lock the library holds: a plain mutual-exclusion lock.
#ifndef KLARVO_PLATFORM_LOCK_H
#define KLARVO_PLATFORM_LOCK_H

#include <mutex>

namespace klarvo::platform {

class Lock {
 public:
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// Holds a Lock for the lifetime of a scope.
class LockGuard {
 public:
  explicit LockGuard(Lock& lock) : lock_(lock) { lock_.Enter(); }
  ~LockGuard() { lock_.Leave(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  Lock& lock_;
};

}  // namespace klarvo::platform

#endif
