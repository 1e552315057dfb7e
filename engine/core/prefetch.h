// Asking for memory ahead of its use, where a loop reads many places in an order of its own.
#pragma once

namespace tolvane {

inline void Prefetch(const void* p) {
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

}  // namespace tolvane
