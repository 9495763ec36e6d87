// SPDX-License-Identifier: MIT
// Files for the tests: whole reads and writes, and scratch folders that
// clean up after themselves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

// The whole file as it is on disk; "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
// Replaces `path` with `bytes`; false when it could not be written whole.
bool WriteFile(const std::filesystem::path& path, const std::string& bytes);

// An empty folder named after the running test, under the temporary folder:
// m13-`kind`-PID-TEST (a parameterised test's slashes as dashes), emptied
// first if an earlier run left it. The fixture removes it (or keeps it to
// look at after a failure).
std::filesystem::path TestFolder(const std::string& kind);

// A folder of its own under the temporary folder, removed with everything in
// it when this goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    // The path of `name` inside, and that file written with `bytes`.
    std::string Write(const std::string& name, const std::string& bytes) const;
    // Every name in the folder, not below it.
    std::set<std::string> Names() const;

private:
    std::string path_;
};

// The names in folder `dir`; none when it is not one.
std::set<std::string> NamesIn(const std::string& dir);
