// A whole message from arbitrary bytes: split into lines, parse the header and
// the part tree, decode every part, and encode a text part's body again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "mime/mimemess.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mime::TMimeMess message;
    message.Lines().SetText(std::string(reinterpret_cast<const char*>(data), size), mime::TLineList::NulByte::IsData);
    message.ParseMessage();

    std::vector<mime::TMimePart*> pending{&message.MessagePart()};
    while (!pending.empty()) {
        mime::TMimePart* part = pending.back();
        pending.pop_back();
        part->UnpackBody();
        if (part->DecodedLines().Position() != 0) std::abort();
        for (int i = 0; i < part->PartCount(); ++i) pending.push_back(part->PartAt(i));
    }

    // The writing side on what was read: never fails either.
    mime::TMimePart& root = message.MessagePart();
    root.PackBody();
    root.UnpackBody();
    return 0;
}
