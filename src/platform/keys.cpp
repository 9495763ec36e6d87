#include "keys.h"

namespace {

struct NamedKey {
    std::string_view name;
    KeyCodes codes;
};

constexpr NamedKey NamedKeys[] = {
    {"space", {0x20, 0x39}}, {"enter", {0x0D, 0x1C}}, {"esc", {0x1B, 0x01}},
    {"tab", {0x09, 0x0F}},   {"backspace", {0x08, 0x0E}},
    {"f1", {0, 0x3B}},  {"f2", {0, 0x3C}},  {"f3", {0, 0x3D}}, {"f4", {0, 0x3E}},
    {"f5", {0, 0x3F}},  {"f6", {0, 0x40}},  {"f7", {0, 0x41}}, {"f8", {0, 0x42}},
    {"f9", {0, 0x43}},  {"f10", {0, 0x44}}, {"f11", {0, 0x85}}, {"f12", {0, 0x86}},
    {"up", {0, 0x48}},  {"down", {0, 0x50}}, {"left", {0, 0x4B}}, {"right", {0, 0x4D}},
};

// Scan codes of the letters a..z, in the order of the alphabet.
constexpr uint8_t LetterScans[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

}  // namespace

bool LookUpKey(std::string_view given, KeyCodes& codes)
{
    // Names are case-blind: "Space", "ESC" and "A" name keys as the lower
    // case does ("A" is the a key; a capital is a CHAR SCAN pair).
    char lowered[16];
    if (given.size() > sizeof lowered) {
        return false;
    }
    for (size_t i = 0; i < given.size(); ++i) {
        char c = given[i];
        lowered[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    std::string_view name(lowered, given.size());
    if (name.size() == 1) {
        char c = name[0];
        if (c >= 'a' && c <= 'z') {
            codes = {static_cast<uint8_t>(c), LetterScans[c - 'a']};
            return true;
        }
        if (c >= '0' && c <= '9') {
            // The top row runs 1..9 then 0, scan codes 02h..0Bh.
            uint8_t scan = c == '0' ? 0x0B : static_cast<uint8_t>(0x02 + (c - '1'));
            codes = {static_cast<uint8_t>(c), scan};
            return true;
        }
    }
    for (const NamedKey& key : NamedKeys) {
        if (key.name == name) {
            codes = key.codes;
            return true;
        }
    }
    return false;
}

std::string_view KeyName(KeyCodes codes)
{
    constexpr std::string_view Singles = "abcdefghijklmnopqrstuvwxyz0123456789";
    size_t at = codes.character == 0 ? std::string_view::npos : Singles.find(static_cast<char>(codes.character));
    if (at != std::string_view::npos) {
        KeyCodes looked{};
        std::string_view name = Singles.substr(at, 1);
        return LookUpKey(name, looked) && looked.scan == codes.scan ? name : std::string_view{};
    }
    for (const NamedKey& key : NamedKeys) {
        if (key.codes.character == codes.character && key.codes.scan == codes.scan) {
            return key.name;
        }
    }
    return {};
}

std::string_view KeyNameList() { return "space, enter, esc, tab, backspace, a..z, 0..9, f1..f12, up, down, left, right"; }
