// SPDX-License-Identifier: MIT
// Secret redaction of 16,000-character texts: prose as the reference, the shapes that once made a
// pattern rescan its input (long upper-case runs of keywords, long scheme-like runs), and texts
// full of what the rules for names in any case, addresses, numbers, codes and commands look at.
// Screen text's redaction of a terminal's 2,000 characters. Then 200 KB of each shape a rule looks
// for, made to make it work hard (the password families' and the next-line rules' among them:
// prompts, names and password lines each on a line, options, switches and sentences), beside
// 200 KB of prose that the rules read too (it names a password, a token, a secret and a key):
// every rule is linear, so each costs a small multiple of the prose, through the exact redaction
// and through screen text's (there in lines of 80). And the time against length of those shapes
// and of base64 from 64 KB to 1 MB.
#include "TessellonCore/Secrets.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <iterator>
#include <string>

using tessellon::core::redactRecognizedText;
using tessellon::core::redactSecrets;

namespace {

std::string repeated(const std::string& piece, std::size_t length)
{
    std::string text;
    while (text.size() < length)
        text += piece;
    text.resize(length);
    return text;
}

const std::string& sample(int index)
{
    static const std::string samples[] = {
        repeated("The quick brown fox jumps over the lazy dog. ", 16000),
        repeated("KEY", 16000),
        repeated("PASSWORD_TOKEN_", 16000),
        repeated("a.", 15997) + "://",
        repeated("DB_PASSWORD=\"hunter 2\" ", 16000),
        repeated("eyJ-", 16000),
        repeated("db_password=hunter2 token: Token max_tokens=12 ", 16000),
        repeated("x://a:", 16000),
        repeated("see https://ann:p@ss/w0rd@host/a@b ", 16000),
        repeated("4111 1111 1111 111 DE89 3704 ", 16000),
        repeated("code: 12 OTP mysql -u curl -u a ", 16000),
        repeated("pass\u200bword ", 16000),
    };
    return samples[index];
}

void redact(benchmark::State& state)
{
    static const char* names[] = {"prose", "KEYKEY…", "PASSWORD_TOKEN_…", "a.a.…://", "assignments", "eyJ-eyJ-…", "names",
        "x://a:x://a:…", "addresses", "numbers", "codes and commands", "zero-width"};
    const std::string& text = sample(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(redactSecrets(text));
    state.SetLabel(names[state.range(0)]);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// A terminal's screen as recognition reads it: prose, a command line and a key's body.
void redactScreen(benchmark::State& state)
{
    const std::string text = repeated("$ ls -la ~/projects/tessellon/build\ndrwxr-xr-x 2 ann ann 4096 Dec 14 09:12 Sources\n"
                                      "b3BlbnNzaC1rZXktdjEAAAAABG5 vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW\n"
                                      "export AWS SECRET ACCESS KEY=wJal rXUtnFEMIqK7MDENG\n",
        2000);
    for (auto _ : state)
        benchmark::DoNotOptimize(redactRecognizedText(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

constexpr std::size_t hostileLength = 200'000;

struct Shape {
    const char* name;
    const char* piece;
};

// The first is the reference.
constexpr Shape shapes[] = {
    {"prose", "The password policy asks users to keep every token of trust, and the secret garden opens at noon; see the key notes. "},
    {"names with colons", "password: "},
    {"names in sentences", "here is the password: Xk29 "},
    {"prompts", "Enter vault password ("},
    {"names of words", "Secret Access Key API Key "},
    {"netrc", "machine login password "},
    {"openssl", "-pass pass:-pass "},
    {"cookies", "Cookie: a=b;c=d;"},
    {"cookie values", "Cookie: s=Xk29fjq8;"},
    {"tokens", "dckr_pat_hvs.sig=AccountKey="},
    {"assignments", "export A=B=C="},
    {"base64 with slashes", "wJalrXUtnFEMI/K7MDENG/bPxR+"},
    {"addresses", "x://u:aaaa@"},
    {"card numbers", "4111 1111 "},
    {"other languages", "Passwort: Mot de passe : "},
    {"camel-case names", "SHA256WithRSAEncryption"},
    {"capital words", "AWS SECRET KEY "},
    {"capital keywords", "KEYWORD_KEY="},
    {"key first lines", "-----BEGIN PRIVATE KEY-----\n"},
    {"key bodies", "b3BlbnNzaC1rZXktdjEAAAAABG5\n"},
    {"provider prefixes", "sk - Ab1 ghp_ "},
    {"scheme gaps", "postgres: //"},
    {"one-time codes", "verification code: "},
    {"password prompts on lines", "Password:\n"},
    {"names alone on lines", "DB_PASSWORD\n"},
    {"password lines", "pass x\n"},
    {"credential file lines", "user a\npassword x\n"},
    {"password options", "-pw "},
    {"password switches", "/pass:"},
    {"joined names", "smtpPass="},
    {"short names", "a pw=b "},
    {"told passwords", "my password is "},
    {"database clients", "mysql -p "},
};

std::string hostile(int index)
{
    return repeated(shapes[index].piece, hostileLength);
}

// The same text in lines of 80 characters, as a screen shows it.
std::string inLines(const std::string& text)
{
    std::string lines;
    for (std::size_t at = 0; at < text.size(); at += 80)
        lines.append(text, at, 80).push_back('\n');
    return lines;
}

void redactHostile(benchmark::State& state)
{
    const std::string text = hostile(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(redactSecrets(text));
    state.SetLabel(shapes[state.range(0)].name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void redactHostileScreen(benchmark::State& state)
{
    const std::string text = inLines(hostile(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(redactRecognizedText(text));
    state.SetLabel(shapes[state.range(0)].name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

constexpr int shapeCount = static_cast<int>(std::size(shapes));

// Standard base64 of pseudo-random bytes, as a copied file or a data address holds it.
std::string base64Line(std::size_t length)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    std::uint32_t state = 7;
    while (text.size() < length) {
        state = state * 1664525u + 1013904223u;
        text += alphabet[(state >> 24) % 64];
    }
    return text;
}

// Texts whose work once grew faster than their length: after the hostile shapes above (by index),
// a base64 line, a JSON data address, a chain of near-matches before a password, capital names
// assigned to each other, and a quoted value closed far away.
std::string byLength(int kind, std::size_t length)
{
    if (kind < shapeCount)
        return repeated(shapes[kind].piece, length);
    switch (kind - shapeCount) {
    case 0: return base64Line(length);
    case 1: return "{\"icon\": \"data:image/png;base64," + base64Line(length) + "\"}";
    case 2: return "token = " + repeated("a.", length) + "; password=Xk29fjq8LmQ2";
    case 3: return repeated("PASSWORD=", length) + "Xk29fjq8LmQ2";
    default: return "DB_PASSWORD=\"" + repeated("x ", length) + "\" password=Xk29fjq8LmQ2";
    }
}

const char* byLengthName(int kind)
{
    static const char* const more[] = {"base64 line", "data address", "near-match chain", "names assigned to names", "quote closed far away"};
    return kind < shapeCount ? shapes[kind].name : more[kind - shapeCount];
}

// Time against length (64 KB, 256 KB, 1 MB) for every shape: a linear rule keeps the time per
// byte the same at every length, and the base64 line within a small factor of prose's.
void redactByLength(benchmark::State& state)
{
    const std::string text = byLength(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(redactSecrets(text));
    state.SetLabel(byLengthName(static_cast<int>(state.range(0))));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void byLengthArguments(benchmark::internal::Benchmark* benchmark)
{
    for (int kind = 0; kind < shapeCount + 5; ++kind) {
        for (const int64_t length : {64 * 1024, 256 * 1024, 1024 * 1024})
            benchmark->Args({kind, length});
    }
}

} // namespace

BENCHMARK(redact)->DenseRange(0, 11)->Unit(benchmark::kMillisecond);
BENCHMARK(redactScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(redactHostile)->DenseRange(0, shapeCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(redactHostileScreen)->DenseRange(0, shapeCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(redactByLength)->Apply(byLengthArguments)->Iterations(1)->Unit(benchmark::kMillisecond);
