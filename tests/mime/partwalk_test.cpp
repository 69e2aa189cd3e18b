/*
 * Checks that WalkParts visits a parsed TMimePart tree depth first in document order, each part
 * before its nested parts, with the iterator reporting each part's Depth and Parent. A walk may
 * start at any part, over a const or a mutable tree, and a lone part is a walk of one step; a
 * 200000-level tree checks that walk depth is not bound to the call stack.
 */
#include "mime/partwalk.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace mime;

// Compile-time check that both iterators model std::forward_iterator, so they must stay
// default-constructible, equality-comparable and give a copy on post-increment; losing any of
// these breaks the build.
static_assert(std::forward_iterator<TMimePartIterator>);
static_assert(std::forward_iterator<TConstMimePartIterator>);

namespace {

// Each part says its place in Content-Description; "-" for a nested message
// of its own.
const char* const kTree =
    "Content-Type: multipart/mixed; boundary=a\n"
    "Content-Description: root\n"
    "\n"
    "--a\n"
    "Content-Type: multipart/alternative; boundary=b\n"
    "Content-Description: 1\n"
    "\n"
    "--b\n"
    "Content-Description: 1.1\n"
    "\n"
    "--b\n"
    "Content-Description: 1.2\n"
    "\n"
    "--b--\n"
    "--a\n"
    "Content-Type: message/rfc822\n"
    "Content-Description: 2\n"
    "\n"
    "Content-Description: 2.1\n"
    "\n"
    "--a\n"
    "Content-Description: 3\n"
    "\n"
    "--a--\n";

// The text must be set on the part's lines before ParseLines, which builds the nested parts from
// it.
std::unique_ptr<TMimePart> Parse(const std::string& text) {
    auto part = std::make_unique<TMimePart>();
    part->Lines().SetText(text);
    part->ParseLines();
    return part;
}

}  // namespace

TEST(PartWalk, VisitsEveryPartInDocumentOrderWithItsParentAndDepth) {
    auto root = Parse(kTree);
    std::vector<std::string> order;
    std::vector<std::size_t> depths;
    std::vector<std::string> parents;
    const auto walk = WalkParts(*root);
    for (auto it = walk.begin(); it != walk.end(); ++it) {
        order.push_back(it->Description());
        depths.push_back(it.Depth());
        // Parent() is null for the part the walk starts at, here the root.
        parents.push_back(it.Parent() ? it.Parent()->Description() : "none");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"root", "1", "1.1", "1.2", "2", "2.1", "3"}));
    EXPECT_EQ(depths, (std::vector<std::size_t>{0, 1, 2, 2, 1, 2, 1}));
    EXPECT_EQ(parents, (std::vector<std::string>{"none", "root", "1", "1", "root", "2", "root"}));

    // From a nested part, the walk stays inside it; a const tree walks alike.
    std::vector<std::string> inside;
    for (const TMimePart& part : WalkParts(static_cast<const TMimePart&>(*root->PartAt(0))))
        inside.push_back(part.Description());
    EXPECT_EQ(inside, (std::vector<std::string>{"1", "1.1", "1.2"}));

    // A part without nested parts is a walk of one; parts can be changed on the way.
    TMimePart single;
    for (TMimePart& part : WalkParts(single)) part.SetFileName("seen");
    EXPECT_EQ(single.FileName(), "seen");
    // begin and end come from two separate walks, so an iterator from one walk must compare equal
    // to the end of another.
    EXPECT_EQ(std::distance(WalkParts(single).begin(), WalkParts(single).end()), 1);
}

TEST(PartWalk, WalksAnyDepthWithoutRecursion) {
    auto root = std::make_unique<TMimePart>();
    TMimePart* part = root.get();
    constexpr int kDepth = 200000;
    // Each level adds two parts, a leaf and the next level, so 200000 levels give 2 * 200000 + 1
    // parts with the root; a recursive walk would need one call frame per level.
    for (int i = 0; i < kDepth; ++i) {
        part->AppendPart();  // a leaf beside each level's way down
        part = &part->AppendPart();
    }
    std::size_t count = 0, deepest = 0;
    const auto walk = WalkParts(*root);
    for (auto it = walk.begin(); it != walk.end(); ++it) {
        ++count;
        deepest = std::max(deepest, it.Depth());
    }
    EXPECT_EQ(count, 2u * kDepth + 1);
    EXPECT_EQ(deepest, static_cast<std::size_t>(kDepth));
}
