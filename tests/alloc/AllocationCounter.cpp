// The replaced global operator new and delete of the allocation test binary.
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Default visibility: the host library's allocations must come here too, not to the run-time's
// own operator new, and the project builds with hidden visibility.
#define VELORIM_REPLACED __attribute__((visibility("default")))

namespace {

std::atomic<std::int64_t> allocations{0};

void *allocate(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}

void *allocateAligned(std::size_t size, std::align_val_t alignment) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment.
  return std::aligned_alloc(align, (size + align - 1) / align * align);
}

void *orThrow(void *memory) {
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  return memory;
}

} // namespace

namespace velorim::alloc {
std::int64_t allocationsSoFar() noexcept {
  return allocations.load(std::memory_order_relaxed);
}
} // namespace velorim::alloc

VELORIM_REPLACED void *operator new(std::size_t size) {
  return orThrow(allocate(size));
}
VELORIM_REPLACED void *operator new[](std::size_t size) {
  return orThrow(allocate(size));
}
VELORIM_REPLACED void *operator new(std::size_t size, const std::nothrow_t & /*tag*/) noexcept {
  return allocate(size);
}
VELORIM_REPLACED void *operator new[](std::size_t size, const std::nothrow_t & /*tag*/) noexcept {
  return allocate(size);
}
VELORIM_REPLACED void *operator new(std::size_t size, std::align_val_t alignment) {
  return orThrow(allocateAligned(size, alignment));
}
VELORIM_REPLACED void *operator new[](std::size_t size, std::align_val_t alignment) {
  return orThrow(allocateAligned(size, alignment));
}

VELORIM_REPLACED void operator delete(void *memory) noexcept {
  std::free(memory);
}
VELORIM_REPLACED void operator delete[](void *memory) noexcept {
  std::free(memory);
}
VELORIM_REPLACED void operator delete(void *memory, std::size_t /*size*/) noexcept {
  std::free(memory);
}
VELORIM_REPLACED void operator delete[](void *memory, std::size_t /*size*/) noexcept {
  std::free(memory);
}
VELORIM_REPLACED void operator delete(void *memory, std::align_val_t /*alignment*/) noexcept {
  std::free(memory);
}
VELORIM_REPLACED void operator delete[](void *memory, std::align_val_t /*alignment*/) noexcept {
  std::free(memory);
}
VELORIM_REPLACED void operator delete(void *memory, std::size_t /*size*/,
                                      std::align_val_t /*alignment*/) noexcept {
  std::free(memory);
}
VELORIM_REPLACED void operator delete[](void *memory, std::size_t /*size*/,
                                        std::align_val_t /*alignment*/) noexcept {
  std::free(memory);
}
