// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the tests are built under ThreadSanitizer, which makes every memory
// access and lock several times slower and gives each byte of memory shadow
// bytes several times its size: tests of timing and of large tables scale
// their figures by it.
#pragma once

#if defined(__SANITIZE_THREAD__)
constexpr bool under_thread_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool under_thread_sanitizer = true;
#else
constexpr bool under_thread_sanitizer = false;
#endif
#else
constexpr bool under_thread_sanitizer = false;
#endif
