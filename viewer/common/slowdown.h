// How much slower this build runs than the program as shipped. Sanitizer builds check every
// memory access of our own code, which takes several times as long, and every allocation,
// Qt's included (Qt itself is not instrumented). Time limits that stand for what a user waits
// (how long Qt may take before the window shows a simpler form of a body) are that many
// times longer in such a build, so that it shows the same documents: kSlowdown for work of
// our own code and Qt's together, kQtSlowdown for Qt's work alone.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CWM_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CWM_SANITIZED_BUILD 1
#endif
#endif

#ifdef CWM_SANITIZED_BUILD
inline constexpr int kSlowdown = 10;
inline constexpr int kQtSlowdown = 4;
#else
inline constexpr int kSlowdown = 1;
inline constexpr int kQtSlowdown = 1;
#endif
