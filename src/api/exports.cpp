// The exported functions. No exception leaves the library: an allocation
// failure anywhere in an open makes the open fail.
#include <memory>
#include <new>

#include "api/container_types.h"
#include "api/handle_registry.h"
#include "api/parser_factory.h"
#include "io/byte_reader.h"
#include "io/file_source.h"
#include "io/host_source.h"
#include "klarvo/klarvo.h"
#include "platform/path.h"

namespace klarvo {
namespace {

// A host's C callback table behind the ByteSource interface.
class CallbackSource final : public ByteSource {
 public:
  explicit CallbackSource(const KvoStreamCallbacks& callbacks) : callbacks_(callbacks) {}
  uint64_t GetSize() override { return callbacks_.getSize(callbacks_.context); }
  int32_t Read(void* buffer, uint32_t size, uint32_t* count) override {
    *count = 0;
    return callbacks_.read(callbacks_.context, buffer, size, count);
  }
  int32_t Seek(int64_t distance, int32_t whence) override {
    return callbacks_.seek(callbacks_.context, distance, whence);
  }

 private:
  KvoStreamCallbacks callbacks_;
};

// The remembered handle is read on every query: constant-initialised and
// private to this file, it needs no initialisation check, and the
// initial-exec model makes it one load rather than a call into the dynamic
// loader.
#if defined(__GNUC__) && !defined(_WIN32)
#define KLARVO_TLS_FAST __attribute__((tls_model("initial-exec")))
#else
#define KLARVO_TLS_FAST
#endif
KLARVO_TLS_FAST thread_local const void* remembered = nullptr;
KLARVO_TLS_FAST thread_local uint64_t remembered_at = 0;

// The registry's search, remembering a handle it found.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
bool SearchAndRemember(const void* handle) {
  uint64_t removals = 0;
  if (!HandleRegistry::Instance().Search(handle, &removals)) return false;
  remembered = handle;
  remembered_at = removals;
  return true;
}

// Whether handle is live. A host asks for many properties of one handle in
// a row: each thread remembers the last handle it found, which stays valid
// until any handle is removed, so a repeated query takes no lock and no
// search. A query racing the close of its own handle is the host's fault
// with or without this (the store goes once the close returns).
inline bool IsRemembered(const void* handle) {
  return handle != nullptr && handle == remembered && HandleRegistry::Removals() == remembered_at;
}
inline bool IsLive(const void* handle) { return IsRemembered(handle) || SearchAndRemember(handle); }

// A query of a handle not remembered: searched for, then answered.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
int32_t
GetPropertyAfterSearch(const void* handle, int32_t id, int32_t* type, const void** data,
                       uint32_t* size) {
  if (!SearchAndRemember(handle)) return KVO_E_FAIL;
  return static_cast<const PropertyStore*>(handle)->GetProperty(id, type, data, size);
}

// Every source is read through the block cache (a file source is one; a
// host's source gets one around it), whose cached bytes the reader takes
// directly.
KvoHandle OpenFromSource(BlockSource* source, int32_t type, int32_t subtype) {
  std::unique_ptr<PropertyStore> store;
  {
    ByteReader reader(source);
    store = ParseMedia(&reader, type, subtype);
  }
  if (!store) return nullptr;
  // A handle that cannot be registered could never be queried or closed:
  // the open fails instead. The host's first queries are of the handle it
  // was just given: it is remembered at once, as of the removals before it
  // was added.
  const uint64_t removals = HandleRegistry::Removals();
  if (!HandleRegistry::Instance().Add(store.get())) return nullptr;
  remembered = store.get();
  remembered_at = removals;
  return store.release();
}

}  // namespace
}  // namespace klarvo

using klarvo::HandleRegistry;
using klarvo::PropertyStore;

extern "C" {

KVO_API KvoHandle KVO_OpenFile(const char16_t* path) {
  if (path == nullptr) return nullptr;
  try {
    klarvo::FileSource file;
    if (!file.Open(path)) return nullptr;
    // A name without an extension (a content hash, a renamed file) gives no
    // hint: every parser probes the content, as for a host's stream.
    int32_t type = KVO_CONTAINER_UNKNOWN;
    int32_t subtype = 0;
    char16_t extension[klarvo::platform::kMaxExtension];
    if (klarvo::GetExtension(path, extension)) {
      type = klarvo::ContainerTypeFromExtension(extension, &subtype);
    }
    KvoHandle handle = klarvo::OpenFromSource(&file, type, subtype);
    file.Close();
    return handle;
  } catch (...) {
    return nullptr;
  }
}

KVO_API KvoHandle KVO_OpenStream(KvoByteSource* source, int32_t typeHint) {
  if (source == nullptr) return nullptr;
  try {
    klarvo::HostSource cached(source);
    return klarvo::OpenFromSource(&cached, typeHint, 0);
  } catch (...) {
    return nullptr;
  }
}

KVO_API KvoHandle KVO_OpenCallbacks(const KvoStreamCallbacks* callbacks, int32_t typeHint) {
  if (callbacks == nullptr || callbacks->getSize == nullptr || callbacks->read == nullptr ||
      callbacks->seek == nullptr) {
    return nullptr;
  }
  try {
    klarvo::CallbackSource source(*callbacks);
    klarvo::HostSource cached(&source);
    return klarvo::OpenFromSource(&cached, typeHint, 0);
  } catch (...) {
    return nullptr;
  }
}

KVO_API int32_t KVO_GetFileInfo(KvoHandle handle, KvoFileInfo* record) {
  if (!klarvo::IsLive(handle)) return KVO_E_FAIL;
  return static_cast<const PropertyStore*>(handle)->GetFileInfo(record);
}

KVO_API int32_t KVO_GetProperty(KvoHandle handle, int32_t id, int32_t* type, const void** data,
                                uint32_t* size) {
  // The common case, a handle just queried, calls nothing.
  if (klarvo::IsRemembered(handle)) {
    return static_cast<const PropertyStore*>(handle)->GetProperty(id, type, data, size);
  }
  return klarvo::GetPropertyAfterSearch(handle, id, type, data, size);
}

KVO_API void KVO_Close(KvoHandle handle) {
  if (!klarvo::IsLive(handle)) return;
  // Only the call that actually removed the handle destroys the store, so
  // two racing closes of one handle cannot free it twice.
  auto* store = static_cast<PropertyStore*>(handle);
  if (HandleRegistry::Instance().Remove(store)) delete store;
}

}  // extern "C"
