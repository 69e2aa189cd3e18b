#include "mime/iconvbinding.h"

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "mime/headertext.h"

namespace mime {

std::mutex IconvLock;

namespace {

// The C library's iconv is linked directly; "loading" publishes its entry
// points, so a hidden or unloaded library behaves exactly like a missing one.
using OpenFn = iconv_t (*)(const char*, const char*);
using ConvertFn = std::size_t (*)(iconv_t, char**, std::size_t*, char**, std::size_t*);
using CloseFn = int (*)(iconv_t);

std::atomic<bool> g_loaded{false};
std::atomic<bool> g_hidden{false};
std::atomic<OpenFn> g_open{nullptr};
std::atomic<ConvertFn> g_convert{nullptr};
std::atomic<CloseFn> g_close{nullptr};

// One open conversion. unit is the width of one code unit of the source, the
// amount skipped when the source holds something unconvertible; bomWidth is 2
// or 4 when text without a byte-order mark must be read big-endian;
// endsRunOnError is set for UTF-7 sources, whose decoder stays inside a broken
// base64 run unless it is returned to its initial state; markWidth is 2 or 4
// when the target starts with a byte-order mark, which the converter writes
// again after such a return; wrote tells whether it wrote anything yet.
//
// A conversion handed out by IconvOpenCached goes back to the cache as Idle
// when released and keeps its descriptor for the next caller with the same
// names; generation tells whether the library was unloaded meanwhile.
enum class SlotState { Free, InUse, Idle };

struct Slot {
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
  std::size_t unit = 1;
  std::size_t bomWidth = 0;
  bool endsRunOnError = false;
  std::size_t markWidth = 0;
  bool wrote = false;
  bool started = false;
  SlotState state = SlotState::Free;
  bool cached = false;
  bool dirty = false;  // converted something since it was opened or reset
  bool reusable = true;
  std::uint64_t generation = 0;
  std::uint64_t lastUse = 0;
  std::string targetName, sourceName;  // as asked for
};

// g_slotLock guards the slots, the cache bookkeeping and the refused names.
std::mutex g_slotLock;
// The idle conversions are closed when the program ends, as at an unload.
struct SlotTable : std::vector<std::unique_ptr<Slot>> {
  SlotTable() = default;
  SlotTable(const SlotTable&) = delete;
  SlotTable& operator=(const SlotTable&) = delete;
  ~SlotTable() {
    for (auto& slot : *this)
      if (slot->state == SlotState::Idle) ::iconv_close(slot->cd);
  }
};
SlotTable g_slots;
std::atomic<std::uint64_t> g_generation{0};
std::uint64_t g_useCounter = 0;
std::size_t g_idleCount = 0;
// Name pairs (target, source) the library refused, so a charset it lacks costs
// no open per call.
std::vector<std::pair<std::string, std::string>> g_refused;

// Enough for the charsets of a few messages; the least recently used idle
// conversion is closed beyond it.
constexpr std::size_t MaxIdleConversions = 32;
constexpr std::size_t MaxRefusedNames = 64;

Slot* FindSlot(TIconvHandle handle) {
  std::lock_guard guard(g_slotLock);
  if (handle < 0 || static_cast<std::size_t>(handle) >= g_slots.size()) return nullptr;
  Slot* slot = g_slots[static_cast<std::size_t>(handle)].get();
  return slot->state == SlotState::InUse ? slot : nullptr;
}

TIconvHandle NewSlot(const Slot& value) {
  std::lock_guard guard(g_slotLock);
  std::size_t i = 0;
  while (i < g_slots.size() && g_slots[i]->state != SlotState::Free) ++i;
  if (i == g_slots.size()) g_slots.push_back(std::make_unique<Slot>());
  *g_slots[i] = value;
  g_slots[i]->state = SlotState::InUse;
  return static_cast<TIconvHandle>(i);
}

// Called with g_slotLock held. The C library's handle is released even while
// the library counts as missing, so no conversion leaks.
void CloseSlotLocked(Slot& slot) {
  if (slot.state == SlotState::Idle) --g_idleCount;
  ::iconv_close(slot.cd);
  slot = Slot{};
}

// Closes every idle cached conversion and forgets the refused names.
void DropCache() {
  std::lock_guard guard(g_slotLock);
  for (auto& slot : g_slots)
    if (slot->state == SlotState::Idle) CloseSlotLocked(*slot);
  g_refused.clear();
}

struct NameMapping {
  const char* name;  // upper case
  const char* platformName;
};

// Charsets the C library knows under another name. UCS-2 and UCS-4 text may
// start with a byte-order mark and is read through the UTF decoders, which
// honour it; written, it carries none. 16-bit text keeps surrogate pairs
// both ways, as the intermediate form does. 32-bit text goes through the
// UTF-32 converters both ways: the C library's UCS-4 ones pass any 31-bit
// value, which no Unicode form may hold.
constexpr NameMapping SourceNames[] = {
    {"ISO-10646-UCS-2", "UTF-16"},
    {"UCS-2LE", "UTF-16LE"},
    {"ISO-10646-UCS-4", "UTF-32"},
    {"UCS-4LE", "UTF-32LE"},
    {"UNICODE-1-1-UTF-7", "UTF-7"},
    {"MUTF-7", "UTF-7-IMAP"},
    {"MACCENTRALEUROPE", "MAC-CENTRALEUROPE"},
    {"MACUKRAINE", "MACUKRAINIAN"},
    // Mail labelled with the Korean national standard is code page 949 text.
    {"ISO-IR-149", "CP949"},
};
constexpr NameMapping TargetNames[] = {
    {"ISO-10646-UCS-2", "UTF-16BE"},
    {"UCS-2LE", "UTF-16LE"},
    {"ISO-10646-UCS-4", "UTF-32BE"},
    {"UCS-4LE", "UTF-32LE"},
    {"UNICODE-1-1-UTF-7", "UTF-7"},
    {"MUTF-7", "UTF-7-IMAP"},
    {"MACCENTRALEUROPE", "MAC-CENTRALEUROPE"},
    {"MACUKRAINE", "MACUKRAINIAN"},
    {"ISO-IR-149", "CP949"},
};

template <std::size_t N>
std::string MapName(const std::string& name, const NameMapping (&table)[N]) {
  for (const NameMapping& m : table)
    if (SameTextAscii(name, m.name)) return m.platformName;
  return name;
}

std::size_t UnitWidthOf(const std::string& platformName) {
  if (StartsWithTextAscii(platformName, "UTF-16") || StartsWithTextAscii(platformName, "UCS-2")) return 2;
  if (StartsWithTextAscii(platformName, "UTF-32") || StartsWithTextAscii(platformName, "UCS-4")) return 4;
  return 1;
}

// Forms that read or write a byte-order mark. The C library decides on the
// byte order once per descriptor and a reset does not undo that decision, so
// their conversions are never lent twice.
bool MarksByteOrder(const std::string& platformName) {
  for (const char* marked : {"UTF-16", "UTF-32", "UCS-2", "UCS-4", "UNICODE"})
    if (SameTextAscii(platformName, marked)) return true;
  return false;
}

bool StartsWithBom(std::string_view text, std::size_t width) {
  using namespace std::string_view_literals;
  if (width == 2) return text.starts_with("\xFE\xFF"sv) || text.starts_with("\xFF\xFE"sv);
  return text.starts_with("\x00\x00\xFE\xFF"sv) || text.starts_with("\xFF\xFE\x00\x00"sv);
}

}  // namespace

std::string IconvSourceName(const std::string& name) { return MapName(name, SourceNames); }
std::string IconvTargetName(const std::string& name) { return MapName(name, TargetNames); }

bool LoadIconvLibrary() {
  // The flag is set only once the entry points are published, and hiding
  // clears it: a loaded library needs no lock.
  if (g_loaded && !g_hidden) return true;
  std::lock_guard guard(IconvLock);
  if (g_hidden) return false;
  if (g_loaded) return true;
  g_open = &::iconv_open;
  g_convert = &::iconv;
  g_close = &::iconv_close;
  g_loaded = true;
  return true;
}

bool IconvLibraryLoaded() { return g_loaded; }

bool UnloadIconvLibrary() {
  std::lock_guard guard(IconvLock);
  g_loaded = false;
  g_open = nullptr;
  g_convert = nullptr;
  g_close = nullptr;
  // Conversions still lent out are closed when they come back.
  ++g_generation;
  DropCache();
  return true;
}

void SetIconvLibraryHidden(bool hidden) {
  g_hidden = hidden;
  if (hidden) UnloadIconvLibrary();
}

TIconvHandle IconvOpen(const std::string& targetName, const std::string& sourceName) {
  if (!LoadIconvLibrary()) return NoIconvHandle;
  const OpenFn open = g_open;
  if (open == nullptr) return NoIconvHandle;

  // The C library's own skipping of bad input is unreliable, so IconvConvert
  // does it; only transliteration is passed on.
  const std::size_t cut = targetName.find("//");
  std::string target = IconvTargetName(targetName.substr(0, cut));
  if (cut != std::string::npos && UpperCaseAscii(targetName.substr(cut)).find("//TRANSLIT") != std::string::npos)
    target += "//TRANSLIT";
  const std::string source = IconvSourceName(sourceName);

  Slot slot;
  slot.cd = open(target.c_str(), source.c_str());
  if (slot.cd == reinterpret_cast<iconv_t>(-1)) return NoIconvHandle;
  slot.unit = UnitWidthOf(source);
  if (SameTextAscii(source, "UTF-16") || SameTextAscii(source, "UTF-32")) slot.bomWidth = slot.unit;
  slot.endsRunOnError = SameTextAscii(source, "UTF-7") || SameTextAscii(source, "UTF-7-IMAP");
  const std::string plainTarget = target.substr(0, target.find("//"));
  if (SameTextAscii(plainTarget, "UTF-16") || SameTextAscii(plainTarget, "UTF-32"))
    slot.markWidth = UnitWidthOf(plainTarget);
  slot.reusable = !MarksByteOrder(source) && !MarksByteOrder(plainTarget);
  return NewSlot(slot);
}

TIconvHandle IconvOpenCached(const std::string& targetName, const std::string& sourceName) {
  if (!LoadIconvLibrary()) return NoIconvHandle;
  const std::uint64_t generation = g_generation;
  {
    std::lock_guard guard(g_slotLock);
    for (const auto& [target, source] : g_refused)
      if (target == targetName && source == sourceName) return NoIconvHandle;
    for (std::size_t i = 0; i < g_slots.size(); ++i) {
      Slot& slot = *g_slots[i];
      if (slot.state != SlotState::Idle || slot.targetName != targetName || slot.sourceName != sourceName)
        continue;
      if (slot.dirty) {
        // Back to the initial state: no shift state or pending character of
        // the previous text may reach the next one.
        ::iconv(slot.cd, nullptr, nullptr, nullptr, nullptr);
        slot.started = false;
        slot.wrote = false;
        slot.dirty = false;
      }
      slot.state = SlotState::InUse;
      --g_idleCount;
      return static_cast<TIconvHandle>(i);
    }
  }
  const TIconvHandle handle = IconvOpen(targetName, sourceName);
  std::lock_guard guard(g_slotLock);
  if (generation != g_generation) return handle;  // unloaded meanwhile: an uncached conversion
  if (handle == NoIconvHandle) {
    if (g_refused.size() >= MaxRefusedNames) g_refused.erase(g_refused.begin());
    g_refused.emplace_back(targetName, sourceName);
    return handle;
  }
  Slot& slot = *g_slots[static_cast<std::size_t>(handle)];
  slot.cached = true;
  slot.generation = generation;
  slot.targetName = targetName;
  slot.sourceName = sourceName;
  return handle;
}

void IconvRelease(TIconvHandle& handle) {
  if (handle == NoIconvHandle) return;
  std::lock_guard guard(g_slotLock);
  if (handle < 0 || static_cast<std::size_t>(handle) >= g_slots.size() ||
      g_slots[static_cast<std::size_t>(handle)]->state != SlotState::InUse) {
    handle = NoIconvHandle;
    return;
  }
  Slot& slot = *g_slots[static_cast<std::size_t>(handle)];
  handle = NoIconvHandle;
  if (!slot.cached || !slot.reusable || slot.generation != g_generation || !g_loaded) {
    CloseSlotLocked(slot);
    return;
  }
  slot.state = SlotState::Idle;
  slot.lastUse = ++g_useCounter;
  if (++g_idleCount <= MaxIdleConversions) return;
  Slot* oldest = nullptr;
  for (auto& s : g_slots)
    if (s->state == SlotState::Idle && (oldest == nullptr || s->lastUse < oldest->lastUse)) oldest = s.get();
  CloseSlotLocked(*oldest);
}

std::size_t IconvCachedConversions() {
  std::lock_guard guard(g_slotLock);
  return g_idleCount;
}

TIconvHandle IconvOpenIgnore(const std::string& targetName, const std::string& sourceName) {
  return IconvOpen(targetName + "//IGNORE", sourceName);
}

TIconvHandle IconvOpenTranslit(const std::string& targetName, const std::string& sourceName) {
  return IconvOpen(targetName + "//IGNORE//TRANSLIT", sourceName);
}

std::size_t IconvConvert(TIconvHandle handle, const std::string& input, std::string& output) {
  output.clear();
  if (!LoadIconvLibrary()) return 0;
  const ConvertFn convert = g_convert;
  Slot* slot = FindSlot(handle);
  if (convert == nullptr || slot == nullptr) return 0;
  slot->dirty = true;

  std::string_view in(input);
  std::string withBom;
  std::size_t added = 0;
  if (slot->bomWidth != 0 && !slot->started && !in.empty() && !StartsWithBom(in, slot->bomWidth)) {
    // The decoder honours a mark; without one it would guess little-endian.
    withBom = slot->bomWidth == 2 ? std::string("\xFE\xFF", 2) : std::string("\x00\x00\xFE\xFF", 4);
    withBom.append(in);
    added = slot->bomWidth;
    in = withBom;
  }
  slot->started = true;

  // After a bad unit the library may redo a whole internal buffer's work to
  // find it, so while bad units come densely the input is fed in small
  // pieces that grow again as long as they convert cleanly.
  constexpr std::size_t SmallPiece = 64;
  char* inPtr = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  std::size_t piece = inLeft;
  std::size_t written = 0;
  output.resize(in.size() * 2 + 16);
  // Hands over what the converter holds back and returns it to its initial
  // state: some decoders hold back a character to see whether an accent
  // follows, and encoders may have a shift state to close.
  const auto flush = [&] {
    for (;;) {
      char* outPtr = output.data() + written;
      std::size_t outLeft = output.size() - written;
      errno = 0;
      const std::size_t r = convert(slot->cd, nullptr, nullptr, &outPtr, &outLeft);
      written = static_cast<std::size_t>(outPtr - output.data());
      if (r != static_cast<std::size_t>(-1) || errno != E2BIG) break;
      output.resize(output.size() * 2 + 64);
    }
  };
  bool fresh = false;  // returned to the initial state after an error, nothing taken since
  std::size_t markAt = std::string::npos;  // where a byte-order mark written again would stand
  while (inLeft > 0) {
    char* outPtr = output.data() + written;
    std::size_t outLeft = output.size() - written;
    const std::size_t feed = std::min(piece, inLeft);
    std::size_t feedLeft = feed;
    errno = 0;
    // The return value does not say reliably what happened; the pointers do.
    const std::size_t r = convert(slot->cd, &inPtr, &feedLeft, &outPtr, &outLeft);
    const int error = r == static_cast<std::size_t>(-1) ? errno : 0;
    const std::size_t taken = feed - feedLeft;
    inLeft -= taken;
    written = static_cast<std::size_t>(outPtr - output.data());
    if (markAt != std::string::npos && written > markAt) {
      if (StartsWithBom(std::string_view(output).substr(markAt, written - markAt), slot->markWidth)) {
        std::copy(output.begin() + static_cast<std::ptrdiff_t>(markAt + slot->markWidth),
                  output.begin() + static_cast<std::ptrdiff_t>(written),
                  output.begin() + static_cast<std::ptrdiff_t>(markAt));
        written -= slot->markWidth;
      }
      markAt = std::string::npos;
    }
    if (taken > 0) fresh = false;
    if (error == 0) {
      if (taken == 0) break;  // no progress and no error: give up the rest
      piece = std::max(piece, piece * 2);
    } else if (error == E2BIG) {
      output.resize(output.size() * 2 + 64);
    } else if (error == EINVAL && feed < inLeft + taken) {
      // Cut off by the end of the piece, not of the text: take more next time.
      piece = std::max(piece * 2, SmallPiece);
    } else if (error == EILSEQ || error == EINVAL) {
      if (slot->endsRunOnError && !fresh) {
        // The bad byte ends the run; it is tried again as plain text.
        flush();
        fresh = true;
        if (slot->markWidth != 0 && (written > 0 || slot->wrote)) markAt = written;
      } else if (taken == 0) {
        // Skipped only when the converter did not move: some take the bad
        // sequence in before they report it, and stand at the good
        // character behind it.
        const std::size_t skip = std::min(slot->unit, inLeft);
        inPtr += skip;
        inLeft -= skip;
      }
      piece = SmallPiece;
    } else if (taken == 0) {
      break;
    }
  }
  flush();
  output.resize(written);
  slot->wrote = slot->wrote || written > 0;
  const std::size_t taken = in.size() - inLeft;
  return taken > added ? taken - added : 0;
}

int IconvClose(TIconvHandle& handle) {
  if (handle == NoIconvHandle) return 0;
  int result = -1;
  const CloseFn close = LoadIconvLibrary() ? g_close.load() : nullptr;
  {
    std::lock_guard guard(g_slotLock);
    if (handle >= 0 && static_cast<std::size_t>(handle) < g_slots.size()) {
      Slot& slot = *g_slots[static_cast<std::size_t>(handle)];
      if (slot.state == SlotState::InUse) {
        const int r = ::iconv_close(slot.cd);
        if (close != nullptr) result = r;
        slot = Slot{};
      }
    }
  }
  handle = NoIconvHandle;
  return result;
}

}  // namespace mime
