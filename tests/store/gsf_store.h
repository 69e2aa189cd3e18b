// Test fixtures: compound files written by libgsf, an implementation that is not ours,
// in temporary folders that go away with the fixture object.
#pragma once

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace storetest {

// One stream for WriteStore to write. Name and bytes are std::string, so the bytes may hold zero
// bytes and any length.
struct StoreItem {
    std::string name;
    std::string data;
    // Non-empty: the stream goes into a sub-storage of this name, not into the root.
    std::string folder;
};

// A folder that is created, with a unique name under the system temporary folder, when the object
// is constructed, and deleted with its contents when the object is destroyed.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "store_test_XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place in pattern's buffer, so after a successful call
        // pattern holds the created path. A failure throws, so path_ is never left unset.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        // The folder itself gets full owner rights first, so that a test that locked it still lets
        // remove_all in. The error_code overloads keep the destructor from throwing.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    // Only joins the name to the folder's path. Nothing is created.
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Writes a compound file with libgsf; sectorSize is 512 or 4096.
inline void WriteStore(const std::string& path, const std::vector<StoreItem>& items, unsigned sectorSize = 512) {
    // The ASSERT_ macros below only return from this void function on failure, so callers must
    // check for a fatal failure themselves.
    GError* error = nullptr;
    GsfOutput* sink = gsf_output_stdio_new(path.c_str(), &error);
    ASSERT_NE(sink, nullptr) << (error ? error->message : "");
    GsfOutfile* root = gsf_outfile_msole_new_full(sink, sectorSize, 64);
    ASSERT_NE(root, nullptr);
    // From here on root holds the sink. This releases only the reference that gsf_output_stdio_new
    // returned.
    g_object_unref(sink);
    // Sub-storages opened so far, by folder name. Items that name the same folder share one
    // storage, created for the first of them. Each stays open until every stream is written.
    std::vector<std::pair<std::string, GsfOutfile*>> folders;
    for (const auto& item : items) {
        GsfOutfile* parent = root;
        if (!item.folder.empty()) {
            parent = nullptr;
            for (auto& [name, folder] : folders)
                if (name == item.folder) parent = folder;
            if (parent == nullptr) {
                // TRUE makes the child a storage rather than a stream.
                parent = GSF_OUTFILE(gsf_outfile_new_child(root, item.folder.c_str(), TRUE));
                folders.emplace_back(item.folder, parent);
            }
        }
        GsfOutput* child = gsf_outfile_new_child(parent, item.name.c_str(), FALSE);
        ASSERT_NE(child, nullptr);
        ASSERT_TRUE(gsf_output_write(child, item.data.size(), reinterpret_cast<const guint8*>(item.data.data())));
        // Each stream is closed before the next child is opened.
        ASSERT_TRUE(gsf_output_close(child));
        g_object_unref(child);
    }
    // Folders are closed after all streams and before the root. Closing the root at the end writes
    // the file out.
    for (auto& [name, folder] : folders) {
        gsf_output_close(GSF_OUTPUT(folder));
        g_object_unref(folder);
    }
    ASSERT_TRUE(gsf_output_close(GSF_OUTPUT(root)));
    g_object_unref(root);
}

// Deterministic bytes of every value, different for each seed.
inline std::string Bytes(size_t size, uint32_t seed) {
    std::string s(size, '\0');
    // Three shift-xor steps per byte, and the top byte of the state becomes the output. For seed
    // 0: x = 1, then 8193, 8193, 270369, so the first byte is 0.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

inline std::string ReadFile(const std::string& path) {
    // Binary mode, so no line-end translation. A file that cannot be opened yields an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::string& path, const std::string& data) {
    // Truncates any earlier content. A failure to open or write is silent.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

}  // namespace storetest
