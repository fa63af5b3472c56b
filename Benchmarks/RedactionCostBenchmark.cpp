// SPDX-License-Identifier: MIT
// The redaction's cost on the recorder's path, today's beside the one at commit 6aea644 in the same
// iterations (that commit's sources built in a namespace of their own): window titles, lines typed
// or copied that hold passwords (each redacted alone, as titles and copies are), copied prose and
// copied C code. Each text goes the recorder's way: the cheap check first, the redaction only when
// it may hold a secret. work_vs_reference is today's CPU time over the earlier one's.
#include "SideBySide.h"
#include "TessellonCore/Secrets.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

namespace tessellon_at_6aea644::core {
bool mayHoldSecrets(std::string_view text);
std::string redactSecrets(std::string_view text);
} // namespace tessellon_at_6aea644::core

namespace {

using tessellon::benchmarks::SideBySide;

const std::vector<std::string> titles = {
    "main.cpp — tessellon — Visual Studio Code",
    "Inbox (3) — ann@example.com — Thunderbird",
    "ann@build: ~/src/tessellon/build/release",
    "Pull request #4211: Faster redaction of titles by annex · Pull Request · GitHub — Mozilla Firefox",
    "Quarterly report.odt - LibreOffice Writer",
    "vim .bashrc",
    "Slack | #ops | Example Corp",
    "YouTube — How to bake sourdough bread at home — Chromium",
    "Settings — Passwords and keys",
    "Terminal — htop",
    "token_refresh.py - project - PyCharm",
    "Meeting notes 2026-12-17 — Notes",
    "KeePassXC — Passwords.kdbx",
    "Google Docs — API keys rotation plan",
    "~/Downloads — Files",
    "README.md — Preview",
    "1Password — Vault: Personal",
    "New Tab — Mozilla Firefox",
    "docker compose logs -f web",
    "Calendar — December 2026",
};

const std::vector<std::string> passwordLines = {
    "password=hunter2",
    "export API_KEY=sk-abcdefghijklmnopqrstuvwx1234",
    "mysql -u root -pS3cr3tPassw0rd orders",
    "DB_PASSWORD=\"correct horse battery staple\"",
    "curl -u admin:Tr0ub4dor&3 https://api.example.com/v1",
    "postgres://app:Zq8wLp2xR4@db.internal:5432/app",
    "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.dBjftJeZ4CVPmB92K27uhbUJU1p1r",
    "password: castle.summer.falcon.tiger",
    "client_secret: QDl1c6vfgV2IfyhddvTg",
    "Enter password: hunter2",
    "GITHUB_TOKEN=ghp_R4ndOmTOk3nV4lu3Xyz123456789AbCdEf",
    "aws_secret_access_key = wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
    "{\"password\": \"Xk29fjq8Lm\", \"user\": \"ann\"}",
    "sshpass -p 'S3cret!' ssh ann@host",
    "the password is below",
    "password soQFELuxCu25",
    "gap00 password: hunterj452yh91",
    "token = next_token();",
    "self.password = password_manager.get(user)",
    "STRIPE_KEY=sk_live_51H8xKqLmNOpQrStUvWxYz12",
};

const std::string prose
    = "The island sits at the top of the screen and shows the widgets the user chose: the time, the next meeting, the "
      "weather and what is playing. When a meeting is about to begin, it grows for a moment and names the room. Nothing "
      "of what the user types is kept beyond the words per minute, and the titles of windows are stored only as they "
      "were shown, without the passwords a careless program puts into them. The store keeps thirty days of detail and "
      "a year of totals; the user can forget any day, or everything, from the privacy page. Reviewers asked whether the "
      "token of a session could ever reach the log: it cannot, since every text passes through the redaction first.";

const std::string cCode = R"(static int parse_header(struct reader *r, struct header *out)
{
    char line[256];
    size_t length = 0;
    if (!read_line(r, line, sizeof line, &length))
        return -1;
    const char *colon = memchr(line, ':', length);
    if (!colon)
        return -2;
    out->name = strndup(line, (size_t)(colon - line));
    out->value = strdup(colon + 1);
    for (char *p = out->name; *p; ++p)
        *p = (char)tolower((unsigned char)*p);
    if (strcmp(out->name, "authorization") == 0)
        out->secret = 1;
    return out->name && out->value ? 0 : -3;
}

int token_count(const char *text)
{
    int count = 0;
    for (const char *p = text; *p; ++p)
        count += *p == ' ';
    return count + 1;
}
)";

template <typename May, typename Redact>
std::size_t recorderPath(const std::string& text, May may, Redact redact)
{
    return may(text) ? redact(text).size() : text.size();
}

void sideBySide(benchmark::State& state, const std::vector<std::string>& texts)
{
    SideBySide measure;
    for (auto _ : state) {
        measure.work([&] {
            for (const auto& text : texts)
                benchmark::DoNotOptimize(recorderPath(text, tessellon::core::mayHoldSecrets, tessellon::core::redactSecrets));
        });
        measure.reference([&] {
            for (const auto& text : texts)
                benchmark::DoNotOptimize(
                    recorderPath(text, tessellon_at_6aea644::core::mayHoldSecrets, tessellon_at_6aea644::core::redactSecrets));
        });
    }
    measure.report(state, "us");
}

void BM_Titles(benchmark::State& state) { sideBySide(state, titles); }
void BM_PasswordLinesOneAtATime(benchmark::State& state) { sideBySide(state, passwordLines); }
void BM_CopiedProse(benchmark::State& state) { sideBySide(state, {prose}); }
void BM_CopiedCCode(benchmark::State& state) { sideBySide(state, {cCode}); }

} // namespace

BENCHMARK(BM_Titles);
BENCHMARK(BM_PasswordLinesOneAtATime);
BENCHMARK(BM_CopiedProse);
BENCHMARK(BM_CopiedCCode);
