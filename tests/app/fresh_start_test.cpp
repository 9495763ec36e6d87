// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/fresh_start.h"
#include "graphics/surface.h"
#include "support/process.h"
#include "textscreen/console.h"

namespace {

std::vector<StateVariable> AllListed() {
    std::vector<StateVariable> all;
    for (const auto lists : {ProgramStateLists, ProcessOnlyLists}) {
        for (const StateList* list : lists) {
            all.insert(all.end(), list->begin(), list->end());
        }
    }
    return all;
}

std::string Without(std::string text, const std::string& part) {
    for (size_t at; (at = text.find(part)) != std::string::npos;) {
        text.erase(at, part.size());
    }
    return text;
}

std::string Trimmed(const std::string& text) {
    const size_t from = text.find_first_not_of(' ');
    return from == std::string::npos ? "" : text.substr(from, text.find_last_not_of(' ') - from + 1);
}

// One symbol of `nm -f sysv`: Name|Value|Class|Type|Size|Line|Section.
struct Symbol {
    std::string object;  // the archive member it is defined in
    std::string name;
    char kind = 0;  // nm's class letter: lower case for a symbol of its file alone
    std::string type;
    std::string section;
};

std::vector<Symbol> ProgramSymbols() {
    RunOptions how;
    how.args = {"-C",
                "--defined-only",
                "-f",
                "sysv",
                M13_APP_LIBRARY,
                M13_GRAPHICS_LIBRARY,
                M13_INPUT_LIBRARY,
                M13_TEXTSCREEN_LIBRARY};
    const ProcessResult nm = RunProcess(M13_NM, how);
    EXPECT_EQ(nm.status, 0) << nm.err;
    std::vector<Symbol> symbols;
    std::istringstream lines(nm.out);
    std::string object;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Symbols from ")) {
            // "Symbols from .../libm13_app.a[editor.cpp.o]:" names the member.
            object = line.substr(line.find_last_of('/') + 1);
            object.pop_back();
            continue;
        }
        std::vector<std::string> fields;
        std::istringstream cut(line);
        for (std::string field; std::getline(cut, field, '|');) {
            fields.push_back(Trimmed(field));
        }
        if (fields.size() == 7 && fields[2].size() == 1) {
            symbols.push_back({object, fields[0], fields[2][0], fields[3], fields[6]});
        }
    }
    return symbols;
}

// Data the program writes: .bss and .data (and thread-local ones), but not
// .data.rel.ro, where the linker puts constant tables that hold addresses.
bool Writable(const Symbol& s) {
    const bool data = s.section.starts_with(".data") && !s.section.starts_with(".data.rel.ro");
    return (s.type == "OBJECT" || s.type == "TLS") &&
           (s.section.starts_with(".bss") || s.section.starts_with(".tbss") || s.section.starts_with(".tdata") || data);
}

bool MadeByTheCompiler(const std::string& name) {
    for (const char* made : {"guard variable for ", "vtable for ", "VTT for ", "construction vtable for ",
                             "typeinfo for ", "typeinfo name for ", "reference temporary #"}) {
        if (name.starts_with(made)) {
            return true;
        }
    }
    return name.starts_with("__") || name.starts_with(".") || name.starts_with("DW.ref.");
}

// A module that gains a variable and forgets its list breaks undo without a
// word: snapshots leave the variable out and a fresh start keeps its old
// value. The program's libraries tell every variable they define.
TEST(ProgramState, EveryWritableVariableOfTheModulesIsListed) {
    std::map<std::string, int> listed;
    for (const StateVariable& v : AllListed()) {
        ++listed[v.name];
    }
    // A file's own variables (an anonymous namespace's) may share a name
    // with another file's, so each counts; a shared one counts once.
    std::map<std::string, int> defined;
    std::map<std::string, std::string> where;
    std::set<std::string> shared;
    for (const Symbol& s : ProgramSymbols()) {
        if (!Writable(s) || MadeByTheCompiler(s.name)) {
            continue;
        }
        const std::string name = Without(s.name, "(anonymous namespace)::");
        if (std::islower(static_cast<unsigned char>(s.kind)) || shared.insert(name).second) {
            ++defined[name];
            where[name] += " " + s.object;
        }
    }
    ASSERT_GT(defined.size(), 20u) << "nm found hardly any of the program's variables";
    std::string missing;
    for (const auto& [name, count] : defined) {
        if (count > listed[name]) {
            missing += "\n  " + name + "  (in" + where[name] + ")";
        }
    }
    EXPECT_TRUE(missing.empty()) << "variables in no module's list; list each beside it in its module "
                                    "(a function's static variable moves out to its file to be listed):"
                                 << missing;
}

// The copy of the start values is taken at static initialisation, which
// holds only while every other module's variables are constant-initialised.
TEST(ProgramState, OnlyFreshStartRunsCodeAtStaticInitialisation) {
    std::string running;
    for (const Symbol& s : ProgramSymbols()) {
        if (s.name.starts_with("_GLOBAL__sub_I_") && s.object.find("[fresh_start.") == std::string::npos) {
            running += "\n  " + s.object;
        }
    }
    EXPECT_TRUE(running.empty()) << "a variable here has a dynamic initialiser, so its start value may not be "
                                    "the one a fresh start copies back:"
                                 << running;
}

TEST(ProgramState, ListedVariablesAreDistinctAndApart) {
    std::vector<StateVariable> all = AllListed();
    std::sort(all.begin(), all.end(), [](const StateVariable& a, const StateVariable& b) {
        return reinterpret_cast<uintptr_t>(a.address) < reinterpret_cast<uintptr_t>(b.address);
    });
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_GT(all[i].bytes, 0u) << all[i].name;
        if (i > 0) {
            const uintptr_t end = reinterpret_cast<uintptr_t>(all[i - 1].address) + all[i - 1].bytes;
            EXPECT_LE(end, reinterpret_cast<uintptr_t>(all[i].address))
                << all[i - 1].name << " and " << all[i].name << " overlap";
        }
    }
}

// Leaves the program's variables as the test found them.
class ProgramStateCopies : public testing::Test {
protected:
    void SetUp() override {
        found.resize(ProgramStateBytes());
        SaveProgramState(found.data());
    }
    void TearDown() override { RestoreProgramState(found.data()); }

    static void Scribble() {
        std::vector<uint8_t> pattern(ProgramStateBytes());
        for (size_t i = 0; i < pattern.size(); ++i) {
            pattern[i] = static_cast<uint8_t>(i * 7 + 1);
        }
        RestoreProgramState(pattern.data());
    }

    std::vector<uint8_t> found;
};

// Two variables start at something other than zero, and a clear that merely
// zeroed would get them wrong.
TEST_F(ProgramStateCopies, ClearPutsEveryVariableBackToItsStartValue) {
    Scribble();
    ClearProgramState();
    EXPECT_EQ(DefaultTextAttribute, 7);
    EXPECT_EQ(DrawTarget, VideoSurface);
    for (const StateList* list : ProgramStateLists) {
        for (const StateVariable& v : *list) {
            if (v.address == &DefaultTextAttribute || v.address == &DrawTarget) {
                continue;
            }
            const auto* bytes = static_cast<const uint8_t*>(v.address);
            EXPECT_TRUE(std::all_of(bytes, bytes + v.bytes, [](uint8_t b) { return b == 0; }))
                << v.name << " does not start at zero";
        }
    }
}

TEST_F(ProgramStateCopies, RestoreWritesBackWhatSaveRead) {
    Scribble();
    std::vector<uint8_t> saved(ProgramStateBytes());
    SaveProgramState(saved.data());
    ClearProgramState();
    RestoreProgramState(saved.data());
    std::vector<uint8_t> again(ProgramStateBytes());
    SaveProgramState(again.data());
    EXPECT_EQ(again, saved);
}

}  // namespace
