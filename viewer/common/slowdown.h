// How much slower this build runs than the program as shipped: sanitizer builds check every
// memory access and take several times as long. Time budgets that stand for what a user
// waits (how long Qt may take before the window shows a simpler form of a body) are that
// many times longer in such a build, so that it shows the same documents.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kSlowdown = 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr int kSlowdown = 10;
#else
inline constexpr int kSlowdown = 1;
#endif
#else
inline constexpr int kSlowdown = 1;
#endif
