#include <mutex>
#include <new>

#include "platform/lock.h"

namespace klarvo::platform {

static_assert(sizeof(std::mutex) <= 64, "the lock's storage holds a mutex");

Lock::Lock() { new (storage_) std::mutex(); }
Lock::~Lock() { std::launder(reinterpret_cast<std::mutex*>(storage_))->~mutex(); }
void Lock::Enter() { std::launder(reinterpret_cast<std::mutex*>(storage_))->lock(); }
void Lock::Leave() { std::launder(reinterpret_cast<std::mutex*>(storage_))->unlock(); }

}  // namespace klarvo::platform
