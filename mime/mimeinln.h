// Encoded words in header values: "=?charset?B|Q?text?=" decoded into a target
// charset, and header texts and addresses written as Q-encoded words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "mime/charsets.h"

namespace mime {

// The value with every well-formed encoded word decoded and converted to
// target. Blank text (bytes 0-32 only) before a word or between two words is
// dropped; other text stays whole. A word that is not well formed (not exactly
// one encoding letter, or a letter other than B/Q) stays as it is. Decoding ends
// at a "=?" whose word has no end: the rest of the value stays unchanged, even
// blank text before it. An unknown charset name reads as ISO-8859-1; a language
// suffix ("utf-8*en") is ignored; in Q words "_" is a blank and "=5F" an "_".
std::string DecodeInlineWords(std::string_view value, TMimeChar target);

// Position of the "?" that closes the encoded word whose "=?" stands at pos:
// the third or a later "?" after the "=?" that is followed by "=". npos when
// there is none.
std::size_t FindInlineWordEnd(std::string_view text, std::size_t pos);

// True when the text holds a control byte, DEL, a byte above 127 or one of
// the specials "(),/:;<=>?@[\]; the underscore alone needs no encoding.
bool NeedsInlineEncoding(std::string_view text);

// The text converted from `from` to `to` and written as Q-encoded words in
// `to`, separated by single blanks. A word is closed after the blank that
// makes it longer than 32 characters, so every word but the last ends with "_"
// and a stretch without blanks stays in one word however long.
std::string EncodeInlineWords(std::string_view text, TMimeChar from, TMimeChar to);

// The text unchanged when it needs no encoding; else Q-encoded words in the
// first preferred header charset that carries it best.
std::string EncodeHeaderText(std::string_view text, TMimeChar charset);

// One address for an address header: the bare address when it has no display
// name, else "name" <address> with the name encoded as needed (inside the
// double quotes).
std::string EncodeHeaderAddress(std::string_view address, TMimeChar charset);

}  // namespace mime
