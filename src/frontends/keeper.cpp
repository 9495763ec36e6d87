// SPDX-License-Identifier: MIT
#include "keeper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "messages.h"
#include "shown.h"

// The browser's libc (where the page's timelapse maker writes into its
// memory) has no renameat2: there it fails as on a kernel without it, and
// the fallbacks for such file systems serve.
#if defined(__EMSCRIPTEN__)
#define RENAME_NOREPLACE (1 << 0)
#define RENAME_EXCHANGE (1 << 1)
static int renameat2(int, const char*, int, const char*, unsigned) {
    errno = ENOSYS;
    return -1;
}
#endif

namespace {

constexpr int MaxNumberedName = 999999;
constexpr mode_t FolderMode = 0755;

// Set by a host whose run a signal can end: nonzero once one has come.
const volatile std::sig_atomic_t* stopNote = nullptr;

bool Stopping() { return stopNote != nullptr && *stopNote != 0; }

// A regular file this run reads.
struct InputFile {
    dev_t dev;
    ino_t ino;
    std::string reason;  // "it is the file --replay PATH reads"
};
std::vector<InputFile> inputs;

// A file being written, as its writer opened it, and the regular file its
// name held then, if any: what it may not be, and what to undo at a start
// that fails.
struct Writing {
    OutputFile file;
    bool onFile = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string shown;
};
std::vector<Writing> writing;
int lastId = 0;

void List(OutputFile& file, const std::string& path, const struct stat* target) {
    Writing w;
    file.id = ++lastId;
    w.file = file;
    w.onFile = target != nullptr;
    if (target != nullptr) {
        w.dev = target->st_dev;
        w.ino = target->st_ino;
    }
    w.shown = ShownWord(path, MaxShownPath);
    writing.push_back(std::move(w));
}

void Unlist(const OutputFile& file) {
    std::erase_if(writing, [&](const Writing& w) { return w.file.id == file.id; });
}

const InputFile* InputAt(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) {
        return nullptr;  // a stream (a FIFO, a terminal) is no file to lose
    }
    for (const InputFile& in : inputs) {
        if (in.dev == st.st_dev && in.ino == st.st_ino) {
            return &in;
        }
    }
    return nullptr;
}

const std::string& ReadBy(const InputFile& in) { return in.reason; }

// Whether another file this run writes is `target` or will take the name
// `file` is to have: the later of the two would replace the earlier.
bool WrittenAlready(const OutputFile& file, const struct stat* target) {
    for (const Writing& w : writing) {
        if (target != nullptr && w.onFile && w.dev == target->st_dev && w.ino == target->st_ino) {
            return true;
        }
        if (!file.base.empty() && w.file.base == file.base && w.file.folderDev == file.folderDev &&
            w.file.folderIno == file.folderIno) {
            return true;
        }
    }
    return false;
}

// The folder a path names a file in, opened to work in; the file's own name
// in `base`. -1 with errno set when it cannot be.
int OpenFolderOf(const std::string& path, std::string& base) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") {
        errno = EISDIR;
        return -1;
    }
    return open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// A new file in the folder under a short name of its own, so that it fits
// beside any legal name (a final name may use all 255 bytes a name can have).
int CreateTemporary(int folder, std::string& name) {
    static uint64_t counter = 0;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t x = uint64_t(getpid()) << 40 ^ ++counter * 0x9E3779B97F4A7C15u ^
                     uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        x ^= x >> 31;
        x *= 0xBF58476D1CE4E5B9u;
        x ^= x >> 29;
        name = "m13paint-";
        for (int i = 0; i < 6; ++i, x /= 62) {
            name.push_back(letters[x % 62]);
        }
        name += ".tmp";
        // The mode before the umask: a new file gets the usual permissions.
        int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

bool WrittenInPlace(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISREG(mode); }

bool OpenFolder(const std::string& path, OutputFile& file, std::string& why) {
    int folder = OpenFolderOf(path, file.base);
    struct stat own {};
    if (folder < 0 || fstat(folder, &own) != 0) {
        why = std::strerror(errno);
        if (folder >= 0) {
            close(folder);
        }
        return false;
    }
    file.folder = folder;
    file.folderDev = own.st_dev;
    file.folderIno = own.st_ino;
    return true;
}

// A new or regular file: written into a temporary beside it, renamed over
// the name once whole; a file replaced keeps its permissions.
bool OpenReplacing(const std::string& path, const struct stat* old, OutputFile& file, std::string& why) {
    if (!OpenFolder(path, file, why)) {
        return false;
    }
    file.fd = CreateTemporary(file.folder, file.temp);
    if (file.fd < 0) {
        why = std::strerror(errno);
        close(file.folder);
        file.folder = -1;
        return false;
    }
    if (old != nullptr) {
        fchmod(file.fd, old->st_mode & 07777);
    }
    return true;
}

// A name no file has, made now, exclusively: EEXIST in errno when taken.
bool OpenCreated(const std::string& path, mode_t mode, OutputFile& file, std::string& why) {
    if (!OpenFolder(path, file, why)) {
        return false;
    }
    struct stat made {};
    file.fd = openat(file.folder, file.base.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (file.fd < 0 || fstat(file.fd, &made) != 0) {
        const int err = errno;
        why = std::strerror(err);
        if (file.fd >= 0) {
            close(file.fd);
            unlinkat(file.folder, file.base.c_str(), 0);
            file.fd = -1;
        }
        close(file.folder);
        file.folder = -1;
        errno = err;
        return false;
    }
    file.created = true;
    file.placeholderDev = made.st_dev;
    file.placeholderIno = made.st_ino;
    return true;
}

// A FIFO, a character device, or a regular file reached through a link:
// written into as it is, so that a dump can go down a pipe or to
// /dev/stdout. A regular file is emptied first, as a redirection would, and
// emptied again if the write fails, so that it never holds half a file.
bool OpenInPlace(const std::string& path, OutputFile& file, std::string& why) {
    struct stat target {};
    if (stat(path.c_str(), &target) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!WrittenInPlace(target.st_mode)) {
        why = S_ISDIR(target.st_mode) ? std::strerror(EISDIR) : Say(Text::NotWritable);
        return false;
    }
    // A FIFO's open waits for a reader, as a shell's redirection does, but
    // not past a signal that ends the run (it interrupts the wait), and not
    // at all once the run is ending.
    const bool stopping = Stopping();
    int fd = -1;
    do {
        fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (stopping ? O_NONBLOCK : 0));
    } while (fd < 0 && errno == EINTR && !Stopping());
    if (fd < 0) {
        const bool unread = errno == EINTR || (stopping && errno == ENXIO);
        why = unread ? Say(Text::EndedWaitingForReader) : std::strerror(errno);
        return false;
    }
    if (stopping) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);  // a reader is there: the write waits for it
    }
    // What was opened is what gets written, whatever the name became since.
    if (fstat(fd, &target) != 0 || !WrittenInPlace(target.st_mode)) {
        why = Say(Text::NotWritable);
        close(fd);
        return false;
    }
    if (const InputFile* in = InputAt(target)) {
        why = ReadBy(*in);
        close(fd);
        return false;
    }
    if (S_ISREG(target.st_mode) && WrittenAlready(file, &target)) {
        why = Say(Text::WrittenAlready);
        close(fd);
        return false;
    }
    if (S_ISREG(target.st_mode) && (ftruncate(fd, 0) != 0 || (file.kept = dup(fd)) < 0)) {
        why = std::strerror(errno);
        close(fd);
        return false;
    }
    file.fd = fd;
    return true;
}

// Whether `name` in the file's folder is the empty file that reserved it,
// or the one made at its name.
bool HoldsPlaceholder(const OutputFile& file, const std::string& name) {
    struct stat st {};
    return fstatat(file.folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == file.placeholderDev &&
           st.st_ino == file.placeholderIno;
}

// Gives the temporary `temp` the name `name` unless that is taken: 0, or the
// errno (EEXIST for a taken name). A file system without hard links has a
// rename that refuses to replace instead.
int Claim(int folder, const std::string& temp, const std::string& name, bool& tempGone) {
    if (linkat(folder, temp.c_str(), folder, name.c_str(), 0) == 0) {
        return 0;
    }
    int err = errno;
    if (err == EPERM || err == EOPNOTSUPP) {
        if (renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) {
            tempGone = true;
            return 0;
        }
        err = errno;
    }
    return err;
}

// The temporary takes the reserved name in one step, by exchanging it
// with the placeholder, which is then removed; anything else found there is
// put back. 0, or the errno that says why not.
int TakeReserved(OutputFile& file, bool& tempGone) {
    if (renameat2(file.folder, file.temp.c_str(), file.folder, file.base.c_str(), RENAME_EXCHANGE) == 0) {
        if (HoldsPlaceholder(file, file.temp)) {
            tempGone = true;
            unlinkat(file.folder, file.temp.c_str(), 0);
            return 0;
        }
        renameat2(file.folder, file.temp.c_str(), file.folder, file.base.c_str(), RENAME_EXCHANGE);
        return EEXIST;
    }
    int err = errno;
    if (err == ENOENT) {
        return Claim(file.folder, file.temp, file.base, tempGone);  // the placeholder went
    }
    if ((err == EINVAL || err == ENOSYS) && HoldsPlaceholder(file, file.base)) {
        // No exchange on this file system: a rename over the placeholder.
        if (renameat(file.folder, file.temp.c_str(), file.folder, file.base.c_str()) == 0) {
            tempGone = true;
            return 0;
        }
        return errno;
    }
    return err == EINVAL || err == ENOSYS ? EEXIST : err;
}

std::string NumberedName(int n, const std::string& extension) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "m13paint-%03d.", n);
    return buffer + extension;
}

std::string ExtensionOf(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? "" : name.substr(dot + 1);
}

// The temporary takes the first free numbered name but `avoided`: 0 or the
// errno, `name` set to the last one tried.
int ClaimNumbered(OutputFile& file, const std::string& extension, std::string& name, bool& tempGone) {
    int err = EEXIST;
    for (int n = 1; err == EEXIST && n <= MaxNumberedName; ++n) {
        name = NumberedName(n, extension);
        err = name == file.avoided ? EEXIST : Claim(file.folder, file.temp, name, tempGone);
    }
    return err;
}

// What a file being written has left on disk, undone: its temporary, the
// name it reserved or made, a file written in place emptied.
void RemoveTraces(const OutputFile& file) {
    if (file.kept >= 0 && ftruncate(file.kept, 0) != 0) {
        // Nothing more can be done for it: the write has failed already.
    }
    if (file.folder >= 0) {
        if (!file.temp.empty()) {
            unlinkat(file.folder, file.temp.c_str(), 0);
        }
        if ((file.reserved || file.created) && HoldsPlaceholder(file, file.base)) {
            unlinkat(file.folder, file.base.c_str(), 0);
        }
    }
}

// The file is done with, named or abandoned: nothing of it to remove any
// more, and no longer among the files being written.
void Release(OutputFile& file) {
    if (file.kept >= 0) {
        close(file.kept);
        file.kept = -1;
    }
    if (file.folder >= 0) {
        close(file.folder);
        file.folder = -1;
    }
    file.reserved = false;
    file.created = false;
    Unlist(file);
}

bool Open(const std::string& path, OutputFile& file, std::string& why, OutputKind kind) {
    // The system would take the name as cut there, and write another file.
    if (path.find('\0') != std::string::npos) {
        why = Say(Text::NameHoldsNul);
        return false;
    }
    struct stat name {};
    struct stat target {};
    // Made beside the name, but its place is another file's of this run.
    auto refused = [&] {
        close(file.fd);
        file.fd = -1;
        AbandonOutputFile(file);
        why = Say(Text::WrittenAlready);
        return false;
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (lstat(path.c_str(), &name) == 0) {
            if (!S_ISREG(name.st_mode)) {
                if (!OpenInPlace(path, file, why)) {
                    return false;
                }
                fstat(file.fd, &target);
                List(file, path, S_ISREG(target.st_mode) ? &target : nullptr);
                return true;
            }
            if (const InputFile* in = InputAt(name)) {
                why = ReadBy(*in);
                return false;
            }
            if (!OpenReplacing(path, &name, file, why)) {
                return false;
            }
            if (WrittenAlready(file, &name)) {
                return refused();
            }
            List(file, path, &name);
            return true;
        }
        if (errno != ENOENT) {
            why = std::strerror(errno);
            return false;
        }
        if (kind == OutputKind::Whole) {
            if (!OpenReplacing(path, nullptr, file, why)) {
                return false;
            }
        } else if (!OpenCreated(path, 0666, file, why)) {
            if (errno == EEXIST) {
                continue;  // made meanwhile: a file like any other
            }
            return false;
        }
        if (WrittenAlready(file, nullptr)) {
            return refused();
        }
        List(file, path, nullptr);
        return true;
    }
    why = std::strerror(EEXIST);
    return false;
}

}  // namespace

void SetOutputStopNote(const volatile std::sig_atomic_t* note) { stopNote = note; }

bool OpenOutputFile(const std::string& path, OutputFile& file, std::string& why, OutputKind kind) {
    return Open(path, file, why, kind);
}

bool OpenNumberedOutputFile(const std::string& folder, const char* extension, const OutputFile* avoid, OutputFile& file,
                            std::string& name, std::string& why) {
    name = PathInFolder(folder, NumberedName(1, extension));
    if (!MakeFolders(folder.empty() ? "." : folder, FolderMode, why) || !OpenReplacing(name, nullptr, file, why)) {
        return false;
    }
    const bool sameFolder = avoid != nullptr && avoid->folder >= 0 && avoid->folderDev == file.folderDev &&
                            avoid->folderIno == file.folderIno;
    for (int n = 1; n <= MaxNumberedName; ++n) {
        const std::string base = NumberedName(n, extension);
        name = PathInFolder(folder, base);
        if (sameFolder && avoid->base == base) {
            file.avoided = base;
            continue;
        }
        int fd = openat(file.folder, base.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        struct stat placeholder {};
        if (fd < 0 || fstat(fd, &placeholder) != 0) {
            why = std::strerror(errno);
            if (fd >= 0) {
                close(fd);
                unlinkat(file.folder, base.c_str(), 0);
            }
            break;
        }
        close(fd);
        file.base = base;
        file.reserved = true;
        file.placeholderDev = placeholder.st_dev;
        file.placeholderIno = placeholder.st_ino;
        List(file, name, nullptr);
        return true;
    }
    if (why.empty()) {
        why = Say(Text::NumberedNamesTaken);
    }
    close(file.fd);
    file.fd = -1;
    AbandonOutputFile(file);
    return false;
}

bool OpenNewOutputFile(const std::string& path, mode_t mode, OutputFile& file, std::string& why) {
    if (!OpenCreated(path, mode, file, why)) {
        return false;
    }
    List(file, path, nullptr);
    return true;
}

bool OpenOutputFileNumberedLater(const std::string& folder, const char* extension, OutputFile& file, std::string& why) {
    const std::string first = PathInFolder(folder, NumberedName(1, extension));
    if (!MakeFolders(folder.empty() ? "." : folder, FolderMode, why) || !OpenReplacing(first, nullptr, file, why)) {
        return false;
    }
    file.base.clear();
    file.numbered = extension;
    List(file, first, nullptr);
    return true;
}

std::string PathInFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder == ".") {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool CommitOutputFile(OutputFile& file, std::string& name, std::string& why) {
    name = file.base;
    if (file.folder < 0 || file.temp.empty()) {
        Release(file);  // written where it lies
        return true;
    }
    bool tempGone = false;
    int err = 0;
    if (file.base.empty()) {
        err = ClaimNumbered(file, file.numbered, name, tempGone);
    } else if (!file.reserved) {
        err = renameat(file.folder, file.temp.c_str(), file.folder, file.base.c_str()) == 0 ? 0 : errno;
        tempGone = err == 0;
    } else {
        err = TakeReserved(file, tempGone);
        // Its place taken meanwhile: the next free number, claimed as
        // screenshots claim theirs.
        if (err == EEXIST) {
            err = ClaimNumbered(file, ExtensionOf(file.base), name, tempGone);
        }
    }
    if (err != 0) {
        why = err == EEXIST ? Say(Text::NumberedNamesTaken) : std::strerror(err);
        return false;
    }
    if (!tempGone) {
        unlinkat(file.folder, file.temp.c_str(), 0);
    }
    Release(file);
    return true;
}

void AbandonOutputFile(OutputFile& file) {
    RemoveTraces(file);
    Release(file);
}

void AbandonUnfinishedOutputs() {
    for (const Writing& w : writing) {
        RemoveTraces(w.file);
    }
    writing.clear();
}

std::string NoteInputFile(const std::string& option, const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return "";
    }
    inputs.push_back(InputFile{st.st_dev, st.st_ino, Say(Text::ReadByOption, {option, ShownWord(path, MaxShownPath)})});
    for (const Writing& w : writing) {
        if (w.onFile && w.dev == st.st_dev && w.ino == st.st_ino) {
            return Say(Text::CannotWrite, {w.shown, ReadBy(inputs.back())});
        }
    }
    return "";
}

void NoteStandardInput() {
    struct stat st {};
    if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
        inputs.push_back(InputFile{st.st_dev, st.st_ino, Say(Text::ReadAsStandardInput)});
    }
}

std::string ReadByThisRun(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return "";
    }
    const InputFile* in = InputAt(st);
    return in != nullptr ? ReadBy(*in) : "";
}

bool MakeFolders(const std::string& path, mode_t lastMode, std::string& why) {
    if (path.empty()) {
        why = std::strerror(ENOENT);
        return false;
    }
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const bool last = end == std::string::npos;
        const std::string folder = path.substr(0, end);
        const mode_t mode = last ? lastMode : FolderMode;
        if (!folder.empty() && folder.back() != '/') {
            if (mkdir(folder.c_str(), mode) == 0) {
                // The umask would narrow it: 0755 is for others to read.
                chmod(folder.c_str(), mode);
            } else if (errno != EEXIST) {
                why = std::strerror(errno);
                return false;
            }
        }
        if (last) {
            break;
        }
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = std::strerror(ENOTDIR);
        return false;
    }
    return true;
}
