// SPDX-License-Identifier: MIT
#include "TessellonCore/Secrets.h"

#include "SecretsDraws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <random>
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
        RedactCase{"LowerCaseName", "db_password = 'hunter 2'", "db_password = [secret]"},
        RedactCase{"NameWithoutSecretWordStays", "USER_NAME=alice", "USER_NAME=alice"},
        RedactCase{"PasswordInAddress", "postgres://admin:s3cr3t@db.example.com/app",
            "postgres://admin:[secret]@db.example.com/app"},
        RedactCase{"PasswordInAddressHoldingACapitalName", "postgres://app:P6MYm?DSN:?!\"[%>@db/app", "postgres://app:[secret]@db/app"},
        // The assignment inside the password runs on past the "@": what it names goes too.
        RedactCase{"PasswordInAddressHoldingAnAssignment", "postgres://app:DSN=h9B*PZ<R%z:~@db/app", "postgres://app:[secret]@[secret]"},
        // Outside a string a backslash and a letter in a password are what they are, not a break.
        RedactCase{"PasswordInAddressHoldingABackslashAndALetter", "url=amqp://ann:!\\t-pJ\\wvB@db.example.com/x",
            "url=amqp://ann:[secret]@db.example.com/x"},
        RedactCase{"PasswordInAddressHoldingAnEscapedBreakInProse", "connect to amqp://ann:a\\nB7x@db/x now",
            "connect to amqp://ann:[secret]@db/x now"},
        // A password may hold its name's own letters after a dot, as no class's name does; names of
        // code stay.
        RedactCase{"PasswordHoldingItsNamesLettersAfterADot", "pwd: tG.zPWd", "pwd: [secret]"},
        RedactCase{"PasswordHoldingItsNamesCapitalsAfterADot", "pwd: PM.tYYPWd", "pwd: [secret]"},
        RedactCase{"PasswordHoldingItsNamesWordAfterADot", "smtp_pass=xQ.vPASs", "smtp_pass=[secret]"},
        // Letters of no word beside digits are a generator's, not a name of code read elsewhere.
        RedactCase{"LettersOfNoWordBesideDigitsBeforeAMember", "password: gvxx4k5.X", "password: [secret]"},
        RedactCase{"LettersOfNoWordBesideDigitsBeforeAnOpenIndex", "password: gvxx4k5.X[", "password: [secret]"},
        RedactCase{"NamesOfCodeWithDigitsStay", "password = sha256sum.digest", "password = sha256sum.digest"},
        RedactCase{"ClassNamedForItsKindStays", "private_key = serialization.PrivateKey", "private_key = serialization.PrivateKey"},
        // After a password's name the value is the password, even when it looks like a drive's path.
        RedactCase{"PasswordShapedLikeADrivePathInAMailFetchersFile", "poll mail.example.com user \"ann\" password \"s:/EmncofD/\"",
            "poll mail.example.com user \"ann\" password [secret]"},
        RedactCase{"PasswordShapedLikeADrivePathInANetrc", "machine h login ann password C:/x7/Qz",
            "machine h login ann password [secret]"},
        RedactCase{"PathUnderAPasswordLabelStays", "Password:\nC:/Users/ann/x", "Password:\nC:/Users/ann/x"},
        // What an echo prints may read as a prompt; the shell's next prompt is its own again.
        RedactCase{"PrintedValueShapedLikeAPrompt", "ann@host:~$ echo \"${GITHUB_TOKEN}\"\nV3k@c:.nex_.GqUD1pOYIin#\nann@host:~$ ",
            "ann@host:~$ echo \"${GITHUB_TOKEN}\"\n[secret]\nann@host:~$ "},
        RedactCase{"EmptyVariableThenTheNextPromptStays", "ann@host:~$ echo \"${GITHUB_TOKEN}\"\nann@host:~$ ls",
            "ann@host:~$ echo \"${GITHUB_TOKEN}\"\nann@host:~$ ls"},
        RedactCase{"RunTakenInTwoPiecesIsOneMark", "/srv/7p_PTVM-y-PiqQb0vDNqcmaU_EmuA_vXCQQuwfTruPwylR982Cqdh4pQJNI3mp-LY28XZ093FTMQSQ9QURX/data",
            "/srv/[secret]/data"},
        // "pw6=" inside a base64 key is no name, nor once a pass has taken the run before it: the
        // setting after it stays. A name of its own keeps its value.
        RedactCase{"PasswordsWordInsideABase64Key", "APP_KEY=base64:dIUofv8bQtBO5ZSeigvwB74zwspoxNOosvjHk+Q4pw6= NEXT=1",
            "APP_KEY=[secret] NEXT=1"},
        RedactCase{"PasswordsWordAfterATakenRun", "x [secret]+Q4pw6= NEXT=1", "x [secret]+Q4pw6= NEXT=1"},
        RedactCase{"Base64KeyEndingInAPasswordsWord", "APP_KEY=base64:rdiMECQ9Y9fp4lRVghPTYEj9mizBAgnxfyLN9Z4PW68= NEXT=1",
            "APP_KEY=[secret] NEXT=1"},
        RedactCase{"PasswordsNameAfterAPathsSlashStillNamed", "ldap /bindpw= Hunter2x9", "ldap /bindpw= [secret]"},
        RedactCase{"PasswordsNameWithADigitStillNamed", "db2pw = Hunter2x9", "db2pw = [secret]"},
        // A quote, a statement's sign, then a password's letters: the quote opens the value. Code
        // that closes the string the name stands in stays.
        RedactCase{"QuotedValueBeginningWithAStatementsSign", "AUTH_STATUS: ';V<(XR}PW=?XkQ}sYc%hE^3-Ativi)*'\nCREDENTIALS_POLICY:\t\";bvyaSvb@iPU0rPW=P\"",
            "AUTH_STATUS: [secret]\nCREDENTIALS_POLICY:\t[secret]"},
        RedactCase{"StringsClosedAfterACapitalNameStay", "x = \"API_KEY=\";\nf(\"API_KEY=\", t)\ns = \"SECRET_KEY=\".format(x)",
            "x = \"API_KEY=\";\nf(\"API_KEY=\", t)\ns = \"SECRET_KEY=\".format(x)"},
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
            "ABCdef1234567890\u00e9ABCdef1234567890"},
        // It has the long-run rule's mix, and the rule takes it as it is defined.
        RedactCase{"WrittenOutAlphabetGoes", "\"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/\"",
            "\"[secret]\""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Shapes of secrets no capital name or provider prefix announces, each with near misses that must stay.
INSTANTIATE_TEST_SUITE_P(MoreShapes, RedactTable,
    ::testing::Values(
        // Names of secrets in any case, with ':' or '=', quoted or not.
        RedactCase{"PasswordColon", "password: hunter2", "password: [secret]"},
        RedactCase{"PasswordEquals", "Password=Tr0ub4dor", "Password=[secret]"},
        RedactCase{"PrefixedName", "db_password=s3cr3t!", "db_password=[secret]"},
        RedactCase{"ClientSecretInYaml", "oauth:\n  client_secret: 9f8e7d6c5b", "oauth:\n  client_secret: [secret]"},
        RedactCase{"QuotedNameAndValue", "{\"API_KEY\": \"AbC123xyz\", \"user\": \"ann\"}", "{\"API_KEY\": [secret], \"user\": \"ann\"}"},
        RedactCase{"NameInAQuery", "https://x.example/cb?access_token=ya29.a0AfH6SMBx&state=1",
            "https://x.example/cb?access_token=[secret]&state=1"},
        RedactCase{"HeaderName", "X-Auth-Token: 5f1c0ffee", "X-Auth-Token: [secret]"},
        RedactCase{"ListItem", "- passwd=letmein", "- passwd=[secret]"},
        RedactCase{"PwdAndApikeyNames", "pwd=letmein apikey=q1w2e3 private-key=k3y", "pwd=[secret] apikey=[secret] private-key=[secret]"},
        RedactCase{"FullWidthName", "\uff50\uff41\uff53\uff53\uff57\uff4f\uff52\uff44\uff1a hunter2", "password: [secret]"},
        RedactCase{"ZeroWidthInsideAName", "pass\u200bword=hunter2", "password=[secret]"},
        RedactCase{"ZeroWidthInsideAToken", "ghp_\u200cabcdefghijklmnopqrstuvwxyz0123456789", "[secret]"},
        RedactCase{"ZeroWidthAloneStays", "a\u200bb", "a\u200bb"},
        RedactCase{"NameInProseStays", "Here is the secret: practice every day.", "Here is the secret: practice every day."},
        RedactCase{"ComparisonStays", "if (token == other) return;", "if (token == other) return;"},
        RedactCase{"CodeValuesStay", "token = next_token(); password = role == ROLE_PASSWORD; self.token = token",
            "token = next_token(); password = role == ROLE_PASSWORD; self.token = token"},
        RedactCase{"ConstantStays", "constexpr int longestPassword = 256;", "constexpr int longestPassword = 256;"},
        RedactCase{"NumericPassword", "pin_password: 4821", "pin_password: [secret]"},
        RedactCase{"TypeStays", "token: Token, secret: string", "token: Token, secret: string"},
        RedactCase{"CountsAndAboutNamesStay", "max_tokens: 4096\ntokenizer = cl100k\npassword_file=/etc/pw\ntoken_type: bearer",
            "max_tokens: 4096\ntokenizer = cl100k\npassword_file=/etc/pw\ntoken_type: bearer"},
        RedactCase{"PlaceholdersStay", "--password=PASSWORD --secret-file=FILE password: ******** token=$TOKEN key=<api_key>",
            "--password=PASSWORD --secret-file=FILE password: ******** token=$TOKEN key=<api_key>"},
        RedactCase{"ValueHoldingANameWordIsStillOne", "API_KEY=gone-secret-value password: supersecretpassword",
            "API_KEY=[secret] password: supersecretpassword"},
        RedactCase{"QuotedReferenceStays", "password = \"${DB_PASS}\"", "password = \"${DB_PASS}\""},
        RedactCase{"WorkingDirectoryStays", "PWD=/home/ann/src OLDPWD=/tmp", "PWD=/home/ann/src OLDPWD=/tmp"},
        RedactCase{"AccountDatabaseStays", "passwd:         files systemd", "passwd:         files systemd"},
        // A capital name holding a secret's word before a sign: the defined pattern names its value.
        RedactCase{"ConstantsOfCodeBeforeAColonGo", "swallow ? XCB_ALLOW_ASYNC_KEYBOARD : XCB_ALLOW_REPLAY_KEYBOARD, time",
            "swallow ? XCB_ALLOW_ASYNC_KEYBOARD : [secret] time"},
        RedactCase{"CapitalNamePlaceholderGoesWhole", "-DUPDATE_PUBLIC_KEY=<Base64 of the key>", "-DUPDATE_PUBLIC_KEY=[secret]"},
        // Authorization headers.
        RedactCase{"BearerHeader", "Authorization: Bearer abc.def-123_x", "Authorization: Bearer [secret]"},
        RedactCase{"BasicHeaderInACommand", "curl -H 'authorization: Basic dXNlcjpwYXNz' https://x", "curl -H 'authorization: Basic [secret]' https://x"},
        RedactCase{"HeaderWithoutCredentialsStays", "Authorization: Bearer $TOKEN; Authorization: Bearer",
            "Authorization: Bearer $TOKEN; Authorization: Bearer"},
        // An address's user information.
        RedactCase{"AddressPasswordWithSlashAndAt", "HTTPS://admin:p@ss/w0rd@db.example.com/x", "HTTPS://admin:[secret]@db.example.com/x"},
        RedactCase{"AddressWithoutUser", "redis://:hunter2@cache:6379/0", "redis://:[secret]@cache:6379/0"},
        RedactCase{"AddressUserWithAt", "ftp://ann@example.com:hunter2@files.example.com/", "ftp://ann@example.com:[secret]@files.example.com/"},
        RedactCase{"PortsAndPathsStay", "https://example.com:8080/@ann ssh://git@host:22/repo", "https://example.com:8080/@ann ssh://git@host:22/repo"},
        // A usage line's brackets are a user's characters to the defined pattern.
        RedactCase{"UsageBracketsAreAUser", "[protocol://][user[:password]@]host", "[protocol://][user[:[secret]@]host"},
        // Key blocks.
        RedactCase{"PgpPrivateKeyBlock",
            "a\n-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQOYBGVxZ2QBCAC7\n=Ab1x\n-----END PGP PRIVATE KEY BLOCK-----\nb", "a\n[secret]\nb"},
        RedactCase{"EncryptedPemBlock", "-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIFHDBOBgkq\n-----END ENCRYPTED PRIVATE KEY-----",
            "[secret]"},
        RedactCase{"PgpPublicKeyStays", "-----BEGIN PGP PUBLIC KEY BLOCK-----\nmQENBF\n-----END PGP PUBLIC KEY BLOCK-----",
            "-----BEGIN PGP PUBLIC KEY BLOCK-----\nmQENBF\n-----END PGP PUBLIC KEY BLOCK-----"},
        // A first line without its end line runs to the end of the text, as the block is defined.
        RedactCase{"BoundaryLineWithoutABodyRunsToTheEnd", "return fromUTF8(\"-----BEGIN PRIVATE KEY-----\"); more code",
            "return fromUTF8(\"[secret]"},
        // Card numbers and bank accounts.
        RedactCase{"CardInGroups", "card 4111 1111 1111 1111 exp 12/29", "card [secret] exp 12/29"},
        RedactCase{"CardWithDashes", "5555-5555-5555-4444.", "[secret]."},
        RedactCase{"CardOfFifteenDigits", "amex 378282246310005", "amex [secret]"},
        RedactCase{"CardFailingLuhnStays", "4111 1111 1111 1112", "4111 1111 1111 1112"},
        RedactCase{"LongNumbersStay", "ts 1700000000000, id 4111111111111111x, v 3.4111111111111111, 41111 111 11111 1111",
            "ts 1700000000000, id 4111111111111111x, v 3.4111111111111111, 41111 111 11111 1111"},
        RedactCase{"BankAccountInGroups", "IBAN DE89 3704 0044 0532 0130 00.", "IBAN [secret]."},
        RedactCase{"BankAccountWhole", "GB82WEST12345698765432", "[secret]"},
        RedactCase{"BankAccountFailingItsCheckStays", "DE89 3704 0044 0532 0130 01", "DE89 3704 0044 0532 0130 01"},
        // Providers' tokens.
        RedactCase{"GitLabToken", "glpat-AbCdEfGhIj0123456789 ok", "[secret] ok"},
        RedactCase{"ChatBotToken", "xoxb-123456789012-123456789012-AbCdEfGhIjKlMnOpQrStUvWx", "[secret]"},
        RedactCase{"ChatWebhook", "https://hooks.slack.com/services/T00000000/B00000000/XXXXXXXXXXXXXXXXXXXXXXXX",
            "https://hooks.slack.com/services/[secret]"},
        RedactCase{"MapsKey", "key=AIzaSyA-1234567890abcdefghijklmnopqrstu&q=x", "key=[secret]&q=x"},
        RedactCase{"LongModelKey", "sk-proj-" + std::string(150, 'a') + "_B9", "[secret]"},
        RedactCase{"ShortPrefixesStay", "glpat-short xoxo-hugs AIzawhatever sk-learn", "glpat-short xoxo-hugs AIzawhatever sk-learn"},
        // Passwords given to commands.
        RedactCase{"MysqlPassword", "mysql -u root -pHunter2 shop", "mysql -u root -p[secret] shop"},
        RedactCase{"MysqlPromptStays", "mysql -u root -p shop; mysql -P 3306", "mysql -u root -p shop; mysql -P 3306"},
        RedactCase{"SshpassPassword", "sshpass -p 'hunter 2' ssh host", "sshpass -p [secret] ssh host"},
        RedactCase{"CurlUserPassword", "curl -u alice:hunter2 https://x", "curl -u alice:[secret] https://x"},
        RedactCase{"CurlUserAloneStays", "curl -u alice https://x", "curl -u alice https://x"},
        // One-time codes.
        RedactCase{"VerificationCode", "Your verification code is 482913.", "Your verification code is [secret]."},
        RedactCase{"OtpWithADash", "OTP: 123-456", "OTP: [secret]"},
        RedactCase{"OtherCodesStay", "exit code 1, error code 404, code page 1252, Unicode 15.0, code: 12",
            "exit code 1, error code 404, code page 1252, Unicode 15.0, code: 12"},
        RedactCase{"CodeWithoutAOneTimeCueStays", "Code: 4821. Zip code: 94103, Error code: 1603, HTTP status code: 5030",
            "Code: 4821. Zip code: 94103, Error code: 1603, HTTP status code: 5030"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(Secrets, APrefixKeepsNoPieceOfASecretTheCutGoesThrough)
{
    const std::string filler(1990, 'a');
    // Cut after five characters of the key, too few for its rule.
    EXPECT_EQ(tessellon::core::redactedPrefix(filler + " sk-abcdefghijklmnopqrstuvwxyz tail", 1996), filler + " [secret]");
    // A key block whose body the cut goes through.
    EXPECT_EQ(tessellon::core::redactedPrefix("x -----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA" + std::string(3000, 'Q'), 40),
        "x [secret]");
    // A short text is redacted whole; a text without secrets is cut as it stands.
    EXPECT_EQ(tessellon::core::redactedPrefix("password: hunter2", 2000), "password: [secret]");
    EXPECT_EQ(tessellon::core::redactedPrefix("caf\u00e9 au lait", 4), "caf\u00e9");
}

// Inputs built to make a pattern rescan: each must take linear time, not hang.
TEST(Secrets, HostileInputsOfTheLongestStoredLengthStayFast)
{
    const auto repeated = [](const std::string& piece) {
        std::string text;
        while (text.size() < 2000)
            text += piece;
        return text.substr(0, 2000);
    };
    const std::string inputs[] = {repeated("password"), repeated("a_password_"), repeated("x://a:"), repeated("https://u:@"),
        repeated("mysql "), repeated("curl -u a"), repeated("4 "), repeated("DE89 "), repeated("code: "), repeated("-----BEGIN PRIVATE KEY-----"),
        repeated("Authorization: "), repeated("\"token\":"), repeated("token=a.b"), repeated("xoxb-"), repeated("\u200b"),
        repeated("password for "), repeated("Enter password ("), repeated("Cookie: a=bcde;"), repeated("machine login password "),
        repeated("export A="), repeated("wJalrXUtnFEMI/K7MDENG+"), repeated("SHA256WithRSA"), repeated("KEY"), repeated("A_KEY:\n"),
        repeated("a.b-"), repeated("a.b-://"), repeated("sk-"), repeated("eyJ-"), repeated("AKIA0"), repeated("ghp_a"), repeated("sk_live_a"),
        repeated("-----END PRIVATE KEY-----")};
    const auto started = std::chrono::steady_clock::now();
    for (const auto& input : inputs) {
        tessellon::core::redactSecrets(input);
        tessellon::core::redactRecognizedText(input);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

// A key whose digit stands before a sign, after a capital name: the word reading of a name before
// a bracket went round the sign without end, and screen text's redaction of one line never ended.
TEST(Secrets, AKeyWithSignsAfterDigitsEndsInBothRedactions)
{
    const std::string key = "H6+6Dh/Zor92fsRqDVYJf/0XFcl9lDW0vF3tulg87FiTgmBC1Qpd1gCMaHQwTVoCR53C4zsuA=";
    for (const std::string& text : {"set AWS_SECRET_ACCESS_KEY " + key, "AWS_SECRET_ACCESS_KEY " + key, std::string("Token(a1+b2)"), std::string("Vk2+x(1)")}) {
        SCOPED_TRACE(text);
        const auto started = std::chrono::steady_clock::now();
        const std::string exact = redactSecrets(text);
        const std::string screen = redactRecognizedText(text);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        EXPECT_EQ(exact.find("VYJf"), std::string::npos) << exact;
        EXPECT_EQ(screen.find("VYJf"), std::string::npos) << screen;
    }
}

// After an authorization scheme's word the value is a credential, whatever names it and whatever
// stands before the name: a translation's message id ("AuthToken = Bearer …" was kept as a
// message's text), a name about the secret, a label, a name in any case. The scheme's word stays
// beside the mark; prose about a scheme and a placeholder after it stay. Both redactions, tokens
// drawn per run as RFC 6750 writes them (a digit or a sign among letters).
TEST(Secrets, ACredentialAfterASchemesWordGoesWhateverNamesIt)
{
    const RedactCase shapes[] = {
        {"MessageId", "AuthToken = Bearer @V@", "AuthToken = Bearer [secret]"},
        {"MessageIdBeforeWords", "AuthToken = Bearer @V@ is set", "AuthToken = Bearer [secret] is set"},
        {"MessageIdOfWords", "some-password-message-id = Bearer @V@", "some-password-message-id = Bearer [secret]"},
        {"SmallName", "auth-token = Bearer @V@", "auth-token = Bearer [secret]"},
        {"JoinedNameAndColon", "AuthToken: Bearer @V@", "AuthToken: Bearer [secret]"},
        {"SchemeInSmallLetters", "token = bearer @V@", "token = bearer [secret]"},
        {"NameOfAToken", "access_token: Bearer @V@", "access_token: Bearer [secret]"},
        {"NameAboutTheSecret", "token_name = Token @V@", "token_name = Token [secret]"},
        {"Quoted", "\"token\": \"Bearer @V@\"", "\"token\": [secret]"},
        {"Label", "Access token: Bearer @V@", "Access token: Bearer [secret]"},
        {"LabelAndBasic", "auth token = Basic @V@", "auth token = Basic [secret]"},
        {"CapitalName", "AUTH_TOKEN = Bearer @V@", "AUTH_TOKEN = [secret]"},
        {"Header", "Authorization: Bearer @V@", "Authorization: Bearer [secret]"},
        {"InASentence", "the token Bearer @V@", "the token Bearer [secret]"},
    };
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const std::string signs = "0123456789-._~+/";
    for (int draw = 0; draw < 40; ++draw) {
        std::string token(1, letters[random() % letters.size()]);
        for (std::size_t i = 1, n = 8 + random() % 33; i < n; ++i)
            token += random() % 3 == 0 ? signs[random() % signs.size()] : letters[random() % letters.size()];
        if (token.find_first_of(signs) == std::string::npos)
            token += signs[random() % 10];
        for (const RedactCase& shape : shapes) {
            const std::string text = tessellon::test::withValue(shape.text, token);
            EXPECT_EQ(redactSecrets(text), shape.expected) << shape.name << ": " << text;
            // Screen text may take the pieces of a line for one generated run, the name with them;
            // no piece of the token stays.
            const std::string screen = redactRecognizedText(text);
            for (std::size_t at = 0; at < token.size();) {
                const std::size_t end = std::min(token.find_first_of("-._~+/", at), token.size());
                if (end - at >= 5) {
                    EXPECT_EQ(screen.find(token.substr(at, end - at)), std::string::npos) << shape.name << " on screen: " << text << "  ->  " << screen;
                }
                at = end + 1;
            }
        }
    }
    for (const std::string text : {"token: Bearer tokens expire after an hour", "token: Bearer $API_TOKEN", "Access token: Bearer <token>",
             "token_type = Bearer", "Password: Basic authentication", "Authorization: Bearer"}) {
        EXPECT_EQ(redactSecrets(text), text);
        EXPECT_EQ(redactRecognizedText(text), text);
    }
}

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
                + address + "\n[secret]\n"
                // The name keeps its blank as read: the key after it was taken from its prefix.
                + (std::string_view(screen).find("GITHUB_TOKEN") != std::string_view::npos ? "GITHUB_TOKEN" : "GITHUB TOKEN")
                + ": [secret]\nstripe key [secret]\n"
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
        // Recognition takes the key's run first; "pw6=" after it is still no name.
        RedactCase{"PasswordsWordInsideAnEscapedLinesBase64Key",
            "{\"env\": \"FIRST=1\\nAPP_KEY=base64:dIUofv8bQtBO5ZSeigvwB74zwspoxNOosvjHk+Q4pw6=\\nNEXT=1\"}",
            "{\"env\": \"FIRST=1\\nAPP_KEY=[secret]\\nNEXT=1\"}"},
        RedactCase{"AssignmentValueWithBlanksIsTakenWhole", "AUTH TOKEN = \"a b\" c9 d8", "AUTH_TOKEN = [secret]"},
        RedactCase{"KeyBlockWithoutItsEndRunsToTheEnd", "before\n—-—--BEGIN RSA PRIVATE KEY\nMIIEow IBAAK\nmore", "before\n[secret]"},
        RedactCase{"KeyRunsFromItsPrefixToTheLineEnd", "token ghp_R4ndOmTOk3nV4lu3X yz12£3456 used\nnext", "token [secret]\nnext"},
        RedactCase{"ProviderKeyWithADashMisread", "key sk — proj–Ab12Cd34Ef56Gh78Ij90 ok", "key [secret]"},
        RedactCase{"ProseAfterAKeyPrefixStays", "sk-learn is installed", "sk-learn is installed"},
        RedactCase{"TestPaymentKey", "pk test 51H8xKqLmNOpQrStUvWxYz12", "[secret]"},
        RedactCase{"GeneratedRunSplitByBlanks", "id Xy7Zq9Wp2Lm4Rt8 Vb3Nc6Hj1Kd5Fg0 Qw9Er done", "id [secret] done"},
        RedactCase{"TailOfARunReadOnALineOfItsOwn", "qK7MDENGDPXxRfi CYzq8Lm2Tk9RW\nnext", "[secret]\nnext"},
        RedactCase{"ShortMixedPiecesKeepTheirBlanks", "build Ab3 Cd4 of 2041", "build Ab3 Cd4 of 2041"},
        RedactCase{"LowerCaseNameSplitByABlankIsRedactedInPlace",
            "first\nclient secret: Qu1etMoon7\nPassword: \ntoken = next_token();\npassword: ********\nlast",
            "first\nclient secret: [secret]\nPassword: \ntoken = next_token();\npassword: ********\nlast"},
        RedactCase{"SecretNameWithoutAValueDropsItsLine", "first\ndb PASSWORD hunter2\nlast", "first\nlast"},
        RedactCase{"AddressPasswordWithABlankDropsItsLine", "first\npsql postgres://app:Tr0ub 4dor@db/x\nlast", "first\nlast"},
        RedactCase{"AddressWithAnEmptyPasswordStays", "parse(\"mongodb://ann:@db:27017\")", "parse(\"mongodb://ann:@db:27017\")"},
        RedactCase{"AddressPasswordBeginningWithAnAtSignDropsItsLine", "first\npsql postgres://app:@ Tr0ub4dor@db/x\nlast", "first\nlast"},
        RedactCase{"KeyBeginLineWithoutKeyDropsItsLine", "BEGIN RSA PRIVATE K3Y\nlast", "last"},
        RedactCase{"KeyPrefixWithARunNoRuleTookDropsItsLine", "first\nghp_abcdefghijklmnopqrstuvwxyz\nlast", "first\nlast"},
        // No picture holds such a line: it is exact text, which the exact rules judge.
        RedactCase{"LineLongerThanAPictureHoldsIsJudgedAsExactText", std::string(2001, 'x') + " password=Tr0ub4dor&3xQ DB_PASSWORD\nnext",
            std::string(2001, 'x') + " password=[secret] DB_PASSWORD\nnext"},
        RedactCase{"KeyBodyWithoutItsBoundaryLines",
            "$ cat id_ed25519\n"
            "b3BlbnNzaC1rZXktdjEAAAAABG5 vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW\n"
            "QyNTUxOQAAACDa9LuOuHnkON7WZ1zVY0S0s3Pz9+1kqDpL7sGv1xq/LwAAAJhH8cXLR4HF\n"
            "vkwGnioXT1Z2D923AUz\n$ ls",
            "$ cat id_ed25519\n[secret]\n$ ls"},
        RedactCase{"KeyBodyBetweenGarbledBoundaryLines",
            "-----BEGlN OPENSSH PRlVATE KFY-----\n"
            "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW\n"
            "SUAAAAAtzc2gt ZWQYNTUxOQAAACDa9LuOUHNKON7WZ1z2VYOSOs3Pz2911kqDpL7+Gv1lxq5\n"
            "-----ENO OPENSSH PRlVATE KFY-----",
            "-----BEGlN OPENSSH PRlVATE KFY-----\n[secret]\n-----ENO OPENSSH PRlVATE KFY-----"},
        RedactCase{"KeyWithItsBoundaryLinesIsOneMark",
            "ok\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW\n"
            "vkwGnioXT1Z2D923AUz\n-----END OPENSSH PRIVATE KEY-----\nls",
            "ok\n[secret]\nls"},
        RedactCase{"KeyWhoseEndLineWasNotReadEndsWithItsBody",
            "a\nveers BEGIN OPENSSH PRIVATE KEY-----\nb3BLbnNzaC1rZXxktdj EAAAAABGS vbmUAAAAE bm9uZQAAAAAAAAABAAAAMWAAAAtZC2gtZW\n"
            "vkwGnioxT1Z2D923AUz\nGITHUB TOKEN: [secret]\nMeeting notes",
            "a\n[secret]\nGITHUB TOKEN: [secret]\nMeeting notes"},
        RedactCase{"ProseWithNumbersIsNoKeyBody", "Release 2041 Notes Fixed 318 Bugs In 12 Days And More Than Before",
            "Release 2041 Notes Fixed 318 Bugs In 12 Days And More Than Before"},
        // A change log's lines: words of prose beside hashes and change ids, a short hash before a
        // name of code.
        RedactCase{"ChangeLogLinesAreNoKeyBodies",
            "1b989874 Merge changes I9cd84125,Iee7e387f,I7548be72\n  * Add A5189DB69C1164D33002936646502EF796917195 (Bernhard Voelker) to\n"
            "9bc0f922 ApplyFiltersAndEncode: only copy lossless stats",
            "1b989874 Merge changes I9cd84125,Iee7e387f,I7548be72\n  * Add A5189DB69C1164D33002936646502EF796917195 (Bernhard Voelker) to\n"
            "9bc0f922 ApplyFiltersAndEncode: only copy lossless stats"},
        // Code that indexes a secret's name or calls on it, and a code span escaped in a template.
        RedactCase{"IndexesOfASecretsNameAndEscapedCodeSpansStay",
            "if token[0].token_type != 'attribute':\nselector.append(ops[token[0]](next, token))\n"
            "When creating a Granular Access Token with \\`npm token create\\`,",
            "if token[0].token_type != 'attribute':\nselector.append(ops[token[0]](next, token))\n"
            "When creating a Granular Access Token with \\`npm token create\\`,"},
        // A generated run shorter than the exact rules' whose short letters pass as a name's pieces;
        // a name of words with the same mix stays.
        RedactCase{"GeneratedRunWhosePiecesPassAsANamesGoes", "id D5pV6dPy8sAHuaAfdp5CTV622Q5GXZ done\nuse x509Certificate2Collection4 here",
            "id [secret] done\nuse x509Certificate2Collection4 here"},
        // A commit's full hash after a word, and a number in hexadecimal: the word's capitals and
        // the hash's small letters stand in different pieces, as a body's never do.
        RedactCase{"HashAfterAWordIsNoKeyBody",
            "           HEAD 1234abc1234abc1234abc1234abc1234abc1234a\nHEAD abcd1234abcd1234abcd1234abcd1234abcd1234\n"
            "      See upstream c7b3a91017d26266d7556b1ac7c49b06f0109b91\n0xE12343434343434343434EAB3484343434343434",
            "           HEAD 1234abc1234abc1234abc1234abc1234abc1234a\nHEAD abcd1234abcd1234abcd1234abcd1234abcd1234\n"
            "      See upstream c7b3a91017d26266d7556b1ac7c49b06f0109b91\n0xE12343434343434343434EAB3484343434343434"},
        RedactCase{"ChatTokenSplitByAStrayLetter", "SLACK xoxb-123456789012-Ab3dEfGhIjK j lMnOpQrStUvWx\nnext", "SLACK [secret]\nnext"},
        RedactCase{"GeneratedRunSplitByAStrayLetter", "id Xy7Zq9Wp2Lm4 j Rt8Vb3Nc6Hj1 done", "id [secret] done"},
        RedactCase{"LoneLettersOfProseStay", "a Xy7 b Cd4 I said", "a Xy7 b Cd4 I said"},
        // Matching reads no-break spaces, full-width signs and joiners plainly; a line without a
        // secret keeps them, and the line beside it with one is redacted as read.
        RedactCase{"LineWithoutSecretComesBackAsGiven", "Taille\u00a0: 12\u00a0Mo\uff1a\u0915\u094d\u200d\u0937\nAPI_KEY\uff1dabc123",
            "Taille\u00a0: 12\u00a0Mo\uff1a\u0915\u094d\u200d\u0937\nAPI_KEY=[secret]"},
        // A cue word of a usage between words of a sentence is no label; one before a generated value is.
        RedactCase{"CueWordInAUsageSentenceStays", "Set the value of KEY to VALUE\nCheck if KEY is writable",
            "Set the value of KEY to VALUE\nCheck if KEY is writable"},
        RedactCase{"CueWordBeforeAGeneratedValueGoes", "ok\nyour KEY is Xk29fjq8Lm", "ok"},
        RedactCase{"InvisibleBoundaryAsGivenStillRedacted", "\u00e9\u200bAPI_KEY=abc123", "\u00e9API_KEY=[secret]"},
        RedactCase{"MarkInPlaceKeepsTheLines", "API_KEY=[secret]\npostgres://u:[secret]@h", "API_KEY=[secret]\npostgres://u:[secret]@h"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Lines of code, manuals and translations that hold a secret's word as part of another word, as a
// placeholder, a type, a member, a call or a constant: screen text keeps them whole, byte for byte.
TEST(RecognizedText, OrdinaryLinesHoldingASecretsWordStay)
{
    const std::string lines[] = {
        "OSSL_DEPRECATEDIN_3_0 void EC_KEY_set_conv_form(EC_KEY *eckey,",
        "from pygments.lexers._ada_builtins import KEYWORD_LIST, BUILTIN_LIST",
        "#define GL_NUM_INSTRUCTIONS_PER_PASS_ATI  0x8971",
        "call contains the \\fBBYPASS_PROVIDER\\fP option.",
        "sub FIRSTKEY {",
        "if len(data) != ed25519._ED25519_KEY_SIZE:",
        "res[ERROR_KEY] = getArrayOrObject(errors)",
        "#ifndef QT_NO_KEYWORDS",
        "--kms-key=KMS_KEY",
        "--keyring=KEYRING",
        "\\fB\\-\\-salesforce\\-password\\fR=\\fISALESFORCE_PASSWORD\\fR",
        "msgid \"Query the description for KEY\"",
        "msgstr \"\u5c07 KEY \u8a2d\u5b9a\u70ba\u9810\u8a2d\u503c\"",
        "\"  -p, --password PASSWORD       change the password to this (encrypted)\\n\"",
        "access_token: z.ZodString;",
        "client_secret: z.ZodOptional<z.ZodString>;",
        "client_secret=self.consumer.secret,",
        "token = Comment.Single",
        "const identityToken = await this.getIdentityToken();",
        "    OPpPADHV_ISKEYS          => [qw(padhv)],",
        "For each (KEY, VALUE) pair in the CODEHASHREF, this routine will",
        "PKCS8_PRIV_KEY_INFO *PKCS12_decrypt_skey_ex(const PKCS12_SAFEBAG *bag,",
        "        elif ch in (curses.ascii.DLE, curses.KEY_UP):          # ^p",
        "#define X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY 6",
        "      ERROR3[ERROR3[\"INVALID_HEADER_TOKEN\"] = 10] = \"INVALID_HEADER_TOKEN\";",
        "msgid \"Maximum number of days between password change\\t\\t: %ld\\n\"",
        "\treturn await verify(token, matchingKey, {",
        "        if len(password) > 1023:",
        "\tput $L_KEYS .ssh/authorized_keys",
        "=item changing of list values: o conf KEY SHIFT|UNSHIFT|PUSH|POP|SPLICE|LIST",
        "#define XK_Georgian_tar               0x10010e2  /* U+10E2 GEORGIAN LETTER TAR */",
        "<p><a id=\"ERR_CRYPTO_INVALID_KEYTYPE\"></a></p>",
        "    progressToken: z.ZodOptional<z.ZodUnion<readonly [z.ZodString, z.ZodNumber]>>;",
        "password hunter2",
        // A format's directive after a secret's word; a registry key's root before its path.
        "Unexpected token '%1$S' in media list.",
        "Ignoring the password %s for now",
        "  \"[HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\GnuWin32\\\\Bzip2;InstallPath]\"",
        "  \"[HKEY_CURRENT_USER\\\\Software\\\\Trolltech\\\\Qt3Versions\\\\3.2.1;InstallDir]/include/Qt\"",
        // Escapes that only end a string stay code's.
        "comment_token = line[pos:].rstrip('\\r\\n')",
        // Bytes that are not UTF-8 (a Latin-1 translation).
        "msgstr \"Contrase\xf1" "a cambiada\"",
    };
    for (const std::string& line : lines)
        EXPECT_EQ(redactRecognizedText(line), line);
}

// A translation's message after its id's sign, and a secret's word in code as a call's argument,
// a variable in a list or a template, a member reached through a reference or part of a heading's
// anchor: screen text keeps the line. Next to each, the shape that still shows a secret: a value of
// letters and digits or one small word after an id's sign, a generated value after the word in a
// message or after a call's argument, a value after a template's name and a blank.
TEST(RecognizedText, MessagesAndCodeAroundASecretsWordStayWhileTheirSecretsGo)
{
    const std::string kept[] = {
        "PEMQUnexpectedToken = Unexpected token \u2018%1$S\u2019 in media list.",
        "ignoringInvalidGroupSyntax = Ignoring report-to directive group \u2018%1$S\u2019 with invalid token \u2018%2$S\u2019.",
        "sec-error-token-not-logged-in = La operaci\u00f3n fall\u00f3 porque el token PKCS#11 no se ha logueado.",
        "policy-PrimaryPassword = Zahtijevaj ili sprije\u010di upotrebu glavne lozinke.",
        "    my $type = $token->{type};",
        "  $self->unget_token(@to_unget);",
        "our ($gr_name, $gr_gid, $gr_passwd, @gr_members);",
        "      const encoded = Buffer.from(password, 'utf8').toString('base64')",
        "<h4><code>crypto.pbkdf2(password, salt, iterations, keylen, digest, callback)</code>",
        "<a class=\"mark\" href=\"#cryptopbkdf2password-salt-iterations-keylen-digest-callback\">#</a>",
        "      .split(`${token}*`).join(`${token}{0,${max}}`)",
        "    return \"{user}{password}@{netloc}\".format(",
    };
    for (const std::string& line : kept)
        EXPECT_EQ(redactRecognizedText(line), line);

    const char* const valueShapes[] = {"ssl-client-token = @V@", "PromptPassword3 = @V@ please", "db_password = @V@"};
    const char* const wordShapes[] = {"sec-error-bad-token = @V@", "change-password-token = @V@"};
    const char* const generatedShapes[] = {"login-help-text = Your token @V@ is ready", "PEMQUnexpectedToken = Unexpected token @V@",
        "crypto.pbkdf2(password, @V@)", "our ($gr_passwd, @V@);", "echo ${token} @V@", "my $token = @V@;"};
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    const auto expectGone = [](const char* shape, const std::string& value) {
        const std::string text = tessellon::test::withValue(shape, value);
        EXPECT_EQ(redactRecognizedText(text).find(value), std::string::npos) << text;
        EXPECT_EQ(redactSecrets(text).find(value), std::string::npos) << text;
    };
    for (int draw = 0; draw < 20; ++draw) {
        const std::string letters = "abcdefghijkmnopqrstuvwxyz";
        std::string word;
        for (std::size_t i = 0, n = 6 + random() % 6; i < n; ++i)
            word += letters[random() % letters.size()];
        std::string mixed = word.substr(0, 4) + std::to_string(10 + random() % 9990);
        mixed[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(mixed[0])));
        for (const char* shape : valueShapes)
            expectGone(shape, mixed);
        for (const char* shape : wordShapes)
            expectGone(shape, word);
        for (const char* shape : generatedShapes) {
            const std::string generated = tessellon::test::drawGeneratedRun(random, 12 + random() % 10);
            const std::string text = tessellon::test::withValue(shape, generated);
            EXPECT_EQ(redactRecognizedText(text).find(generated), std::string::npos) << text;
        }
    }
}

// Screen text reads a Texinfo anchor's escaped underscore as part of a word: a constant's anchor
// stays, while a manual's name and value between font escapes go. A generated run goes with the
// token's characters joined to it ("yQCb.…", "…~46IvDyR") up to a blank, while a name's sign and a
// path before it stay.
TEST(RecognizedText, AnAnchorsEscapeAndTheCharactersJoinedToARunAreReadAsTheirText)
{
    const RedactCase rows[] = {
        {"TexinfoAnchor", "<dt id=\"index-AES128_005fKEY_005fSIZE\">Constant: <strong>AES128_KEY_SIZE</strong></dt>",
            "<dt id=\"index-AES128_005fKEY_005fSIZE\">Constant: <strong>AES128_KEY_SIZE</strong></dt>"},
        {"SynopsisOfLabels", "[\\fB\\-\\-update\\-labels\\fR=[\\fIKEY\\fR=\\fIVALUE\\fR,...]]",
            "[\\fB\\-\\-update\\-labels\\fR=[\\fIKEY\\fR=\\fIVALUE\\fR,...]]"},
        {"ValueInEscapes", "\\fIKEY\\fR=\\fIhunter2Xk29fjq\\fR", ""},
        {"PasswordInEscapes", "DB_PASSWORD\\fR=\\fBXk29fjq8Lm\\fR", ""},
        {"RunAfterSigns", "key: yQCb.E21Rz12j8ZRwfNPL27_yqBb1Q0mHkl", "key: [secret]"},
        {"RunBeforeSigns", "password = R3uE2y9GW7m5yS6RS5Kv8lsD1~46IvDyR is set", "password = [secret] is set"},
        {"RunAndPadding", "mac=\"bhCQXTVyfj5cmA9uKkPFx1zeOXM=\"", "mac=\"[secret]\""},
        {"NameBeforeARun", "\\-\\-etag=ABcdO1Rf5clu7Yhlkwgelo7Vl4tiqd7Sy5iI5SdkSVU", "\\-\\-etag=[secret]"},
        {"PathBeforeARun", "see https://asciinema.org/a/shV3YOFu74BcBakJcvY4USNqv here", "see https://asciinema.org/a/[secret] here"},
    };
    for (const RedactCase& row : rows)
        EXPECT_EQ(redactRecognizedText(row.text), row.expected) << row.name;
}

// A secret's name before a value, its sign lost or misread by recognition: whatever the name's
// case and whatever stands between them, the value does not stay. A value drawn with letters and
// digits (signs that read as code's left out), or one of both cases and digits in turn where the
// name is no label by itself (a cue word inside another word, one blank after a small word).
TEST(RecognizedText, ANamesValueWithItsSignLostStillGoes)
{
    const char* const valueShapes[] = {"DB_PASSWORD @V@", "DB_PASSWORD ; @V@", "DBPASSWORD @V@", "export APIKEY @V@",
        "--kms-key=KMS_KEY @V@", "EC_KEY @V@,", "#define DB_PASS @V@", "Secret ; @V@", "db password; @V@", "password  @V@",
        "password\t@V@", "| password | @V@ |", "API KEY: @V@", "client_secret = @V@", "access_token: @V@;",
        "set API_KEY @V@", "<credentials>@V@</AUTH_TOKEN>"};
    const char* const pinShapes[] = {"ROOT_PASSWORD @V@", "db password  @V@"};
    const char* const generatedShapes[] = {"your KEY is @V@", "KEYWORD @V@", "OPpPADHV_ISKEYS @V@", "password @V@",
        "Secret;@V@", "len(password) > @V@"};
    std::string excluded;
    for (char c = '!'; c <= '~'; ++c) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '^')
            excluded += c;
    }
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    const auto drawValue = [&] {
        for (;;) {
            const std::string value = tessellon::test::drawPassword(random, excluded);
            const auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
            const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
            if (std::any_of(value.begin(), value.end(), letter) && std::any_of(value.begin(), value.end(), digit))
                return value;
        }
    };
    const auto drawGenerated = [&] {
        const std::string classes[] = {"ABCDEFGHJKLMNPQRSTUVWXYZ", "abcdefghijkmnopqrstuvwxyz", "23456789"};
        std::string value;
        for (std::size_t i = 0, n = 10 + random() % 15; i < n; ++i)
            value += classes[i % 3][random() % classes[i % 3].size()];
        return value;
    };
    const auto expectGone = [](const char* shape, const std::string& value) {
        const std::string text = tessellon::test::withValue(shape, value);
        EXPECT_EQ(redactRecognizedText(text).find(value), std::string::npos) << text;
    };
    for (int draw = 0; draw < 20; ++draw) {
        for (const char* shape : valueShapes)
            expectGone(shape, drawValue());
        for (const char* shape : generatedShapes)
            expectGone(shape, drawGenerated());
        // A password of digits alone (a PIN).
        for (const char* shape : pinShapes)
            expectGone(shape, std::to_string(1000 + random() % 99999000));
        // A value cut by a blank as recognition reads it: neither piece stays.
        const std::string generated = drawGenerated();
        const std::string piece = generated.substr(0, 2 + random() % 3);
        for (const char* shape : {"DB_PASSWORD @V@", "set API_KEY @V@", "AWS_SECRET_ACCESS_KEY @V@"}) {
            const std::string text = tessellon::test::withValue(shape, piece + " " + generated.substr(piece.size()));
            const std::string shown = redactRecognizedText(text);
            EXPECT_EQ(shown.find(piece), std::string::npos) << text;
            EXPECT_EQ(shown.find(generated.substr(piece.size())), std::string::npos) << text;
        }
        // A generated value before a secret's name, as a table read out of order shows it.
        expectGone("@V@; DB_PASSWORD", drawGenerated());
        expectGone("@V@ \u2014 AUTH_TOKEN", drawGenerated());
    }
}

// A generated run with an acronym's version inside it ("IPv4" between random pieces), and a key's
// body as recognition splits its lines or a narrow window wraps them, with or without its first
// and last lines: nothing of them stays, though a body's line or its last line reads as words now
// and then, or holds a password's name among its random letters ("…RqPW bBLn…") that a rule took
// the rest of the line for.
TEST(RecognizedText, RunsAndKeyBodiesHoldingReadablePiecesStillGo)
{
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    const char* const versions[] = {"IPv4", "IPv6", "SNMPv3", "TLSv1", "FPx4", "HTTPv2"};
    int narrowKept = 0;
    std::string firstNarrowKept;
    for (int draw = 0; draw < 200; ++draw) {
        const std::string head = tessellon::test::drawGeneratedRun(random, 12 + random() % 10);
        const std::string tail = tessellon::test::drawGeneratedRun(random, 12 + random() % 10);
        const std::string run = head + versions[random() % std::size(versions)] + tail;
        const std::string line = "id " + run + " done";
        const std::string screen = redactRecognizedText(line);
        EXPECT_TRUE(screen.find(head) == std::string::npos && screen.find(tail) == std::string::npos) << line << "\n" << screen;

        std::string base64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string body = "$ cat id_ed25519\n";
        for (int row = 0; row < 3; ++row) {
            std::string bodyLine;
            for (int i = 0; i < 64; ++i)
                bodyLine += base64[random() % base64.size()];
            // Recognition's blanks, at most one piece in ten characters.
            for (int blanks = int(random() % 4); blanks > 0; --blanks)
                bodyLine.insert(10 + random() % 44, " ");
            body += bodyLine + "\n";
        }
        body += tessellon::test::drawGeneratedRun(random, 17) + "2Q\n$ ls";
        EXPECT_EQ(redactRecognizedText(body), "$ cat id_ed25519\n[secret]\n$ ls") << body;
        // Without its last line, and after a key's first line.
        const std::string lines = body.substr(body.find('\n') + 1, body.rfind('\n', body.rfind('\n') - 1) - body.find('\n'));
        EXPECT_EQ(redactRecognizedText("$ cat id_ed25519\n" + lines + "$ ls"), "$ cat id_ed25519\n[secret]\n$ ls") << lines;
        EXPECT_EQ(redactRecognizedText("-----BEGIN OPENSSH PRIVATE KEY-----\n" + lines + "-----END OPENSSH PRIVATE KEY-----\n$ ls"), "[secret]\n$ ls") << lines;

        // Shown in a narrow window: five lines of 24 to 39 characters.
        std::string narrow = "$ cat id_ed25519\n";
        const int width = 24 + int(random() % 16);
        for (int row = 0; row < 5; ++row) {
            for (int i = 0; i < width; ++i)
                narrow += base64[random() % base64.size()];
            narrow += "\n";
        }
        narrow += "$ ls";
        if (redactRecognizedText(narrow) != "$ cat id_ed25519\n[secret]\n$ ls" && narrowKept++ == 0)
            firstNarrowKept = narrow;
    }
    // Short random lines read as names or prose more often: about one narrow body in 10,000 keeps
    // a line. Two in these 200 would be a rule gone wrong.
    EXPECT_LE(narrowKept, 1) << firstNarrowKept;
}

// Generated runs of the length a picture splits keys into (24 to 31 characters, shorter than the
// exact rules' long run): a random mix of capitals, small letters and digits reads as a name's
// pieces by chance (short letters after digits, capitalised abbreviations) but seldom holds a word
// of five letters, as a long name does. Before, one in six stayed.
TEST(RecognizedText, GeneratedRunsOfAPicturesLengthSeldomReadAsNames)
{
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    int kept = 0;
    constexpr int draws = 1000;
    for (int draw = 0; draw < draws; ++draw) {
        const std::string run = tessellon::test::drawGeneratedRun(random, 24 + random() % 8);
        kept += redactRecognizedText("id " + run + " done").find(run.substr(0, 8)) != std::string::npos;
    }
    // About one in a hundred and twenty stays; three in a hundred would be a rule gone wrong.
    EXPECT_LE(kept, draws * 3 / 100);
}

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
