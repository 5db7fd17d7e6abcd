// wirehost: the backend process. Everything lives in the corvid_backend
// library; this file only starts it and replaces the global allocation
// functions. The executable exports them (ENABLE_EXPORTS), so ZUVov, loaded
// later with dlopen, allocates through the same allocator.
#include <cstddef>
#include <new>

#include "runtime_alloc.h"
#include "startup.h"

void* operator new(std::size_t size) { return runtime_operator_new(size, __builtin_return_address(0)); }
void* operator new[](std::size_t size) { return runtime_operator_new(size, __builtin_return_address(0)); }
void operator delete(void* p) noexcept { runtime_operator_delete(p); }
void operator delete[](void* p) noexcept { runtime_operator_delete(p); }
void operator delete(void* p, std::size_t) noexcept { runtime_operator_delete(p); }
void operator delete[](void* p, std::size_t) noexcept { runtime_operator_delete(p); }

int main(int argc, char** argv) { return run_main_guarded(&main_impl, argc, argv); }
