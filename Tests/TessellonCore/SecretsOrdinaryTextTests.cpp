// SPDX-License-Identifier: MIT
// The redaction rules over a body of ordinary text a fresh machine has: the project's own documents
// and sources, and manual pages of the packages it installs. Nothing in them is a secret, so every
// change the rules make there is a false positive.
#include "TessellonCore/Secrets.h"
#include "Support/SecretsReference.h"

#include <gtest/gtest.h>

#ifdef TESSELLON_HAVE_ZLIB
#include <zlib.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using tessellon::core::redactSecrets;

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A manual page's source, or nothing when the page is not installed.
std::string readManualPage(const fs::path& path)
{
#ifdef TESSELLON_HAVE_ZLIB
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file)
        return {};
    std::string text;
    char buffer[16384];
    for (int read; (read = gzread(file, buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(read));
    gzclose(file);
    return text;
#else
    (void)path;
    return {};
#endif
}

// Pieces of at most 2,000 characters, cut at line ends: the size of what the recorder stores.
std::vector<std::string> pieces(const std::string& text)
{
    std::vector<std::string> result;
    std::string piece;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!piece.empty() && piece.size() + line.size() + 1 > 2000) {
            result.push_back(piece);
            piece.clear();
        }
        piece += line + '\n';
    }
    if (!piece.empty())
        result.push_back(piece);
    return result;
}

// The lines the rules changed, each with where it came from.
std::vector<std::string> changedLines(const std::string& where, const std::string& text)
{
    std::vector<std::string> changed;
    for (const std::string& piece : pieces(text)) {
        const std::string redacted = redactSecrets(piece);
        if (redacted == piece)
            continue;
        std::istringstream before(piece);
        std::istringstream after(redacted);
        std::string a;
        std::string b;
        std::string previous;
        while (std::getline(before, a)) {
            // What the defined patterns name goes whatever it is.
            if (!std::getline(after, b) || (a != b && !tessellon::test::referenceChangesLine(previous, a))) {
                changed.push_back(where + ": " + a + "  ->  " + b);
                break;
            }
            // A key block's first line: the block runs to its end line or the piece's end, and the
            // lines after it no longer meet their own.
            if (a != b && a.find("PRIVATE KEY-----") != std::string::npos)
                break;
            previous = a;
        }
    }
    return changed;
}

// The text without the secrets the redaction's rules hold as examples of what they take (each
// row's list from ".takes = {" to its ".keeps = {"): those are secrets by design.
std::string withoutTakenExamples(const std::string& text)
{
    std::string result;
    std::istringstream lines(text);
    bool taken = false;
    for (std::string line; std::getline(lines, line);) {
        taken = (taken || line.find(".takes = {") != std::string::npos) && line.find(".keeps = {") == std::string::npos;
        if (!taken)
            result += line + '\n';
    }
    return result;
}

TEST(SecretsOrdinaryText, NothingInDocumentsSourcesOrManualPagesIsRedacted)
{
    const fs::path source = TESSELLON_SOURCE_DIR;
    std::vector<fs::path> files{source / "README.md", source / "Resources/widgets/GUIDE.md"};
    for (const auto& entry : fs::recursive_directory_iterator(source / "Sources")) {
        const auto extension = entry.path().extension();
        if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h"))
            files.push_back(entry.path());
    }
    std::vector<std::string> changed;
    std::size_t characters = 0;
    for (const auto& file : files) {
        const std::string text = withoutTakenExamples(readFile(file));
        characters += text.size();
        for (auto& line : changedLines(fs::relative(file, source).string(), text))
            changed.push_back(std::move(line));
    }
    // Pages of packages scripts/install-deps installs; a page not installed is left out.
    const char* const manualPages[] = {"man1/git.1.gz", "man1/git-config.1.gz", "man1/git-credential.1.gz",
        "man1/openssl-passwd.1ssl.gz", "man1/openssl-req.1ssl.gz", "man1/xterm.1.gz", "man1/jq.1.gz", "man1/xdotool.1.gz",
        "man1/xclip.1.gz", "man1/ccache.1.gz", "man1/strace.1.gz", "man1/cmake.1.gz", "man1/dbus-daemon.1.gz",
        "man1/Xvfb.1.gz", "man1/openssl-pkcs12.1ssl.gz", "man1/openssl-genpkey.1ssl.gz", "man1/git-remote.1.gz",
        "man1/git-clone.1.gz", "man5/gitcredentials.5.gz", "man1/xauth.1.gz", "man1/convert-im6.q16.1.gz",
        "man5/nsswitch.conf.5.gz"};
    int pagesRead = 0;
    for (const char* page : manualPages) {
        const std::string text = readManualPage(fs::path("/usr/share/man") / page);
        if (text.empty())
            continue;
        ++pagesRead;
        characters += text.size();
        for (auto& line : changedLines(page, text))
            changed.push_back(std::move(line));
    }
    // Example credentials the pages give are shaped as secrets are, and redacted as they would be.
    const std::vector<std::string> examples{
        "man1/git-credential.1.gz: password=secr3t  ->  password=[secret]",
        "man1/openssl-req.1ssl.gz: \\& output_password        = mypass  ->  \\& output_password        = [secret]",
        "man1/ccache.1.gz: \\fBhttp://someusername:p4ssw0rd@example.com/cache/\\fP  ->  "
        "\\fBhttp://someusername:[secret]@example.com/cache/\\fP",
        "man1/openssl-genpkey.1ssl.gz: \\& openssl genpkey \\-algorithm RSA \\-out key.pem \\-aes\\-128\\-cbc \\-pass pass:hello  ->  "
        "\\& openssl genpkey \\-algorithm RSA \\-out key.pem \\-aes\\-128\\-cbc \\-pass pass:[secret]",
    };
    std::erase_if(changed, [&](const std::string& line) { return std::find(examples.begin(), examples.end(), line) != examples.end(); });
    RecordProperty("characters", std::to_string(characters));
    RecordProperty("manualPages", pagesRead);
    EXPECT_GT(characters, 1'000'000u);
    std::string report;
    for (const auto& line : changed)
        report += line + '\n';
    EXPECT_TRUE(changed.empty()) << changed.size() << " false positives:\n" << report;
}

// Lines of the kinds the rules once took for secrets, written for this test (none holds a secret):
// headings with prose, postal, error and status codes, order numbers that pass the Luhn check,
// patch names, identifiers and constants of code, code around secrets' names, manual prose,
// changelog lines, digests, identifiers and paths. Each line alone, as a window title or a copy
// holds it, and the files in the pieces the recorder stores.
TEST(SecretsOrdinaryText, NoLineOfTheOrdinaryTextFixturesIsRedacted)
{
    const fs::path folder = fs::path(TESSELLON_SOURCE_DIR) / "Tests/TessellonCore/OrdinaryText";
    std::vector<std::string> changed;
    std::size_t lines = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string text = readFile(entry.path());
        const std::string where = entry.path().filename().string();
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            ++lines;
            if (const std::string redacted = redactSecrets(line); redacted != line && !tessellon::test::referenceChangesLine("", line))
                changed.push_back(where + ": " + line + "  ->  " + redacted);
        }
        for (auto& line : changedLines(where, text))
            changed.push_back(std::move(line));
    }
    EXPECT_GE(lines, 2500u);
    std::string report;
    for (const auto& line : changed)
        report += line + '\n';
    EXPECT_TRUE(changed.empty()) << changed.size() << " false positives:\n" << report;
}

} // namespace
