// SPDX-License-Identifier: MIT
#include "pictures_folder.h"

#include <cstdlib>
#include <fstream>

namespace {

// user-dirs.dirs is a few lines; a larger file is none the desktop wrote.
constexpr std::streamsize MaxUserDirsBytes = 64 * 1024;

std::string Absolute(const char* value) {
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

}  // namespace

std::string PicturesFolderIn(std::string_view userDirs, const std::string& home) {
    constexpr std::string_view Key = "XDG_PICTURES_DIR=\"";
    constexpr std::string_view Home = "$HOME";
    std::string found;
    while (!userDirs.empty()) {
        const size_t end = userDirs.find('\n');
        std::string_view line = userDirs.substr(0, end);
        userDirs = end == std::string_view::npos ? std::string_view() : userDirs.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        if (!line.starts_with(Key)) {
            continue;
        }
        line.remove_prefix(Key.size());
        // The value as the desktop quotes it: a backslash keeps the next
        // character; $HOME only at the start.
        std::string value;
        bool closed = false;
        for (size_t i = 0; i < line.size() && !closed; ++i) {
            if (line[i] == '"') {
                closed = true;
            } else if (line[i] == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else {
                value += line[i];
            }
        }
        if (!closed) {
            continue;
        }
        if (value.starts_with(Home) && (value.size() == Home.size() || value[Home.size()] == '/')) {
            value = home.empty() ? std::string() : home + value.substr(Home.size());
        }
        if (value.starts_with('/')) {
            found = value;  // the last line that says wins, as the shell reads it
        }
    }
    return found;
}

std::string PicturesFolder() {
    std::string folder = Absolute(std::getenv("XDG_PICTURES_DIR"));
    const char* homeValue = std::getenv("HOME");
    const std::string home = homeValue != nullptr ? homeValue : "";
    if (folder.empty()) {
        std::string config = Absolute(std::getenv("XDG_CONFIG_HOME"));
        if (config.empty() && !home.empty()) {
            config = home + "/.config";
        }
        if (!config.empty()) {
            std::ifstream file(config + "/user-dirs.dirs", std::ios::binary);
            std::string text(MaxUserDirsBytes, '\0');
            file.read(text.data(), MaxUserDirsBytes);
            text.resize(static_cast<size_t>(file.gcount()));
            folder = PicturesFolderIn(text, home);
        }
    }
    if (folder.empty() && !home.empty()) {
        folder = home + "/Pictures";
    }
    // "/data/pics/" names the folder "/data/pics" does; the path shown once.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder.empty() ? "." : folder == "/" ? "/m13paint" : folder + "/m13paint";
}
