// SPDX-License-Identifier: MIT
#include "Tessellon/App/Updates/UpdateArchive.h"

#include "Tessellon/Archive/SafeArchive.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include <sys/stat.h>

namespace tessellon::app::UpdateArchive {

namespace {

const std::filesystem::path executable = "bin/tessellon";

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
    case SafeArchive::Problem::cannotWrite:
        return "it couldn't be unpacked (the disk may be full)";
    case SafeArchive::Problem::cannotMakeFolder:
        break;
    }
    return "it couldn't be unpacked";
}

} // namespace

bool signatureMatches(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey)
{
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES || sodium_init() < 0)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long long>(data.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData()))
        == 0;
}

void unpack(const std::filesystem::path& archiveFile, const std::filesystem::path& target, const Limits& limits)
{
    bool hasExecutable = false;
    SafeArchive::Rules rules;
    rules.readTar = true;
    rules.strict = true;
    rules.entries = limits.entries;
    rules.totalBytes = limits.totalBytes;
    rules.fileMode = 0644;
    rules.executableMode = 0755;
    rules.check = [&](const SafeArchive::Entry& entry) {
        const auto top = entry.path.begin()->string();
        if (top != "bin" && top != "share")
            throw Error("it holds files outside bin and share");
        if (!entry.folder && entry.path == executable)
            hasExecutable = entry.executable;
    };
    try {
        SafeArchive::unpack(archiveFile, target, rules);
    } catch (const SafeArchive::Failure& failure) {
        throw Error(describe(failure.problem));
    }
    if (!hasExecutable)
        throw Error("it has no bin/tessellon program");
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
    for (const auto& file : files) {
        const auto destination = prefix / file;
        std::filesystem::create_directories(destination.parent_path(), error);
        struct stat existing {};
        // A folder in the way is never replaced; links and files are, by rename.
        if (error || (::lstat(destination.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)))
            throw Error("it can't write " + destination.string());
        if (::rename((tree / file).c_str(), destination.c_str()) != 0)
            throw Error("it can't write " + destination.string());
    }
}

} // namespace tessellon::app::UpdateArchive
