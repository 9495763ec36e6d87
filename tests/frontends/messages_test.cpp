// SPDX-License-Identifier: MIT
// The native hosts' catalogue: every text in both languages with the same
// places for what is put in, the language the desktop asks for, and no
// message written to a person from outside the catalogue.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "frontends/messages.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> Placeholders(std::string_view text) {
    std::set<std::string> found;
    for (size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1)) {
        if (at + 1 < text.size() && text[at + 1] >= '1' && text[at + 1] <= '9') {
            found.insert(std::string(text.substr(at, 2)));
        }
    }
    return found;
}

TEST(Messages, EveryTextHasBothLanguagesWithTheSamePlaceholders) {
    for (size_t i = 0; i < static_cast<size_t>(Text::Count); ++i) {
        const Text id = static_cast<Text>(i);
        const std::string_view english = CatalogueText(Language::English, id);
        const std::string_view french = CatalogueText(Language::French, id);
        EXPECT_FALSE(english.empty()) << "text " << i;
        EXPECT_FALSE(french.empty()) << "text " << i << ": " << english;
        EXPECT_EQ(Placeholders(english), Placeholders(french)) << english << "\n" << french;
        // Each line of a help text ends where the other's might not: no
        // blank at either end of a line.
        for (std::string_view text : {english, french}) {
            EXPECT_EQ(text.find(" \n"), std::string_view::npos) << text;
            EXPECT_EQ(text.find("\n "), std::string_view::npos) << text;
        }
    }
}

TEST(Messages, SayPutsEachValueInItsPlaceInEitherLanguage) {
    EXPECT_EQ(SayIn(Language::English, Text::OptionNotANumber, {"--scale", "99", "1", "16"}),
              "option --scale: '99' is not a number from 1 to 16");
    EXPECT_EQ(SayIn(Language::French, Text::OptionNotANumber, {"--scale", "99", "1", "16"}),
              "option --scale : « 99 » n'est pas un nombre de 1 à 16");
    // A value that holds a placeholder or a percent sign is put in as it is.
    EXPECT_EQ(SayIn(Language::English, Text::SavedIn, {"%2%", "/a/%1"}), "%2% saved in /a/%1");
    EXPECT_EQ(SayIn(Language::English, Text::Saved, {}), "%1 saved") << "a value not given stays a mark";
}

TEST(Messages, FrenchWhereTheDesktopAsksForItEnglishOtherwise) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        Language language;
    };
    const Case cases[] = {
        {nullptr, nullptr, "fr_FR.UTF-8", Language::French},
        {nullptr, nullptr, "fr", Language::French},
        {nullptr, nullptr, "fr_CA", Language::French},
        {nullptr, nullptr, "en_GB.UTF-8", Language::English},
        {nullptr, nullptr, "C", Language::English},
        {nullptr, nullptr, nullptr, Language::English},
        {nullptr, "fr_BE.UTF-8", "en_US.UTF-8", Language::French},
        {nullptr, "C", "fr_FR.UTF-8", Language::English},
        {"C", "fr_FR.UTF-8", "fr_FR.UTF-8", Language::English},
        {"fr_FR.UTF-8", "C", "en_US", Language::French},
        // Set but empty counts as unset.
        {"", "", "fr_FR.UTF-8", Language::French},
        {"", "de_DE", "fr_FR.UTF-8", Language::English},
        {nullptr, nullptr, "french", Language::French},  // the old alias
        {nullptr, nullptr, "fy_NL", Language::English},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageOf(c.lcAll, c.lcMessages, c.lang), c.language)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

// The calls that put words before a person in the native hosts, and the
// reasons their files give; a string written into one of them must come
// from the catalogue.
TEST(Messages, NoHostMessageIsWrittenOutsideTheCatalogue) {
    const fs::path root = fs::path(M13_TEST_DATA) / "../..";
    std::vector<fs::path> sources = {root / "src/main.cpp", root / "src/frontends/process_streams.cpp",
                                     root / "src/frontends/keeper.cpp", root / "src/frontends/dump.cpp"};
    for (const char* folder : {"src/frontends/sdl", "src/frontends/headless", "src/frontends/gif", "src/frontends/live",
                               "src/frontends/session"}) {
        for (const auto& entry : fs::directory_iterator(root / folder)) {
            if (entry.path().extension() == ".cpp") {
                sources.push_back(entry.path());
            }
        }
    }
    const std::regex call(
        R"((fprintf\(\s*stderr|fputs\(|\bprintf\(|\bputs\(|\bFail\(|\bRefuse\(|\bNotify\(|\badd\(|\b(?:error|why|message_|endMessage_) = |snprintf\(why))");
    const std::regex literal(R"re("((?:[^"\\]|\\.)*)")re");
    // What a format or an escape leaves, an option's name and the program's.
    const std::regex unworded(R"(%[-0-9.]*(?:zu|llu|s|d|f)|\\[nt]|--[a-z-]+|m13paint)");
    const std::regex word("[A-Za-z]{3,}");
    for (const fs::path& source : sources) {
        const std::string text = ReadFile(source);
        ASSERT_FALSE(text.empty()) << source;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it) {
            const size_t start = static_cast<size_t>(it->position());
            const size_t end = text.find(";\n", start);
            const std::string statement = text.substr(start, end - start);
            for (auto lit = std::sregex_iterator(statement.begin(), statement.end(), literal);
                 lit != std::sregex_iterator(); ++lit) {
                const std::string left = std::regex_replace((*lit)[1].str(), unworded, "");
                EXPECT_FALSE(std::regex_search(left, word))
                    << source.filename() << ": a message outside the catalogue: " << statement;
            }
        }
    }
}

}  // namespace
