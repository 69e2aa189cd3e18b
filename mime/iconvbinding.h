#pragma once
// Access to the C library's iconv for charset conversions. iconv is optional:
// when it is unavailable every open fails and callers use their own coders.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace mime {

// A conversion handle; -1 means "no conversion".
using TIconvHandle = std::intptr_t;
inline constexpr TIconvHandle NoIconvHandle = -1;

// Guards loading and unloading of the library.
extern std::mutex IconvLock;

// True when the library is usable, loading it if needed. A failed attempt is
// not remembered: the next call tries again.
bool LoadIconvLibrary();
// The loaded flag, read without the lock.
bool IconvLibraryLoaded();
// Forgets the library; the next use loads it again. Always true.
bool UnloadIconvLibrary();

// Opens a conversion from sourceName into targetName ("//IGNORE" and
// "//TRANSLIT" suffixes allowed on the target). Names the C library knows
// under another name are translated first (see IconvSourceName and
// IconvTargetName). NoIconvHandle when the library is missing or refuses.
TIconvHandle IconvOpen(const std::string& targetName, const std::string& sourceName);
TIconvHandle IconvOpenIgnore(const std::string& targetName, const std::string& sourceName);
TIconvHandle IconvOpenTranslit(const std::string& targetName, const std::string& sourceName);

// For many short conversions: lends out an open conversion from a small cache,
// opening one only when no idle conversion with the same names is there (a
// refused pair is remembered too). A lent conversion starts from its initial
// state, like a new one. Give it back with IconvRelease, which keeps it for
// the next caller; conversions from or into the forms with a byte-order mark
// (UTF-16, UTF-32 and the like) are closed instead, since the C library keeps
// their byte order past a reset. Unloading or hiding the library closes every
// idle conversion (and a lent one on its return).
TIconvHandle IconvOpenCached(const std::string& targetName, const std::string& sourceName);
// Returns a conversion to the cache (closes it when it did not come from
// there) and sets the variable to NoIconvHandle.
void IconvRelease(TIconvHandle& handle);

// Converts the whole input. Input that is invalid, incomplete or that the
// target cannot hold costs only itself: one byte of it (one 16-bit unit when
// the source is UTF-16, one 32-bit unit for UTF-32) is skipped, or nothing
// when the converter has taken it in already, and the rest converted; a
// broken base64 run of UTF-7 ends there and what follows is plain text again.
// Output in a Unicode form holds Unicode values only (UCS-4 is converted as
// UTF-32). The output grows as far as needed. Returns the number of input
// bytes taken (all of them unless the library is unusable, when the output is
// empty and the result 0). Conversions of UTF-16 and UTF-32 text read text
// without a byte-order mark as big-endian.
std::size_t IconvConvert(TIconvHandle handle, const std::string& input, std::string& output);

// Closes the conversion and sets the variable to NoIconvHandle. A variable
// that already holds NoIconvHandle gives 0; an unusable library gives -1.
int IconvClose(TIconvHandle& handle);

// The name handed to the C library for a charset name read from (source) or
// written to (target); names it knows as they are come back unchanged.
std::string IconvSourceName(const std::string& name);
std::string IconvTargetName(const std::string& name);

// For tests: the number of idle conversions the cache holds open.
std::size_t IconvCachedConversions();

// For tests: while hidden, the library counts as missing (it is unloaded when
// hidden and loads again on the next use after it is shown).
void SetIconvLibraryHidden(bool hidden);

}  // namespace mime
