// SPDX-License-Identifier: MIT
#include "TessellonCore/Secrets.h"

#include <gtest/gtest.h>

#include <string>

using tessellon::core::redactRecognizedText;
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

// Terminal screens full of secrets as Tesseract read them from a real xterm, at three font sizes:
// underscores read as blanks, blanks put into long runs, "://" read as ": //", the key block's
// dashes read as letters.
constexpr const char* secretsScreen12 =
    "export AWS ACCESS KEY _ID=AKIAQ3EGRT7XNLMPZB4K\n"
    "export AWS SECRET ACCESS KEY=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\n"
    "psql postgres: //app:TrOub4dor3xyz@db :5432/orders\n"
    "veers BEGIN OPENSSH PRIVATE KEY-----\n"
    "b3BLbnNzaC1rZXktdj EAAAAABGS vbmUAAAAEbm9uZQAAAAAAAAABAAAAMWAAAAt zC2gt ZW\n"
    "QyNTUxOQAAACDa9LuOuHnkON7WZ1zVY0S0s3Pz911kqDpL7sGv1xqSLwAAAJhH8cXLR4HF\n"
    "SUAAAAAtzc2gt ZWQYNTUxOQAAACDa9LuOUHNKON7WZ1z2VYOSOs3Pz2911kqDpL7sGv1lxq5\n"
    "veeee END OPENSSH PRIVATE KEY-----\n"
    "GITHUB_TOKEN: ghp_R4ndOmTOk3nV4lu3Xyz123456789AbCdEf\n"
    "stripe key sk_ Live 51H8xKqLmNOpQrStUvWxYz12AbCd\n"
    "OPENAI sk-proj -Ab12Cd34Ef56Gh781j 90K1L12Mn340p560r78\n"
    "Meeting notes: ship the invoice on Monday";
constexpr const char* secretsScreen14 =
    "export AWS ACCESS KEY ID=AKIAQ3EGRT7XNLMPZB4K\n"
    "export AWS SECRET ACCESS KEY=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\n"
    "psql postgres: //app:TrOub4dor3xyz@db:5432/orders\n"
    "iil BEGIN OPENSSH PRIVATE KEY-----\n"
    "b3BlbnNzaC1rZxktdj EAAAAABG5 vbmUAAAAE bm9uZQAAAAAAAAABAAAAMWAAAAt zc2gt ZW\n"
    "QyNTUXOQAAACDa9LUOUHNkKON7WZ1zVY0S0s3Pz911kqDpL7sGv1xq5LwAAAJhH8cXLR4HF\n"
    "5UAAAAAtzc2gt ZWQYNTUXOQAAACDa9LUOUHNKON7WZ1zVYOSOs3Pz91L1kqDpL7sGv1lxq5\n"
    "corte END OPENSSH PRIVATE KEY-----\n"
    "GITHUB TOKEN: ghp_R4ndOmTOk3nV4lu3Xyz123456789AbCdEf\n"
    "stripe key sk_live_51H8xKqLmNOpQrStUvwWxYz12AbCd\n"
    "OPENAI sk-proj-Ab12Cd34E f56Gh781j 90K1L12Mn340p56Qr78\n"
    "Meeting notes: ship the invoice on Monday";
constexpr const char* secretsScreen10 =
    "export AWS ACCESS KEY ID=AKIAQ3EGRT7XNLMPZB4K\n"
    "export AWS SECRET / ACCESS_KEY=wJal rxXUtnFEMIqK7MDENGbPxRfiCYzq8Lm2Tk9Rw\n"
    "psql postgres: //app:Troub4dor3xyz@db:5432/orders\n"
    "coeee BEGIN OPENSSH PRIVATE KEY-----\n"
    "b3BLbnNzaC1rZXxXktdj EAAAAABGS vbmUAAAAE bm9uZQAAAAAAAAABAAAAMWAAAAtZC2gtZW\n"
    "QyNTUxOQAAACDa9LUOUHNKON7WZ1zZVYOSO0s3Pz91 1kqDpL7sGv1xqSLWwAAAJHH8cXLR4HF\n"
    "SUAAAAAtZC2gt ZWQYNTUXOQAAACDa9LUOUHNKON7WZ1zVYOSOs3Pz911kqDpL7sGv1xq5\n"
    "ceeee END OPENSSH PRIVATE KEY-----\n"
    "GITHUB TOKEN: ghp R4ndomTOk3nV4lu3xXyz123456789AbCdEf\n"
    "stripe key sk live 51H8xKqLmNOpQrstUvWxYz12AbCd\n"
    "OPENAL sk-proj-Ab12Cd34Ef56Gh781j 90K1L12Mn340p560r78\n"
    "Meeting notes: ship the invoice on Monday";

TEST(RecognizedText, ScreensOfSecretsKeepNoneOfThemAndEveryOtherLine)
{
    const std::pair<const char*, const char*> screens[] = {
        {secretsScreen12, "psql postgres://app:[secret]@db :5432/orders"},
        {secretsScreen14, "psql postgres://app:[secret]@db:5432/orders"},
        {secretsScreen10, "psql postgres://app:[secret]@db:5432/orders"},
    };
    for (const auto& [screen, address] : screens) {
        EXPECT_EQ(redactRecognizedText(screen),
            std::string("export AWS_ACCESS_KEY_ID=[secret]\n"
                        "export AWS_SECRET_ACCESS_KEY=[secret]\n")
                + address + "\n[secret]\nGITHUB_TOKEN: [secret]\nstripe key [secret]\n"
                + (std::string_view(screen).find("OPENAL") != std::string_view::npos ? "OPENAL" : "OPENAI")
                + " [secret]\nMeeting notes: ship the invoice on Monday")
            << screen;
    }
}

class RecognizedTable : public ::testing::TestWithParam<RedactCase> {};

TEST_P(RecognizedTable, PutsSecretsBackIntoShapeOrDropsTheirLines)
{
    const auto& c = GetParam();
    EXPECT_EQ(redactRecognizedText(c.text), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Secrets, RecognizedTable,
    ::testing::Values(
        RedactCase{"TextWithoutSecretsStays", "Build 2041 of Tessellon — 3 warnings\nsee https://example.com:8080/a@b",
            "Build 2041 of Tessellon — 3 warnings\nsee https://example.com:8080/a@b"},
        RedactCase{"AssignmentValueWithBlanksIsTakenWhole", "AUTH TOKEN = \"a b\" c9 d8", "AUTH_TOKEN = [secret]"},
        RedactCase{"KeyBlockWithoutItsEndRunsToTheEnd", "before\n—-—--BEGIN RSA PRIVATE KEY\nMIIEow IBAAK\nmore", "before\n[secret]"},
        RedactCase{"KeyRunsFromItsPrefixToTheLineEnd", "token ghp_R4ndOmTOk3nV4lu3X yz12£3456 used\nnext", "token [secret]\nnext"},
        RedactCase{"ProviderKeyWithADashMisread", "key sk — proj–Ab12Cd34Ef56Gh78Ij90 ok", "key [secret]"},
        RedactCase{"ProseAfterAKeyPrefixStays", "sk-learn is installed", "sk-learn is installed"},
        RedactCase{"TestPaymentKey", "pk test 51H8xKqLmNOpQrStUvWxYz12", "[secret]"},
        RedactCase{"GeneratedRunSplitByBlanks", "id Xy7Zq9Wp2Lm4Rt8 Vb3Nc6Hj1Kd5Fg0 Qw9Er done", "id [secret] done"},
        RedactCase{"TailOfARunReadOnALineOfItsOwn", "qK7MDENGDPXxRfi CYzq8Lm2Tk9RW\nnext", "[secret]\nnext"},
        RedactCase{"ShortMixedPiecesKeepTheirBlanks", "build Ab3 Cd4 of 2041", "build Ab3 Cd4 of 2041"},
        RedactCase{"SecretNameWithoutAValueDropsItsLine", "first\ndb PASSWORD hunter2\nlast", "first\nlast"},
        RedactCase{"AddressPasswordWithABlankDropsItsLine", "first\npsql postgres://app:Tr0ub 4dor@db/x\nlast", "first\nlast"},
        RedactCase{"KeyBeginLineWithoutKeyDropsItsLine", "BEGIN RSA PRIVATE K3Y\nlast", "last"},
        RedactCase{"KeyPrefixWithARunNoRuleTookDropsItsLine", "first\nghp_abcdefghijklmnopqrstuvwxyz\nlast", "first\nlast"},
        RedactCase{"LineLongerThanAPictureHoldsIsLeftOut", std::string(2001, 'x') + "\nnext", "\nnext"},
        RedactCase{"MarkInPlaceKeepsTheLines", "API_KEY=[secret]\npostgres://u:[secret]@h", "API_KEY=[secret]\npostgres://u:[secret]@h"}),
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
