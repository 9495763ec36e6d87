// SPDX-License-Identifier: MIT
#include "support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

// Reads and writes whole files in binary mode, and gives tests a place of their own to do it in.
// ReadBytes rests on ReadFile, so an unreadable file comes out empty from both. TestFolder leaves
// its folder to the caller, while a ScratchDir owns one and deletes it in its destructor.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    const std::string bytes = ReadFile(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing flushes what is still buffered, so a full disk may show only here; the check has to
    // come after it.
    out.close();
    return !out.fail();
}

std::filesystem::path TestFolder(const std::string& kind) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? test->name() : "outside-a-test";
    std::replace(name.begin(), name.end(), '/', '-');
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("m13-" + kind + "-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "m13-test-XXXXXX").string();
    // Fills in the X's in place, so the buffer must be writable; the result points into it, and
    // path_ takes a copy.
    const char* made = mkdtemp(pattern.data());
    if (made == nullptr) {
        std::abort();  // no test can go on without a place to work
    }
    path_ = made;
}

ScratchDir::~ScratchDir() {
    // An exception leaving a destructor would end the program, hence the overload that reports
    // instead.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::Write(const std::string& name, const std::string& bytes) const {
    const std::string p = path_ + "/" + name;
    WriteFile(p, bytes);
    return p;
}

std::set<std::string> ScratchDir::Names() const { return NamesIn(path_); }

std::set<std::string> NamesIn(const std::string& dir) {
    std::set<std::string> names;
    std::error_code error;
    // Opening and stepping both report through `error`, where a plain ++ would throw. A failure
    // midway ends the walk with the names found so far.
    for (auto it = std::filesystem::directory_iterator(dir, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        names.insert(it->path().filename().string());
    }
    return names;
}
