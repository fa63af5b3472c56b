// SPDX-License-Identifier: MIT
#include "Tessellon/App/Updates/UpdateArchive.h"

#include "Tessellon/Archive/SafeArchive.h"
#include "TessellonCore/LazyLibrary.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include <sys/stat.h>

namespace tessellon::app::UpdateArchive {

namespace {

const std::filesystem::path executable = "bin/tessellon";
// The executable runs only modules of its own build, so they come and go together.
const std::filesystem::path moduleFolder = TESSELLON_MODULE_FOLDER;
const std::filesystem::path modules[] = {moduleFolder / TESSELLON_APP_MODULE, moduleFolder / TESSELLON_SCREEN_MODULE};
// Every widget script runs under it: an old keeper speaks another build's protocol.
const std::filesystem::path keeper = moduleFolder / TESSELLON_KEEPER;

// Whether an entry belongs to the install tree: bin/, share/ and the modules' folder (the folders
// above it included).
bool inTree(const std::filesystem::path& path, bool folder)
{
    std::vector<std::filesystem::path> parts;
    for (const auto& part : path) {
        if (!part.empty())
            parts.push_back(part);
    }
    if (parts.empty())
        return folder;
    if (parts.front() == "bin" || parts.front() == "share")
        return true;
    auto entry = parts.begin();
    auto allowed = moduleFolder.begin();
    for (; entry != parts.end() && allowed != moduleFolder.end(); ++entry, ++allowed) {
        if (*entry != *allowed)
            return false;
    }
    // Under the modules' folder, that folder, or a folder on the way to it.
    return (allowed == moduleFolder.end() && entry != parts.end()) || folder;
}

const char* describe(SafeArchive::Problem problem)
{
    switch (problem) {
    case SafeArchive::Problem::notAnArchive:
        return "it isn't an archive";
    case SafeArchive::Problem::damaged:
        return "it is damaged";
    case SafeArchive::Problem::tooManyEntries:
        return "it has too many files";
    case SafeArchive::Problem::tooLarge:
        return "it is too large";
    case SafeArchive::Problem::pathOutside:
        return "it holds a path outside its folder";
    case SafeArchive::Problem::linkOrSpecial:
        return "it holds a link or a special file";
    case SafeArchive::Problem::fileTwice:
        return "it holds a file twice";
    case SafeArchive::Problem::throughLink:
        return "it holds a link";
    case SafeArchive::Problem::cannotWrite:
        return "it couldn't be unpacked (the disk may be full)";
    case SafeArchive::Problem::cannotMakeFolder:
        break;
    }
    return "it couldn't be unpacked";
}

// libsodium is opened when an update is checked, not at launch.
#define TESSELLON_LIBSODIUM_FUNCTIONS(F) \
    F(sodium_init) \
    F(crypto_sign_verify_detached)

struct SodiumFunctions {
    TESSELLON_LIBSODIUM_FUNCTIONS(TESSELLON_LAZY_MEMBER)
};

// Null when libsodium cannot be opened.
const SodiumFunctions* sodium()
{
    static const SodiumFunctions* const resolved = []() -> const SodiumFunctions* {
        static const core::LazyLibrary library(TESSELLON_LIBSODIUM_SONAME);
        static SodiumFunctions functions;
        try {
            TESSELLON_LIBSODIUM_FUNCTIONS(TESSELLON_LAZY_RESOLVE)
        } catch (const core::LazyLibrary::Missing&) {
            return nullptr;
        }
        return &functions;
    }();
    return resolved;
}

} // namespace

bool signatureMatches(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey)
{
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    // An update that cannot be checked is refused.
    const auto* library = sodium();
    if (!library || library->sodium_init() < 0)
        return false;
    return library->crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long long>(data.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData()))
        == 0;
}

void unpack(const std::filesystem::path& archiveFile, const std::filesystem::path& target, const Limits& limits)
{
    bool hasExecutable = false;
    bool hasKeeper = false;
    std::size_t modulesFound = 0;
    SafeArchive::Rules rules;
    rules.readTar = true;
    rules.strict = true;
    rules.entries = limits.entries;
    rules.totalBytes = limits.totalBytes;
    rules.fileMode = 0644;
    rules.executableMode = 0755;
    rules.check = [&](const SafeArchive::Entry& entry) {
        if (!inTree(entry.path, entry.folder))
            throw Error("it holds files outside bin, share and " + moduleFolder.string());
        if (!entry.folder && entry.path == executable)
            hasExecutable = entry.executable;
        if (!entry.folder && entry.path == keeper)
            hasKeeper = entry.executable;
        if (!entry.folder && std::find(std::begin(modules), std::end(modules), entry.path) != std::end(modules))
            ++modulesFound;
    };
    try {
        SafeArchive::unpack(archiveFile, target, rules);
    } catch (const SafeArchive::Failure& failure) {
        throw Error(describe(failure.problem));
    }
    if (!hasExecutable)
        throw Error("it has no bin/tessellon program");
    if (modulesFound != std::size(modules))
        throw Error("it lacks the modules in " + moduleFolder.string() + " that its program needs");
    if (!hasKeeper)
        throw Error("it has no " + keeper.string() + " program");
}

void install(const std::filesystem::path& tree, const std::filesystem::path& prefix)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(tree, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error) && !it->is_symlink(error))
            files.push_back(it->path().lexically_relative(tree));
    }
    if (error)
        throw Error("its files couldn't be read");
    std::stable_partition(files.begin(), files.end(), [](const auto& file) { return file != executable; });

    // Every file it replaces is kept until the last is in place: an install that stops half-way
    // puts them back, so an executable never meets modules of another build.
    const auto kept = tree.parent_path() / (tree.filename().string() + ".replaced");
    std::filesystem::remove_all(kept, error);
    std::vector<std::pair<std::filesystem::path, bool>> done; // destination, whether an old file was kept
    const auto undo = [&] {
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            const auto& [destination, hadOld] = *it;
            const auto relative = destination.lexically_relative(prefix);
            if (hadOld)
                ::rename((kept / relative).c_str(), destination.c_str());
            else
                ::unlink(destination.c_str());
        }
    };
    for (const auto& file : files) {
        const auto destination = prefix / file;
        std::filesystem::create_directories(destination.parent_path(), error);
        struct stat existing {};
        const bool exists = ::lstat(destination.c_str(), &existing) == 0;
        // A folder in the way is never replaced; links and files are, by rename.
        bool failed = error || (exists && S_ISDIR(existing.st_mode));
        if (!failed && exists) {
            std::filesystem::create_directories((kept / file).parent_path(), error);
            failed = error || ::rename(destination.c_str(), (kept / file).c_str()) != 0;
            if (!failed)
                done.emplace_back(destination, true);
        }
        if (!failed && ::rename((tree / file).c_str(), destination.c_str()) != 0) {
            failed = true;
        } else if (!failed && !exists) {
            done.emplace_back(destination, false);
        }
        if (failed) {
            undo();
            std::filesystem::remove_all(kept, error);
            throw Error("it can't write " + destination.string());
        }
    }
    std::filesystem::remove_all(kept, error);
}

} // namespace tessellon::app::UpdateArchive
