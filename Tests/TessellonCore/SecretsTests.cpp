// SPDX-License-Identifier: MIT
#include "TessellonCore/Secrets.h"

#include <gtest/gtest.h>

#include <string>

using tessellon::core::redactSecrets;
using tessellon::core::showsSecretsFile;

namespace {

struct RedactCase {
    const char* name;
    std::string text;
    std::string expected;
};

void PrintTo(const RedactCase& c, std::ostream* out) { *out << c.name; }

class RedactTable : public ::testing::TestWithParam<RedactCase> {};

TEST_P(RedactTable, ReplacesEachSecretShapeAndNothingElse)
{
    const auto& c = GetParam();
    EXPECT_EQ(redactSecrets(c.text), c.expected);
}

TEST_P(RedactTable, RedactingTwiceChangesNothingMore)
{
    const auto& c = GetParam();
    const std::string once = redactSecrets(c.text);
    EXPECT_EQ(redactSecrets(once), once);
}

INSTANTIATE_TEST_SUITE_P(Secrets, RedactTable,
    ::testing::Values(
        RedactCase{"PrivateKeyBlock",
            "before\n-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA\nq83Jd==\n-----END RSA PRIVATE KEY-----\nafter",
            "before\n[secret]\nafter"},
        RedactCase{"PrivateKeyWithoutEndRunsToTheEnd",
            "key: -----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXk\nmore lines", "key: [secret]"},
        RedactCase{"TwoKeyBlocksEachReplaced",
            "-----BEGIN PRIVATE KEY-----\na\n-----END PRIVATE KEY----- and -----BEGIN EC PRIVATE KEY-----\nb\n-----END EC PRIVATE KEY-----",
            "[secret] and [secret]"},
        RedactCase{"PublicKeyStays", "-----BEGIN PUBLIC KEY-----\nabc\n-----END PUBLIC KEY-----",
            "-----BEGIN PUBLIC KEY-----\nabc\n-----END PUBLIC KEY-----"},
        RedactCase{"WebToken",
            "Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U ok",
            "Bearer [secret] ok"},
        RedactCase{"WebTokenAfterAHyphen", "x-eyJhbGciOiJI.eyJzdWIiOiIx.dozjgNryP4J3 ok", "x-[secret] ok"},
        RedactCase{"WebTokenLaterInARunThatStartsWithoutBoundary",
            "\u00e9eyJabcdefgh-eyJhbGciOiJI.eyJzdWIiOiIx.dozjgNryP4J3 ok", "\u00e9eyJabcdefgh-[secret] ok"},
        RedactCase{"WebTokensSideBySide", "eyJaaaaaaaa.bbbbbbbb.cccccccc eyJdddddddd.eeeeeeee.ffffffff",
            "[secret] [secret]"},
        RedactCase{"BrokenWebTokenStays", "eyJ-eyJ-eyJabcdefgh.short", "eyJ-eyJ-eyJabcdefgh.short"},
        RedactCase{"UnquotedAssignment", "export API_KEY=abc123 next", "export API_KEY=[secret] next"},
        RedactCase{"SingleQuotedAssignmentWithBlanks", "DB_PASSWORD = 'hunter 2' rest", "DB_PASSWORD = [secret] rest"},
        RedactCase{"DoubleQuotedAssignmentWithColon", "AUTH_TOKEN: \"a b c\"", "AUTH_TOKEN: [secret]"},
        RedactCase{"QuotedPieceFollowedByMoreValue", "AUTH_TOKEN=\"$P\"abc123def end", "AUTH_TOKEN=[secret] end"},
        RedactCase{"PiecesOfBothQuotesAndBareText", "SECRET='a b'c\"d e\" tail", "SECRET=[secret] tail"},
        RedactCase{"UnclosedQuoteRunsToTheLineEnd", "PASSWORD=\"hunter2 and more\nnext line", "PASSWORD=[secret]\nnext line"},
        RedactCase{"UnclosedQuoteAtTheEnd", "PASSWORD='hunter2", "PASSWORD=[secret]"},
        RedactCase{"EmptyQuotesFollowedByValue", "KEY=\"\"P", "KEY=[secret]"},
        RedactCase{"LongNameOfKeywords", std::string(3000, 'K') + "KEY=abc", std::string(3000, 'K') + "KEY=[secret]"},
        RedactCase{"LongNameWithoutAssignmentStays", std::string(3000, 'K') + "KEY", std::string(3000, 'K') + "KEY"},
        RedactCase{"LowerCaseNameStays", "db_password = 'hunter 2'", "db_password = 'hunter 2'"},
        RedactCase{"NameWithoutSecretWordStays", "USER_NAME=alice", "USER_NAME=alice"},
        RedactCase{"PasswordInAddress", "postgres://admin:s3cr3t@db.example.com/app",
            "postgres://admin:[secret]@db.example.com/app"},
        RedactCase{"ModelProviderKey", "key sk-abcdefghijklmnopqrstuvwx end", "key [secret] end"},
        RedactCase{"ShortProviderKeyStays", "sk-abcdefghijklmnopqrs", "sk-abcdefghijklmnopqrs"},
        RedactCase{"CodeHostingToken", "token ghp_abcdefghijklmnopqrstuvwxyz0123456789 used",
            "token [secret] used"},
        RedactCase{"CloudAccessKey", "id AKIAIOSFODNN7EXAMPLE.", "id [secret]."},
        RedactCase{"CloudAccessKeyTooLongStays", "AKIAIOSFODNN7EXAMPLEX", "AKIAIOSFODNN7EXAMPLEX"},
        RedactCase{"PaymentKey", "sk_live_abcdefghijklmnop1234 and pk_test_ABCDEFGHIJKLMNOP",
            "[secret] and [secret]"},
        RedactCase{"LongMixedRun", "id ABcd123xxxxxxxxxxxxxxxxxxxxxxxxx.", "id [secret]."},
        RedactCase{"LongRunWithTwoDigitsStays", "ABcd12xxxxxxxxxxxxxxxxxxxxxxxxxx", "ABcd12xxxxxxxxxxxxxxxxxxxxxxxxxx"},
        RedactCase{"RunOf31Stays", "ABCdef1234567890ABCdef123456789", "ABCdef1234567890ABCdef123456789"},
        RedactCase{"RunOf32Replaced", "ABCdef1234567890ABCdef1234567890", "[secret]"},
        RedactCase{"EveryLongRunOfAText", "é ABCdef1234567890ABCdef1234567890 b ZYXwvu0987654321ZYXwvu0987654321",
            "é [secret] b [secret]"},
        RedactCase{"HexDigestStays", "commit da39a3ee5e6b4b0d3255bfef95601890afd80709",
            "commit da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        RedactCase{"UUIDStays", "123e4567-e89b-12d3-a456-426614174000", "123e4567-e89b-12d3-a456-426614174000"},
        RedactCase{"MarkAlone", "token [secret] here", "token [secret] here"},
        RedactCase{"UnicodeAroundSecretKept", "café — API_KEY=x1 — ünïcode", "café — API_KEY=[secret] — ünïcode"},
        RedactCase{"InvalidUTF8WithoutSecretIsKeptByteForByte", "\xff\xfe plain", "\xff\xfe plain"},
        RedactCase{"SecretRightAfterInvalidUTF8", "\xff" "API_KEY=abc", "\xef\xbf\xbd" "API_KEY=[secret]"},
        RedactCase{"LongRunAfterATruncatedSequence", "\xc3" "ABCdef1234567890ABCdef1234567890", "\xef\xbf\xbd[secret]"},
        RedactCase{"RunBrokenByALetterOutsideASCIIStays", "ABCdef1234567890\u00e9ABCdef1234567890",
            "ABCdef1234567890\u00e9ABCdef1234567890"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct TitleCase {
    const char* title;
    bool shows;
};

void PrintTo(const TitleCase& c, std::ostream* out) { *out << '"' << c.title << '"'; }

class EnvironmentFileTable : public ::testing::TestWithParam<TitleCase> {};

TEST_P(EnvironmentFileTable, RecognisesEnvironmentFiles)
{
    const auto& c = GetParam();
    EXPECT_EQ(showsSecretsFile(c.title), c.shows) << c.title;
}

INSTANTIATE_TEST_SUITE_P(Secrets, EnvironmentFileTable,
    ::testing::Values(
        TitleCase{"prod.env — Code", true},
        TitleCase{".env.local", true},
        TitleCase{".envrc", true},
        TitleCase{"~/project/.env - Vim", true},
        TitleCase{"● .env.production | Editor", true},
        TitleCase{"environment.txt — Code", false},
        TitleCase{".envy — Code", false},
        TitleCase{"readme.environment — Code", false},
        TitleCase{"", false}));

} // namespace
