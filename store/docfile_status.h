// Status codes of the compound-file layer: negative (top bit set) means failure,
// zero or positive success, as the structured-storage interfaces report them.
#pragma once

#include <cstdint>
#include <string>

namespace docfile {

using TStatus = int32_t;

inline constexpr TStatus S_OK = 0;
inline constexpr TStatus S_FALSE = 1;
inline constexpr TStatus STG_E_INVALIDFUNCTION = static_cast<TStatus>(0x80030001u);
inline constexpr TStatus STG_E_FILENOTFOUND = static_cast<TStatus>(0x80030002u);
inline constexpr TStatus STG_E_ACCESSDENIED = static_cast<TStatus>(0x80030005u);
inline constexpr TStatus STG_E_INSUFFICIENTMEMORY = static_cast<TStatus>(0x80030008u);
inline constexpr TStatus STG_E_READFAULT = static_cast<TStatus>(0x8003001Eu);
inline constexpr TStatus STG_E_SHAREVIOLATION = static_cast<TStatus>(0x80030020u);
inline constexpr TStatus STG_E_LOCKVIOLATION = static_cast<TStatus>(0x80030021u);
inline constexpr TStatus STG_E_INVALIDPARAMETER = static_cast<TStatus>(0x80030057u);
inline constexpr TStatus STG_E_INVALIDHEADER = static_cast<TStatus>(0x800300FBu);
inline constexpr TStatus STG_E_INVALIDNAME = static_cast<TStatus>(0x800300FCu);
inline constexpr TStatus STG_E_INVALIDFLAG = static_cast<TStatus>(0x800300FFu);
inline constexpr TStatus STG_E_DOCFILECORRUPT = static_cast<TStatus>(0x80030109u);

inline constexpr bool Failed(TStatus status) { return status < 0; }

// The message text for a status code; codes without a text of their own get a generic
// text that names the code in hexadecimal.
std::string StatusText(TStatus status);

}  // namespace docfile
