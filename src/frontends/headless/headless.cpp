#include "headless.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../../app/lifecycle.h"
#include "../shown.h"
#include "headless_machine.h"
#include "script.h"

namespace {

[[noreturn]] void Refuse(const std::string& message)
{
    std::fprintf(stderr, "m13paint: %s\n", message.c_str());
    std::exit(2);
}

// The whole script, or the process ends with a message. It is read in
// pieces and only up to the limit, so a huge or endless file costs nothing.
std::string ReadScript(const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        int err = errno;
        Refuse("cannot read script " + ShownWord(path, MaxShownPath) + ": " + std::strerror(err));
    }
    std::string text;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        text.append(chunk, n);
        if (text.size() > MaxScriptBytes) {
            std::fclose(file);
            Refuse("script " + ShownWord(path, MaxShownPath) + " is larger than 16 MiB; refusing it");
        }
    }
    if (std::ferror(file)) {
        int err = errno;
        std::fclose(file);
        Refuse("cannot read script " + ShownWord(path, MaxShownPath) + ": " + std::strerror(err));
    }
    std::fclose(file);
    return text;
}

}  // namespace

void RunHeadless(const char* scriptPath, MachineConfig config)
{
    std::string text = ReadScript(scriptPath);
    // The name as messages show it: it comes from the command line.
    const std::string shownName = ShownWord(scriptPath, MaxShownPath);
    std::vector<ScriptCommand> commands;
    std::string error;
    if (!ParseScript(text, shownName, commands, error)) {
        std::fprintf(stderr, "m13paint: %s\n", error.c_str());
        std::exit(2);
    }
    text = std::string();
    ApplyMachineLines(commands, config);
    // Kept for the whole process: the run ends in std::exit, never here.
    static HeadlessMachine* machine =
        new HeadlessMachine(std::move(commands), shownName, [](int status) { std::exit(status); });
    MachineReset(config, machine);
    machine->Start();
    RunProgram();
}
