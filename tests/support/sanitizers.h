// Whether the test program is built with a sanitizer: gcc defines __SANITIZE_ADDRESS__ and
// __SANITIZE_THREAD__, clang answers __has_feature. VARKO_TEST_ASAN and VARKO_TEST_TSAN are 1
// under AddressSanitizer and ThreadSanitizer, else 0. Header-only.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define VARKO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARKO_TEST_ASAN 1
#endif
#endif
#ifndef VARKO_TEST_ASAN
#define VARKO_TEST_ASAN 0
#endif

#if defined(__SANITIZE_THREAD__)
#define VARKO_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VARKO_TEST_TSAN 1
#endif
#endif
#ifndef VARKO_TEST_TSAN
#define VARKO_TEST_TSAN 0
#endif

#if VARKO_TEST_ASAN || VARKO_TEST_TSAN
// The sanitizer allocator's count of the bytes in use (its runtime exports it; not every
// compiler ships the header that declares it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
