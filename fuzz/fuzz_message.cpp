// A whole message from arbitrary bytes: split into lines, parse the header and
// the part tree, decode every part, and encode a text part's body again.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "mime/mimemess.h"
#include "mime/partwalk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mime::TMimeMess message;
    message.Lines().SetText(std::string(reinterpret_cast<const char*>(data), size), mime::TLineList::NulByte::IsData);
    message.ParseMessage();

    std::size_t parts = 0;
    mime::TSplitLimits unsplit;
    for (mime::TMimePart& part : mime::WalkParts(message.MessagePart())) {
        ++parts;
        part.UnpackBody();
        Check(part.DecodedLines().Position() == 0);
        // Lines left unsplit are lines of the message, and the parse says
        // which limit left them.
        const std::string rest = part.UnsplitText();
        Check(rest.size() <= size);
        Check(rest.empty() == (part.UnsplitBy() == mime::TSplitLimit::None));
        if (part.UnsplitBy() == mime::TSplitLimit::Parts) unsplit.Parts = true;
        if (part.UnsplitBy() == mime::TSplitLimit::Nesting) unsplit.Nesting = true;
    }
    Check(parts <= mime::kMimePartLimit + 1);
    Check(unsplit == message.LimitsMet());

    // The writing side on what was read: never fails either.
    mime::TMimePart& root = message.MessagePart();
    root.PackBody();
    root.UnpackBody();
    return 0;
}
