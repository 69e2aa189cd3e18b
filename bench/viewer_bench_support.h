// What the message-window benchmarks share: an offscreen platform, the message
// written to a temporary file for the window to load, and times in milliseconds.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

// Call before the QApplication exists.
inline void UseOffscreenPlatform() {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

inline double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Writes the message under a name of this process in the temporary folder; the caller removes it.
inline std::filesystem::path WriteBenchMessage(const std::string& tag, const std::string& message) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("cwm-bench-" + tag + "-" + std::to_string(getpid()) + ".cwm");
    std::ofstream(path, std::ios::binary).write(message.data(), static_cast<std::streamsize>(message.size()));
    return path;
}
