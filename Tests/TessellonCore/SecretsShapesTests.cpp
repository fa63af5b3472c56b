// SPDX-License-Identifier: MIT
// Secrets in the shapes people meet them in window titles, copies and screens (names in sentences,
// prompts, tables, names of words, other languages, configuration lines, headers, providers'
// tokens, generated values), each beside the ordinary text of the same look that must stay; and the
// faults of redacting twice and of quadratic screen text.
#include "TessellonCore/Secrets.h"
#include "SecretsDraws.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>

#include <ctime>
#include <random>
#include <string>

using tessellon::core::redactRecognizedText;
using tessellon::core::redactSecrets;

namespace {

struct ShapeCase {
    const char* name;
    std::string text;
    std::string expected;
};

void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }

class ShapeTable : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeTable, RedactsTheSecretAndKeepsItsNearMisses)
{
    const auto& c = GetParam();
    const std::string once = redactSecrets(c.text);
    EXPECT_EQ(once, c.expected);
    EXPECT_EQ(redactSecrets(once), once) << "redacting twice differs";
    // Screen text holds the same shapes; its redaction takes them too, and puts no mark into the
    // near misses (it may still drop a line that shows a secret's name, as it does by design).
    const std::string screen = redactRecognizedText(c.text);
    EXPECT_EQ(screen.find("[secret]") != std::string::npos, c.expected.find("[secret]") != std::string::npos) << screen;
}

const auto name = [](const auto& testCase) { return std::string(testCase.param.name); };

INSTANTIATE_TEST_SUITE_P(NamesInSentences, ShapeTable,
    ::testing::Values(
        ShapeCase{"GeneratedValueAfterWords", "here is the password: Xk29fjq8Lm", "here is the password: [secret]"},
        ShapeCase{"SnakeNameAfterWords", "we rotated it, the new client_secret: QDl1c6vfgV2IfyhddvTg after other words",
            "we rotated it, the new client_secret: [secret] after other words"},
        ShapeCase{"GeneratedValueAfterABlank", "the password Xk29fjq8Lm works", "the password [secret] works"},
        ShapeCase{"WordsAfterANameInASentenceStay", "Here is the secret: practice every day, the password is long",
            "Here is the secret: practice every day, the password is long"},
        ShapeCase{"NameOfWordsInASentenceStays", "the token: SHA256WithRSAEncryption names the scheme",
            "the token: SHA256WithRSAEncryption names the scheme"}),
    name);

INSTANTIATE_TEST_SUITE_P(Prompts, ShapeTable,
    ::testing::Values(
        ShapeCase{"Enter", "Enter password: hunter2", "Enter password: [secret]"},
        ShapeCase{"New", "New password: letmein99", "New password: [secret]"},
        ShapeCase{"Again", "Password (again): letmein99", "Password (again): [secret]"},
        ShapeCase{"EchoOn", "Enter vault password (echo on): s3cr3t-vault", "Enter vault password (echo on): [secret]"},
        ShapeCase{"ForAUser", "[sudo] password for alice: hunter2", "[sudo] password for alice: [secret]"},
        ShapeCase{"PromptWithoutAnswerStays", "Enter password: ", "Enter password: "},
        ShapeCase{"PromptsRulesStay", "Enter password: at least 8 characters", "Enter password: at least 8 characters"},
        ShapeCase{"CodeStays", "password = role == ROLE_PASSWORD; if (password = next()) {}",
            "password = role == ROLE_PASSWORD; if (password = next()) {}"}),
    name);

INSTANTIATE_TEST_SUITE_P(BlanksAfterTheName, ShapeTable,
    ::testing::Values(
        ShapeCase{"NoBreakSpace", "password\u00a0Xk29fjq8Lm", "password [secret]"},
        ShapeCase{"NoBreakSpaceAfterTheColon", "password:\u00a0hunter2", "password: [secret]"},
        ShapeCase{"NarrowNoBreakSpaceBeforeTheColon", "Mot de passe\u202f: motdepasse1", "Mot de passe : [secret]"},
        ShapeCase{"CopiedTableRow", "Password\thunter2", "Password\t[secret]"},
        ShapeCase{"TableRowAfterACell", "db\tPassword\tTr0ub4dor", "db\tPassword\t[secret]"},
        ShapeCase{"TableHeadingStays", "Password\tPassword of the account (see below)", "Password\tPassword of the account (see below)"},
        ShapeCase{"NoBreakSpaceWithoutSecretStaysByteForByte", "50\u00a0km, password\u00a0reset", "50\u00a0km, password\u00a0reset"}),
    name);

INSTANTIATE_TEST_SUITE_P(NamesOfWords, ShapeTable,
    ::testing::Values(
        ShapeCase{"ApiKey", "API Key = 8c1f2e3d4a5b6c7d", "API Key = [secret]"},
        ShapeCase{"ClientSecret", "Client Secret: pa55word-xyz", "Client Secret: [secret]"},
        ShapeCase{"PrivateKey", "Private Key: AbCdEf123456", "Private Key: [secret]"},
        ShapeCase{"SecretKey", "secret key: hunter2", "secret key: [secret]"},
        ShapeCase{"SecretAccessKey", "Secret Access Key: wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", "Secret Access Key: [secret]"},
        ShapeCase{"ProseAndPlaceholdersStay",
            "API Key: see the settings page. Client Secret: Required. Private Key: /home/ann/.ssh/id_ed25519",
            "API Key: see the settings page. Client Secret: Required. Private Key: /home/ann/.ssh/id_ed25519"},
        ShapeCase{"WordsAboutKeysStay", "a secret key is a key kept secret", "a secret key is a key kept secret"}),
    name);

INSTANTIATE_TEST_SUITE_P(ConfigurationAndCommands, ShapeTable,
    ::testing::Values(
        ShapeCase{"NetrcLine", "machine api.example.com login alice password s3cr3t", "machine api.example.com login alice password [secret]"},
        ShapeCase{"NetrcDefault", "default login anonymous password guest99", "default login anonymous password [secret]"},
        ShapeCase{"OpensslPass", "openssl enc -aes-256-cbc -pass pass:hunter2 -in a", "openssl enc -aes-256-cbc -pass pass:[secret] -in a"},
        ShapeCase{"OpensslPassin", "openssl rsa -passin pass:MyP4ss -in key.pem", "openssl rsa -passin pass:[secret] -in key.pem"},
        ShapeCase{"NetrcWithoutPasswordStays", "machine example.com login anonymous", "machine example.com login anonymous"},
        ShapeCase{"NetrcProseStays", "The machine keyword names a host; login and password follow it.",
            "The machine keyword names a host; login and password follow it."},
        ShapeCase{"OpensslOtherSourcesStay", "openssl rsa -passin env:KEYPASS -passout file:pw.txt",
            "openssl rsa -passin env:KEYPASS -passout file:pw.txt"}),
    name);

// A translation's message keeps its text; a value of one word in small letters, or of letters and
// digits, is a password.
INSTANTIATE_TEST_SUITE_P(MessageLines, ShapeTable,
    ::testing::Values(
        ShapeCase{"FluentMessageStays", "login-item-copied-password-button-text = Kiloko!",
            "login-item-copied-password-button-text = Kiloko!"},
        ShapeCase{"PropertiesMessageStays", "PromptPassword3 = Password required - %S", "PromptPassword3 = Password required - %S"},
        ShapeCase{"SmallLettersAndADigitGo", "redis-password-main = hunter2", "redis-password-main = [secret]"},
        ShapeCase{"CapitalWordWithDigitsGoes", "redis-password-main = Hunter2", "redis-password-main = [secret]"},
        ShapeCase{"OneWordInSmallLettersGoes", "redis-password-main = hunter", "redis-password-main = [secret]"},
        ShapeCase{"TranslationInSmallLettersStays", "about-logins-reveal-password-message = nyut mung me donyo",
            "about-logins-reveal-password-message = nyut mung me donyo"}),
    name);

INSTANTIATE_TEST_SUITE_P(Cookies, ShapeTable,
    ::testing::Values(
        ShapeCase{"RequestCookies", "Cookie: sessionid=abc123def456; csrftoken=xyz789qq", "Cookie: sessionid=[secret]; csrftoken=[secret]"},
        ShapeCase{"ResponseCookieKeepsItsAttributes", "Set-Cookie: __Host-session=9f8e7d6c5b4a; Path=/; HttpOnly",
            "Set-Cookie: __Host-session=[secret]; Path=/; HttpOnly"},
        ShapeCase{"PlaceholdersAndFlagsStay", "Cookie: name=value; lang=en; consent=1", "Cookie: name=value; lang=en; consent=1"},
        ShapeCase{"ProseStays", "cookies: small pieces of data", "cookies: small pieces of data"}),
    name);

INSTANTIATE_TEST_SUITE_P(ProvidersTokens, ShapeTable,
    ::testing::Values(
        ShapeCase{"RegistryToken", "docker login -p dckr_pat_AbCdEfGhIjKlMnOpQrStUvWxYz0", "docker login -p [secret]"},
        ShapeCase{"VaultToken", "VAULT=hvs.CAESIJkdjf83jdfkJDKF83jfkdJDF", "VAULT=[secret]"},
        ShapeCase{"StorageAccountKey",
            "AccountName=acct;AccountKey=Zm9vYmFyYmF6cXV4MTIzNDU2Nzg5MA+/abcDEF==;EndpointSuffix=core.windows.net",
            "AccountName=acct;AccountKey=[secret];EndpointSuffix=core.windows.net"},
        ShapeCase{"SharedAccessSignature", "https://acct.blob.core.windows.net/c?sv=2020-08-04&ss=b&sig=abc%2Bdef%2FGhIjKl123%3D",
            "https://acct.blob.core.windows.net/c?sv=2020-08-04&ss=b&sig=[secret]"},
        ShapeCase{"ShortOnesAndPlaceholdersStay", "dckr_pat_short hvs.txt AccountKey=<key> sig=SIGTERM",
            "dckr_pat_short hvs.txt AccountKey=<key> sig=SIGTERM"}),
    name);

INSTANTIATE_TEST_SUITE_P(GeneratedValues, ShapeTable,
    ::testing::Values(
        ShapeCase{"HexUnderAnyName", "export DEPLOY_HOOK=3f9a1c2b4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f70", "export DEPLOY_HOOK=[secret]"},
        ShapeCase{"Base64UnderAnyName", "export WEBHOOK=dGhpcyBpcyBhIHNlY3JldCB2YWx1ZTEyMw==", "export WEBHOOK=[secret]"},
        ShapeCase{"CloudSecretOnItsOwnLine", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY\nnext", "[secret]\nnext"},
        ShapeCase{"CloudSecretSplitByAPlus", "key wJalrXUtnFEMI+K7MDENGbPxRfiCYEXAMPLEKEY", "key [secret]"},
        ShapeCase{"CloudSecretStartingWithASlash", "aws_secret_access_key=/wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLE",
            "aws_secret_access_key=[secret]"},
        ShapeCase{"DigestsAndIdentifiersStay",
            "export GIT_COMMIT=da39a3ee5e6b4b0d3255bfef95601890afd80709 INVOCATION_ID=0f4c1c6b2a6e4d7c9b8a7f6e5d4c3b2a LANG=en_US.UTF-8",
            "export GIT_COMMIT=da39a3ee5e6b4b0d3255bfef95601890afd80709 INVOCATION_ID=0f4c1c6b2a6e4d7c9b8a7f6e5d4c3b2a LANG=en_US.UTF-8"},
        ShapeCase{"PathsStay",
            "src/Core/Tessellon2/Secrets/Widgets/Island3/Views/Main refs/heads/feature/ABC-1234-fix2-login-Flow "
            "/usr/lib/x86_64-linux-gnu/libQt6Core.so.6 aws_secret_access_key=/etc/aws/secret",
            "src/Core/Tessellon2/Secrets/Widgets/Island3/Views/Main refs/heads/feature/ABC-1234-fix2-login-Flow "
            "/usr/lib/x86_64-linux-gnu/libQt6Core.so.6 aws_secret_access_key=/etc/aws/secret"}),
    name);

INSTANTIATE_TEST_SUITE_P(OtherLanguages, ShapeTable,
    ::testing::Values(
        ShapeCase{"German", "Passwort: geheim123", "Passwort: [secret]"},
        ShapeCase{"French", "Mot de passe : motdepasse1", "Mot de passe : [secret]"},
        ShapeCase{"Spanish", "Contrase\u00f1a: clave123", "Contrase\u00f1a: [secret]"},
        ShapeCase{"Russian", "\u041f\u0430\u0440\u043e\u043b\u044c: sekret123", "\u041f\u0430\u0440\u043e\u043b\u044c: [secret]"},
        ShapeCase{"Japanese", "\u30d1\u30b9\u30ef\u30fc\u30c9: himitsu123", "\u30d1\u30b9\u30ef\u30fc\u30c9: [secret]"},
        ShapeCase{"Chinese", "\u5bc6\u7801\uff1a mima12345", "\u5bc6\u7801: [secret]"},
        ShapeCase{"SentencesStay", "Passwort vergessen? Mot de passe oubli\u00e9 \u5bc6\u7801\u9519\u8bef",
            "Passwort vergessen? Mot de passe oubli\u00e9 \u5bc6\u7801\u9519\u8bef"}),
    name);

INSTANTIATE_TEST_SUITE_P(PasswordsOnCommandLines, ShapeTable,
    ::testing::Values(
        ShapeCase{"RegistryLogin", "docker login -u bob -p Hunter2pass registry.example.com",
            "docker login -u bob -p [secret] registry.example.com"},
        ShapeCase{"RegistryLoginLongOption", "podman login -u bob --password=hunter2 quay.io", "podman login -u bob --password=[secret] quay.io"},
        ShapeCase{"KeyValueStoreClient", "redis-cli -h db -a s3cretpass ping", "redis-cli -h db -a [secret] ping"},
        ShapeCase{"Archive", "zip -r -P hunter2 out.zip dir", "zip -r -P [secret] out.zip dir"},
        ShapeCase{"SmbUserAndPassword", "smbclient -U alice%Hunter2 //server/share", "smbclient -U alice%[secret] //server/share"},
        ShapeCase{"DirectoryBind", "ldapsearch -x -D cn=admin,dc=example,dc=org -w hunter2 -b dc=example,dc=org",
            "ldapsearch -x -D cn=admin,dc=example,dc=org -w [secret] -b dc=example,dc=org"},
        ShapeCase{"WirelessKey", "nmcli con modify Home wifi-sec.psk hunter2hunter", "nmcli con modify Home wifi-sec.psk [secret]"},
        ShapeCase{"WirelessConnect", "nmcli dev wifi connect Home password hunter2hunter", "nmcli dev wifi connect Home password [secret]"},
        ShapeCase{"Passphrase", "gpg --batch --passphrase hunter2 --symmetric notes.txt", "gpg --batch --passphrase [secret] --symmetric notes.txt"},
        ShapeCase{"OtherOptionsAndPromptsStay",
            "docker run -p 8080:80 nginx; docker login -u bob --password-stdin; redis-cli -h db ping; gzip -P 4 f\n"
            "smbclient -U alice //server/share; ldapsearch -x -W -b dc=example,dc=org\n"
            "nmcli con modify Home wifi-sec.key-mgmt wpa-psk; gpg --batch --passphrase-file pass.txt -c notes.txt",
            "docker run -p 8080:80 nginx; docker login -u bob --password-stdin; redis-cli -h db ping; gzip -P 4 f\n"
            "smbclient -U alice //server/share; ldapsearch -x -W -b dc=example,dc=org\n"
            "nmcli con modify Home wifi-sec.key-mgmt wpa-psk; gpg --batch --passphrase-file pass.txt -c notes.txt"},
        ShapeCase{"PlaceholdersStay", "docker login -u bob -p $PASSWORD; redis-cli -a \"$REDIS_PASS\" ping",
            "docker login -u bob -p $PASSWORD; redis-cli -a \"$REDIS_PASS\" ping"},
        ShapeCase{"KeyValueStoreConfiguration", "requirepass foobared99\nmasterauth Hunter2pass", "requirepass [secret]\nmasterauth [secret]"},
        ShapeCase{"Archivers", "7z a -pS3cret9x out.7z dir; rar a -hpS3cret9x x.rar dir; unrar x -pS3cret9x x.rar",
            "7z a -p[secret] out.7z dir; rar a -hp[secret] x.rar dir; unrar x -p[secret] x.rar"},
        ShapeCase{"JavaKeyTool", "keytool -importcert -keystore ks.jks -storepass changeit9 -keypass Hunter2pw -file c.pem",
            "keytool -importcert -keystore ks.jks -storepass [secret] -keypass [secret] -file c.pem"},
        ShapeCase{"CloudLogin", "az login -u ann@example.com -p Hunter2pw", "az login -u ann@example.com -p [secret]"},
        ShapeCase{"WebServerPasswordTool", "htpasswd -b .htpasswd ann Hunter2pw\nhtpasswd -nb ann Hunter2pw",
            "htpasswd -b .htpasswd ann [secret]\nhtpasswd -nb ann [secret]"},
        ShapeCase{"WirelessPassphraseTool", "wpa_passphrase HomeNet Hunter2pass > wpa.conf", "wpa_passphrase HomeNet [secret] > wpa.conf"},
        ShapeCase{"TheirPromptsAndOtherOptionsStay",
            "7z a -p out.7z; 7z x -o/tmp out.7z; rar a -p x.rar; keytool -list -keystore ks.jks; az login -u ann; htpasswd -c .htpasswd ann; "
            "wpa_passphrase HomeNet; requirepass",
            "7z a -p out.7z; 7z x -o/tmp out.7z; rar a -p x.rar; keytool -list -keystore ks.jks; az login -u ann; htpasswd -c .htpasswd ann; "
            "wpa_passphrase HomeNet; requirepass"}),
    name);

INSTANTIATE_TEST_SUITE_P(LinesWhoseShapeNamesTheSecret, ShapeTable,
    ::testing::Values(
        ShapeCase{"DatabasePasswordFile", "db.example.com:5432:app:ann:Hunter2pw\n*:*:*:postgres:s3cret",
            "db.example.com:5432:app:ann:[secret]\n*:*:*:postgres:[secret]"},
        ShapeCase{"WebServerPasswordFile", "ann:$apr1$Gx7Vq0nP$3sVbQ6u3CzjVdK9h1yJpN/\nbob:$2y$10$abcdefghijklmnopqrstuuT0x1x2x3x4x5x6x7x8x9xAxBxCxDxE",
            "ann:[secret]\nbob:[secret]"},
        ShapeCase{"WirelessNetworkKey", "psk=\"correct horse battery\"\npsk=3f9a1c2b4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f8\n    wpa-psk hunter2hunter",
            "psk=[secret]\npsk=[secret]\n    wpa-psk [secret]"},
        ShapeCase{"EncryptionToolKey", "AGE-SECRET-KEY-1QQPZRY9X8GF2TVDW0S3JN54KHCE6MUA7LQPZRY9X8GF2TVDW0S3JN54KHCE6MUA7L", "[secret]"},
        ShapeCase{"ColonSeparatedLinesOfOtherKindsStay",
            "localhost:5432:*:ann:*\nfe80:0:0:0:1\nroot:x:0:0:root:/root:/bin/bash\nMon:12:30:45:PM\nkey_mgmt=WPA-PSK",
            "localhost:5432:*:ann:*\nfe80:0:0:0:1\nroot:x:0:0:root:/root:/bin/bash\nMon:12:30:45:PM\nkey_mgmt=WPA-PSK"},
        ShapeCase{"ProseAboutTheShapesStays", "bcrypt hashes start with $2y$ and a cost; psk=<passphrase>",
            "bcrypt hashes start with $2y$ and a cost; psk=<passphrase>"},
        ShapeCase{"InASentence", "add db.example.com:5432:app:ann:Hunter2pw to .pgpass, and ann:$apr1$Gx7Vq0nP$3sVbQ6u3CzjVdK9h1yJpN/ to the file",
            "add db.example.com:5432:app:ann:[secret] to .pgpass, and ann:[secret] to the file"},
        ShapeCase{"PasswordsBeginningWithASign", "psk=\"&x9Hunter2\"\npg.local:5432:app:ann:*Tr0ub4dor\npsk=*Tr0ub4dor",
            "psk=[secret]\npg.local:5432:app:ann:[secret]\npsk=[secret]"},
        ShapeCase{"MaskedAndTemplatesInASentenceStay", "use host:5432:db:user:* or psk=\"********\" or psk=${WIFI_KEY} or psk=%s",
            "use host:5432:db:user:* or psk=\"********\" or psk=${WIFI_KEY} or psk=%s"},
        // A variable among a password's signs or its mixed letters and digits is a piece of it; a
        // build file's path or list around one stands for a value.
        ShapeCase{"UserListPasswordHoldingAVariablesShape",
            "\"ann\" \"Xstx$(F2KD2plz)3YEtLE#67;Wm3w\"\n\"bob\" \"aB3k9xyz${HOST}\"", "\"ann\" [secret]\n\"bob\" [secret]"},
        ShapeCase{"BuildFilesQuotedPathsAroundVariablesStay",
            "\"lib\" \"lib64/${ARCH}\"\n\"x\" \"${CMAKE_CURRENT_BINARY_DIR}/gen_${NAME}.h\"\n\"ann\" \"-DFOO=${BAR} $(DESTDIR)\"",
            "\"lib\" \"lib64/${ARCH}\"\n\"x\" \"${CMAKE_CURRENT_BINARY_DIR}/gen_${NAME}.h\"\n\"ann\" \"-DFOO=${BAR} $(DESTDIR)\""}),
    name);

INSTANTIATE_TEST_SUITE_P(ValuesBeforeAShellOperator, ShapeTable,
    ::testing::Values(
        ShapeCase{"Appended", "echo password=Tr0ub4dorZ3xQ >> .env", "echo password=[secret] >> .env"},
        ShapeCase{"Piped", "echo password=Tr0ub4dorZ3xQ | sudo tee -a .env", "echo password=[secret] | sudo tee -a .env"},
        ShapeCase{"BeforeAComment", "password=Tr0ub4dorZ3xQ // prod", "password=[secret] // prod"},
        ShapeCase{"BeforeAnAlternative", "password=Tr0ub4dorZ3xQ || true", "password=[secret] || true"},
        ShapeCase{"ExpressionsOfCodeStay", "if (token > 0 || password == other) total = password_count >> 2; ok = token | mask",
            "if (token > 0 || password == other) total = password_count >> 2; ok = token | mask"}),
    name);

INSTANTIATE_TEST_SUITE_P(GeneratedLettersAfterANameAndColon, ShapeTable,
    ::testing::Values(
        ShapeCase{"WithoutADigit", "gap00 password: hunterGvIVxpvO", "gap00 password: [secret]"},
        ShapeCase{"WithADigit", "gap00 password: hunterGv1VxpvO", "gap00 password: [secret]"},
        ShapeCase{"WithOneSwitchOfCase", "gap00 password: hunterbbvbOVVv", "gap00 password: [secret]"},
        ShapeCase{"InCamelCase", "gap00 password: monkeyiErpreva", "gap00 password: [secret]"},
        ShapeCase{"InSmallLetters", "gap00 password: hunterbbvbovvv", "gap00 password: [secret]"},
        ShapeCase{"WordsAndNamesStay", "the password: JavaScriptObject is what; the token: McDonald and more; the password: ordinary words here",
            "the password: JavaScriptObject is what; the token: McDonald and more; the password: ordinary words here"},
        ShapeCase{"WordsOfOtherKindsStay", "the password: XMLParser here; the token: iPhone and the password: Schmetterling",
            "the password: XMLParser here; the token: iPhone and the password: Schmetterling"}),
    name);

// A value is on its name's line: a name at a line's end has none, and the next line keeps its
// own shapes. A shell's line continuation carries a quoted value on.
INSTANTIATE_TEST_SUITE_P(ValuesOnTheirNamesLine, ShapeTable,
    ::testing::Values(
        // A capital name's value may stand on the next line, as the defined pattern reads it: the
        // next line's first word goes with the name, and that line's own secret with its rule.
        ShapeCase{"EmptyExportBeforeARegistryLogin", "export API_TOKEN=\ndocker login -u bob -p Hunter2pass registry",
            "export API_TOKEN=\n[secret] login -u bob -p [secret] registry"},
        ShapeCase{"EmptyNameBeforeAStoreClient", "TOKEN:\nredis-cli -a s3cretpass ping", "TOKEN:\n[secret] -a [secret] ping"},
        ShapeCase{"EmptyLabelBeforeAnSmbClient", "Wifi PASSWORD: \nsmbclient -U u%Hunter2 //server/share",
            "Wifi PASSWORD: \n[secret] -U u%[secret] //server/share"},
        ShapeCase{"LineContinuation", "export API_TOKEN=\"8OLfa9Xkq2\\\naOpE7sLm3x\"\nnext", "export API_TOKEN=[secret]\nnext"},
        ShapeCase{"EscapedQuoteInsideTheValue", "DB_PASSWORD=\"Tr0\\\"ub4dor\" next", "DB_PASSWORD=[secret] next"},
        ShapeCase{"EmptyNamesTakeTheNextLinesWord", "export API_TOKEN=\nTOKEN:\nplain words follow", "export API_TOKEN=\n[secret]\nplain words follow"}),
    name);

// Markup, query values and quotes around values of the shapes above.
INSTANTIATE_TEST_SUITE_P(SurroundingsOfKnownShapes, ShapeTable,
    ::testing::Values(
        ShapeCase{"Element", "<password>Hunter2pw</password> <db:secret>Tr0ub4dor9</db:secret>",
            "<password>[secret]</password> <db:secret>[secret]</db:secret>"},
        ShapeCase{"SettingsAttributes", "<add key=\"DbPassword\" value=\"Tr0ub4dor9\"/> <param name=\"password\" value=\"letmein99\"/>",
            "<add key=\"DbPassword\" value=\"[secret]\"/> <param name=\"password\" value=\"[secret]\"/>"},
        ShapeCase{"AmpersandInsideAPassword", "password=Tr0ub4dor&3xQ", "password=[secret]"},
        ShapeCase{"QueryKeepsItsNextName", "https://x.example/?password=abc123&user=ann&amp;x=1", "https://x.example/?password=[secret]&user=ann&amp;x=1"},
        ShapeCase{"GermanQuotes", "Passwort: \u201egeheim 123\u201c und password \u201eXk29fjq8Lm\u201c",
            "Passwort: [secret] und password [secret]"},
        ShapeCase{"MarkupAboutSecretsStays",
            "<add key=\"PasswordLength\" value=\"8\"/> <param name=\"password\" value=\"\"/> <password>$PASSWORD</password> "
            "<secret>see the vault</secret> <token/>",
            "<add key=\"PasswordLength\" value=\"8\"/> <param name=\"password\" value=\"\"/> <password>$PASSWORD</password> "
            "<secret>see the vault</secret> <token/>"}),
    name);

// Code, documentation and logs whose names hold a secret's word while their values are code or
// public data; beside each, the secret of the same look that still goes.
INSTANTIATE_TEST_SUITE_P(CodeAndLogs, ShapeTable,
    ::testing::Values(
        // A fingerprint's base64 has the long-run rule's mix, and the rule takes it as defined.
        ShapeCase{"KeyFingerprints",
            "sshd[812]: Accepted publickey for ann from 192.0.2.7 port 50122 ssh2: ED25519 SHA256:uNiVztksCsDhcc0u9e8BujQXVUpKZIDTMczCvj3tD2s",
            "sshd[812]: Accepted publickey for ann from 192.0.2.7 port 50122 ssh2: ED25519 SHA256:[secret]"},
        ShapeCase{"RunsThatAreNoFingerprintStillGo", "SHA256:uNiVztksCsDhcc0u9e8BujQXVUpKZIDTMczCvj3tD2sX9 key uNiVztksCsDhcc0u9e8BujQXVUpKZIDTMczCvj3tD2s",
            "SHA256:[secret] key [secret]"},
        ShapeCase{"MembersCallsAndNamesOfCode",
            "    _curses.KEY_F45: 'kf45',\n        self.passwd = password_mgr\n    token = Punctuation\n"
            "    username, password = split\n    password = auth[2]\n    authorization = headers.get(\"authorization\")\n"
            "        Token.Comment: \"italic #A3AAB2\",",
            "    _curses.KEY_F45: [secret]\n        self.passwd = password_mgr\n    token = Punctuation\n"
            "    username, password = split\n    password = auth[2]\n    authorization = headers.get(\"authorization\")\n"
            "        Token.Comment: \"italic #A3AAB2\","},
        ShapeCase{"CallsConstantsAndCollectionsAfterCapitalNames",
            "CHALLENGE_PASSWORD = ObjectIdentifier(\"1.2.840.113549.1.9.7\")\nHKEY = HANDLE\nSCHEME_KEYS = ('purelib', 'platlib')\n"
            "XSLT_TRACE_KEYS = 1<<15,\nconst FORBIDDEN_KEYS = new Set(['__proto__'])\n    const password = await readUserInfo.password()\n"
            "gpg: The option --passphrase= can be empty.\n"
            "    password (bool): Enable password entry.",
            "CHALLENGE_PASSWORD = [secret]\nHKEY = [secret]\nSCHEME_KEYS = [secret] 'platlib')\n"
            "XSLT_TRACE_KEYS = [secret]\nconst FORBIDDEN_KEYS = [secret] Set(['__proto__'])\n    const password = await readUserInfo.password()\n"
            "gpg: The option --passphrase= can be empty.\n"
            "    password (bool): Enable password entry."},
        ShapeCase{"CapitalsWithDigitsStillGo", "DB_PASSWORD=ABCD1234XYZ9\nAPI_KEY = 8C1F2E3D4A5B6C7D", "DB_PASSWORD=[secret]\nAPI_KEY = [secret]"},
        ShapeCase{"KeyBindingsAndVariables",
            "    KEY_LEFT = Ctrl-B,\n    KEY_BACKSPACE = Ctrl-h\n    KEY_CLOSE = Ctrl+Shift+W\n            'Authorization': auth,",
            "    KEY_LEFT = [secret]\n    KEY_BACKSPACE = [secret]\n    KEY_CLOSE = [secret]\n            'Authorization': auth,"},
        ShapeCase{"PassphrasesKeysAndHeadersOfTheSameLookStillGo",
            "        AUTH_TOKEN: \"end of the world\",\n        TOKEN_PROD: \"correct horse battery staple\",\n"
            "        TOKEN_PROD: \"a b c\",\n    API_KEY = Ctrl-Bx9Lm2, KEY_LEFT = Ctrl-Bravo\n"
            "            'Authorization': 'Xk29fjq8Lm',\n            'Authorization': Xk29fjq8Lm,",
            "        AUTH_TOKEN: [secret]\n        TOKEN_PROD: [secret]\n"
            "        TOKEN_PROD: [secret]\n    API_KEY = [secret] KEY_LEFT = [secret]\n"
            "            'Authorization': '[secret]',\n            'Authorization': [secret],"},
        ShapeCase{"ValuesOfCodeThatLookGeneratedStillGo",
            "    self.token = Xk29fjq8LmQ2\n    _conf.API_KEY: 'Xk29fjq8LmQ2',\n    password = hunter2\n    token = 'Punctuation'",
            "    self.token = [secret]\n    _conf.API_KEY: [secret]\n    password = [secret]\n    token = [secret]"}),
    name);

// Long runs with the mix of a generated value: identifiers of words and numbers stay, every other
// run goes, a run alternating letters and digits too.
INSTANTIATE_TEST_SUITE_P(LongRuns, ShapeTable,
    ::testing::Values(
        ShapeCase{"RandomRuns", "UjH7mbKXliGlk0CGpp40zNBN8EFllUTT6hD0Lbam yilr4EQTES6G2l8xT8XswWAvnfmT2rqEZ6YvC9B5",
            "[secret] [secret]"},
        ShapeCase{"AlternatingLettersAndDigits", "A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6", "[secret]"},
        // The rule counts the mix alone: a name of words and numbers with it goes too.
        ShapeCase{"NamesOfWordsAndNumbersWithTheMixGo",
            "xmlSecNssTransformHmacSha256GetKlass ETHTOOL_LINK_MODE_400000baseCR4_Full_BIT VkPhysicalDeviceShaderFloat16Int8Features",
            "[secret] [secret] [secret]"},
        ShapeCase{"NamesWithoutTheMixStay", "xmlSecNssTransformHmacShaGetKlass1 ETHTOOL_LINK_MODE_400000_BASE_CR_FULL_BIT",
            "xmlSecNssTransformHmacShaGetKlass1 ETHTOOL_LINK_MODE_400000_BASE_CR_FULL_BIT"},
        ShapeCase{"LongNumbersAfterOtherCapitalsStillGo", "NFCABC15693CustomCommandConfiguration Xk29fjq8ISO15693LmQ2wRtY7pZ3vB5nM",
            "[secret] [secret]"}),
    name);

// Credentials a reader plainly calls a password by their surroundings, in configuration, commands,
// statements and calls.
INSTANTIATE_TEST_SUITE_P(CommonCredentials, ShapeTable,
    ::testing::Values(
        ShapeCase{"YamlBlockValue", "db:\n  password: |\n    gb204BVhudt\n  user: ann", "db:\n  password: |\n    [secret]\n  user: ann"},
        ShapeCase{"TomlMultilineString", "password = \"\"\"\ngb204BVhudt\"\"\"", "password = \"\"\"\n[secret]"},
        ShapeCase{"RegistryAuth", "{\"auths\": {\"r.example.com\": {\"auth\": \"YWxpY2U6Z2IyMDRCVmh1ZHQ=\"}}}",
            "{\"auths\": {\"r.example.com\": {\"auth\": \"[secret]\"}}}"},
        ShapeCase{"OracleUserPassword", "sqlplus scott/gb204BVhudt@db\njdbc:oracle:thin:scott/gb204BVhudt@db:1521/orcl",
            "sqlplus scott/[secret]@db\njdbc:oracle:thin:scott/[secret]@db:1521/orcl"},
        ShapeCase{"GoDsn", "root:gb204BVhudt@tcp(db:3306)/app", "root:[secret]@tcp(db:3306)/app"},
        ShapeCase{"SqlIdentifiedBy", "CREATE USER app IDENTIFIED BY 'gb204BVhudt';", "CREATE USER app IDENTIFIED BY [secret];"},
        ShapeCase{"PowerShell", "$pw = ConvertTo-SecureString \"gb204BVhudt\" -AsPlainText -Force\nNew-Object PSCredential(\"ann\", \"gb204BVhudt\")",
            "$pw = ConvertTo-SecureString [secret] -AsPlainText -Force\nNew-Object PSCredential(\"ann\", [secret])"},
        ShapeCase{"LongOptionWithSmallLetters", "mytool --password gb204BVhudt --verbose", "mytool --password [secret] --verbose"},
        ShapeCase{"LongOptionBeforeAWordStays", "use --password to give it, --token <token>", "use --password to give it, --token <token>"},
        ShapeCase{"PipedPasswords", "echo gb204BVhudt | sudo -S apt update\necho 'gb204BVhudt' | docker login -u ann --password-stdin",
            "echo [secret] | sudo -S apt update\necho [secret] | docker login -u ann --password-stdin"},
        ShapeCase{"ClientsPasswordFlags",
            "sqlcmd -S db -U sa -P gb204BVhudt\nipmitool -H bmc -U admin -P gb204BVhudt power status\nmosquitto_pub -u ann -P gb204BVhudt -t x\n"
            "xfreerdp /u:ann /p:gb204BVhudt /v:host\nlftp -u ann,gb204BVhudt ftp.example.com\nopenssl enc -aes-256-cbc -k gb204BVhudt -in a\n"
            "rabbitmqctl add_user ann gb204BVhudt\nrabbitmqctl change_password ann gb204BVhudt\nnuget push p.nupkg -k gb204BVhudt",
            "sqlcmd -S db -U sa -P [secret]\nipmitool -H bmc -U admin -P [secret] power status\nmosquitto_pub -u ann -P [secret] -t x\n"
            "xfreerdp /u:ann /p:[secret] /v:host\nlftp -u ann,[secret] ftp.example.com\nopenssl enc -aes-256-cbc -k [secret] -in a\n"
            "rabbitmqctl add_user ann [secret]\nrabbitmqctl change_password ann [secret]\nnuget push p.nupkg -k [secret]"},
        ShapeCase{"PositionalCredentials",
            "requests.get(url, auth=('alice', 'gb204BVhudt'))\nnew NetworkCredential(\"alice\", \"gb204BVhudt\")\n$db = new PDO($dsn, 'root', 'gb204BVhudt');",
            "requests.get(url, auth=('alice', [secret]))\nnew NetworkCredential(\"alice\", [secret])\n$db = new PDO($dsn, 'root', [secret]);"},
        ShapeCase{"SmallLetterPassNames", "set imap_pass = \"gb204BVhudt\"\nsmtp_pass=gb204BVhudt", "set imap_pass = [secret]\nsmtp_pass=[secret]"}),
    name);

// The same shapes as screen text: no piece of the password stays, whatever became of its line
// (WordPress's key line goes whole there, as its capital name shows without the mark in place).
TEST(SecretsScreen, CommonCredentialsKeepNoPieceOfThePassword)
{
    EXPECT_EQ(redactSecrets("define( 'DB_PASSWORD', 'gb204BVhudt' );"), "define( 'DB_PASSWORD', [secret] );");
    for (const std::string text : {"password: |\n    gb204BVhudt", "{\"auth\": \"YWxpY2U6Z2IyMDRCVmh1ZHQ=\"}", "sqlplus scott/gb204BVhudt@db",
             "root:gb204BVhudt@tcp(db:3306)/app", "CREATE USER app IDENTIFIED BY 'gb204BVhudt';",
             "$pw = ConvertTo-SecureString \"gb204BVhudt\" -AsPlainText", "define( 'DB_PASSWORD', 'gb204BVhudt' );",
             "mytool --password gb204BVhudt", "echo gb204BVhudt | sudo -S apt update", "sqlcmd -S db -U sa -P gb204BVhudt",
             "xfreerdp /u:ann /p:gb204BVhudt", "lftp -u ann,gb204BVhudt ftp", "rabbitmqctl add_user ann gb204BVhudt",
             "auth=('alice', 'gb204BVhudt')", "new PDO($dsn, 'root', 'gb204BVhudt');", "set imap_pass = \"gb204BVhudt\""}) {
        const std::string screen = redactRecognizedText(text);
        EXPECT_EQ(screen.find("gb204BVhudt"), std::string::npos) << text << "  ->  " << screen;
        EXPECT_EQ(screen.find("YWxpY2U6"), std::string::npos) << text << "  ->  " << screen;
    }
}

// Ordinary text of the looks the rules once took for secrets.
INSTANTIATE_TEST_SUITE_P(OrdinaryText, ShapeTable,
    ::testing::Values(
        ShapeCase{"CodesWithoutAOneTimeCue", "Zip code: 94103, Error code: 1603, Postal code: 10115, HTTP status code: 5030",
            "Zip code: 94103, Error code: 1603, Postal code: 10115, HTTP status code: 5030"},
        ShapeCase{"OneTimeCodesStillGo", "Login code: 482913, 2FA code 123456, sign-in code is 5521",
            "Login code: [secret], 2FA code [secret], sign-in code is [secret]"},
        ShapeCase{"HeadingsWithProse", "Password: at least 12 characters\nToken: the basic unit of text\nSecret: a novel by Donna Tartt",
            "Password: at least 12 characters\nToken: the basic unit of text\nSecret: a novel by Donna Tartt"},
        ShapeCase{"HeadingsWithValues", "Password: hunter2\nToken: Xk29fjq8Lm", "Password: [secret]\nToken: [secret]"},
        ShapeCase{"MembersTypesInADeclaration",
            "    progressToken: z.ZodOptional<z.ZodUnion<readonly [z.ZodString, z.ZodNumber]>>;\n    client_secret: z.ZodOptional<z.ZodString>;\n"
            "    tokens: Array<string>;",
            "    progressToken: z.ZodOptional<z.ZodUnion<readonly [z.ZodString, z.ZodNumber]>>;\n    client_secret: z.ZodOptional<z.ZodString>;\n"
            "    tokens: Array<string>;"},
        ShapeCase{"ValuesShapedLikeTypesAfterASecretsName",
            "client_secret: Xk29.Fjq8Lm<Q2wRtY7pZ3\napi_key: Tr0ub4dor3xQ<1>\npassword: Hunter<2>\npassword: Summer<Fun>",
            "client_secret: [secret]\napi_key: [secret]\npassword: [secret]\npassword: [secret]"},
        ShapeCase{"OrderNumbersPassingLuhn", "Order 4539578763621486 shipped; Order number: 4556737586899855; Invoice #6011000990139424",
            "Order 4539578763621486 shipped; Order number: 4556737586899855; Invoice #6011000990139424"},
        ShapeCase{"CardsByShapeCueOrGrouping", "4539578763621486\ncard 4556737586899855\n4111 1111 1111 1111\npay 6011000990139424 now",
            "[secret]\ncard [secret]\n[secret]\npay [secret] now"},
        ShapeCase{"LuhnNumberWithoutAnIssuersShapeStays", "ts 2000000000008", "ts 2000000000008"},
        ShapeCase{"PatchNames", "  * debian/patches/56_30-x509-verify-param-set-auth-level-set.patch: new\n    - 0027-lscpu-Add-Neoverse-V2-Cortex-R82.patch",
            "  * debian/patches/56_30-x509-verify-param-set-auth-level-set.patch: new\n    - [secret].patch"},
        ShapeCase{"PatchNameBeforeProse", "  * less-long-token-noise.patch: Make less noise when encountering errors",
            "  * less-long-token-noise.patch: Make less noise when encountering errors"},
        // Names of the shapes the defined patterns name go as they are defined: a provider key's prefix
        // and twenty run characters, a capital name holding a secret's word, inside a longer word too.
        ShapeCase{"AlgorithmNames", "sk-ssh-ed25519-cert-v01@openssh.com sk-ecdsa-sha2-nistp256@openssh.com",
            "[secret]@openssh.com sk-ecdsa-sha2-nistp256@openssh.com"},
        ShapeCase{"KeywordInsideAWord", "KEYWORD_ONLY = 'keyword-only'\nAUTHOR=Ann Example\nGCRYCTL_GET_KEYLEN = 6,",
            "KEYWORD_ONLY = [secret]\nAUTHOR=[secret] Example\nGCRYCTL_GET_KEYLEN = [secret]"},
        ShapeCase{"UsagePlaceholder", "  --labels=KEY=<value>", "  --labels=KEY=[secret]"},
        ShapeCase{"ConstantsOfABuild", "'HAVE_STRUCT_PASSWD_PW_GECOS': 1,\n'MODULE_PWD_STATE': 'yes',\n    secret = b''",
            "'HAVE_STRUCT_PASSWD_PW_GECOS': 1,\n'MODULE_PWD_STATE': 'yes',\n    secret = b''"},
        ShapeCase{"IdentifiersOfWords", "class Sha1WithRsaEncryptionSignatureVerifier Tls1ProviderPasswordCertificateStore",
            "class Sha1WithRsaEncryptionSignatureVerifier Tls1ProviderPasswordCertificateStore"},
        ShapeCase{"GeneratedRunStillGoes", "id wJalrXUtnFEMIK7MDENGbPxRfiCY4q8Lm2Tk9Rw", "id [secret]"},
        ShapeCase{"CodePointTables", "5211 5212 5213 5214 5215 5216 5217 5218 5219 521A\n52BB 5352 5354 5353 5351 5366 5377 5378 5379 53D6",
            "5211 5212 5213 5214 5215 5216 5217 5218 5219 521A\n52BB 5352 5354 5353 5351 5366 5377 5378 5379 53D6"},
        ShapeCase{"StrokeCountsAfterCodes", "<U8CC3> <U8CC3>;IGNORE;IGNORE;IGNORE # 3211211511134",
            "<U8CC3> <U8CC3>;IGNORE;IGNORE;IGNORE # 3211211511134"},
        ShapeCase{"GraphicsNames",
            "#define GL_COMPRESSED_RGBA_ASTC_6x6x5_OES 0x93C8\nGLAPI void APIENTRY glTexCoord2fColor4ubVertex3fvSUN (const GLfloat *tc);\n"
            "\"vuid\": \"VUID-vkCmdSetDepthClipNegativeOneToOneEXT-depthClipControl-07453\",\n\"VkPhysicalDevice4444FormatsFeaturesEXT\": {\n"
            "\"vuid\": \"VUID-VkMemoryBarrier2-srcStageMask-03929\",",
            "#define [secret] 0x93C8\nGLAPI void APIENTRY [secret] (const GLfloat *tc);\n"
            "\"vuid\": \"[secret]\",\n\"[secret]\": {\n"
            "\"vuid\": \"[secret]\","},
        ShapeCase{"WorkingFolderAndPorts", "PWD=`pwd`\nkpasswd\t\t464/tcp\npasswd-server\t752/udp\t\tpasswd_server\t# Kerberos passwd server",
            "PWD=`pwd`\nkpasswd\t\t464/tcp\npasswd-server\t752/udp\t\tpasswd_server\t# Kerberos passwd server"},
        ShapeCase{"PerlCode",
            "  KEY: for (sort keys %$self) {\npassword_warn => qq{\n"
            "    *META_KEY = \\&Test2::Util::ExternalMeta::META_KEY;\n  max_token => 10_000,\n        RemovePassword = 0x2,",
            "  KEY: [secret] (sort keys %$self) {\npassword_warn => qq{\n"
            "    *META_KEY = [secret]\n  max_token => 10_000,\n        RemovePassword = 0x2,"},
        ShapeCase{"TranslatedUsagePlaceholders",
            "msgid \"%s: -K requires KEY=VALUE\\n\"\nmsgstr \"%s: -K kr\u00e4ver KEY=V\u00c4RDE\\n\"\n"
            "msgstr \"       --password=HAS\u0141O            ustawia HAS\u0141O dla ftp i http\\n\"",
            "msgid \"%s: -K requires KEY=[secret]\nmsgstr \"%s: -K kr\u00e4ver KEY=[secret]\n"
            "msgstr \"       --password=HAS\u0141O            ustawia HAS\u0141O dla ftp i http\\n\""},
        ShapeCase{"CardInGroupsStillGoesBesideWords", "card 4111 1111 1111 1111 expires 12/27", "card [secret] expires 12/27"},
        ShapeCase{"ConstantTablesPermissionsVersionsAndLogs",
            "<define name=\"ERROR_PASSWORD_RESTRICTION\" value=\"1325\"/>\n    id-token: write\n"
            "#define CKR_TOKEN_NOT_PRESENT 0x000000E0UL\ngpg: Allow --passphrase with --quick-add-key.\n"
            "ii  passwd  1:4.13+dfsg1-1+deb12u2  amd64  change and administer password and group data\n"
            "\tgolang.org/x/crypto v0.0.0-20260916192156-3e28d7ed64df // indirect",
            "<define name=\"ERROR_PASSWORD_RESTRICTION\" value=\"1325\"/>\n    id-token: write\n"
            "#define CKR_TOKEN_NOT_PRESENT 0x000000E0UL\ngpg: Allow --passphrase with --quick-add-key.\n"
            "ii  passwd  1:4.13+dfsg1-1+deb12u2  amd64  change and administer password and group data\n"
            "\tgolang.org/x/crypto v0.0.0-20260916192156-3e28d7ed64df // indirect"},
        ShapeCase{"TheirSecretLooksStillGo",
            "<add key=\"DbPassword\" value=\"Xk29fjq8Lm\"/>\n    id-token: Xk29fjq8Lm\npasswd  1:Xk29fjq8Lm\n"
            "Entrust.net_Premium_2048_Secure_Server_CA",
            "<add key=\"DbPassword\" value=\"[secret]\"/>\n    id-token: [secret]\npasswd  [secret]\nEntrust.[secret]"}),
    name);

// The password of an address runs to the last at sign of the address's own run; a second address
// in the run ends the first one's. Redacting again, after the later password became the mark,
// must not reach the first one's run anew.
// Screen text keeps a heading whose value is prose rather than dropping its line, and still drops
// a line whose value no rule took.
TEST(SecretsScreen, HeadingsWithProseKeepTheirLines)
{
    EXPECT_EQ(redactRecognizedText("Password: at least 12 characters\nToken: the basic unit of text\nnext"),
        "Password: at least 12 characters\nToken: the basic unit of text\nnext");
    EXPECT_EQ(redactRecognizedText("first\ndb PASSWORD hunter2\nlast"), "first\nlast");
}

// The recorder skips the patterns for text that holds none of their words: prose whose words
// contain a command's name ("lazy", "library") or a markup attribute's ("value") is such text.
TEST(SecretsPrefilter, ProseHoldingPiecesOfCommandsWordsIsPassedOver)
{
    EXPECT_FALSE(tessellon::core::mayHoldSecrets("The quick brown fox jumps over the lazy dog; a library's value rarely changes."));
    EXPECT_TRUE(tessellon::core::mayHoldSecrets("az login -u ann -p Hunter2pw"));
    EXPECT_TRUE(tessellon::core::mayHoldSecrets("<add key=\"DbPassword\" value=\"x\"/>"));
}

// A capital name that holds a secret's word takes its value whatever the value reads as (prose, a
// token kind's description, code reading the name's own word, a placeholder, a key binding), and
// whatever the name's other words say: the pattern names it, and a generated password can read as
// any of those. A placeholder's frame goes whole.
TEST(SecretsExact, ACapitalNamesValueGoesWhateverItReadsAs)
{
    const std::pair<const char*, const char*> cases[] = {
        {"AUTH_SYS: The user's id is passed in the clear.", "AUTH_SYS: [secret] user's id is passed in the clear."},
        {"        TOKEN_COMMENT_BEGIN: \"begin of comment\",", "        TOKEN_COMMENT_BEGIN: [secret]"},
        {"my @KEYS = keys %ENV;", "my @KEYS = [secret] %ENV;"},
        {"my $IS_HASH_KEY  = qr{ ^ [\\w] }x;", "my $IS_HASH_KEY  = [secret] ^ [\\w] }x;"},
        {"GITHUB_TOKEN: \"end of statement block\"", "GITHUB_TOKEN: [secret]"},
        {"    KEY_LEFT = Ctrl-B, KEY_RIGHT = Ctrl-F", "    KEY_LEFT = [secret] KEY_RIGHT = [secret]"},
        {"AUTHOR=Ann Example", "AUTHOR=[secret] Example"},
        {"KEYWORD_ONLY = 'keyword-only'", "KEYWORD_ONLY = [secret]"},
        {"TOKEN_TYPE=bearer", "TOKEN_TYPE=[secret]"},
        {"DB_PASSWORD_FILE=/run/secrets/db", "DB_PASSWORD_FILE=[secret]"},
        {"AUTH_HEADER=\"Basic YWxpY2U6aHVudGVyMg==\"", "AUTH_HEADER=[secret]"},
        {"AUTH_HEADER=Bearer Tg7kLm2pQx9wRtY7", "AUTH_HEADER=[secret]"},
        {"API_KEY=$API_KEY", "API_KEY=[secret]"},
        {"API_KEY=${API_KEY:-}", "API_KEY=[secret]"},
        {"API_KEY=%API_KEY%", "API_KEY=[secret]"},
        {"API_KEY=<your key>", "API_KEY=[secret]"},
        {"API_KEY={{ api_key }}", "API_KEY=[secret]"},
        {"API_KEY=********", "API_KEY=[secret]"},
        {"-DUPDATE_KEY=<Base64 of the 32-byte key>", "-DUPDATE_KEY=[secret]"},
        {"DB_PASSWORD=\"${PGPW:?PGPW must be set}\"", "DB_PASSWORD=[secret]"},
        {"DB_PASSWORD='{{ .Values.db.password | b64enc }}'", "DB_PASSWORD=[secret]"},
        {"DB_PASSWORD=${DB_PASSWORD:-hunter2}", "DB_PASSWORD=[secret]"},
        {"DB_PASSWORD=${DB_PASSWORD:=Tr0ub4dor3}", "DB_PASSWORD=[secret]"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(redactSecrets(text), expected) << text;
}

// Screen text changes only what it redacts: words it joined to look for an assignment, or a
// scheme's gap it closed, are put back when nothing was found there.
TEST(SecretsScreen, WordsItRewroteWithoutFindingASecretStayAsRead)
{
    const std::pair<const char*, const char*> cases[] = {
        // A capital name holding a secret's word: its value is the pattern's, to the line's end on screen.
        {"AUTHOR=Ann Example", "AUTHOR=[secret]"},
        {"MAINTAINER: Ann Example <ann@example.com>", "MAINTAINER: Ann Example <ann@example.com>"},
        {"see: // the note below", "see: // the note below"},
        {"DB PASSWORD = hunter 2", "DB_PASSWORD = [secret]"},
        {"psql postgres: //app:Tr0ub4dor3@db/orders", "psql postgres://app:[secret]@db/orders"},
        // Read with a blank after the user's colon, the address's password is no rule's; the line goes.
        {"first\npsql postgres: //app: Tr0ub4dor3xyz@db :5432/orders\nlast", "first\nlast"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(redactRecognizedText(text), expected) << text;
}

// Screen text once took a line holding the mark and a run beside it for a key's body on the second
// pass only.
TEST(SecretsTwice, ScreenTextOfAMarkBesideARunChangesNothingMore)
{
    const std::string texts[] = {
        "ghghp_R8x2Lq9ZkY6sp_R8x2" + std::string(20, '+') + "3cF5hJ0dG2aE8u",
        "[secret]" + std::string(20, '+') + "3cF5hJ0dG2aE8uXk29fjq8LmQ",
    };
    for (const auto& text : texts) {
        const std::string once = redactRecognizedText(text);
        EXPECT_EQ(redactRecognizedText(once), once) << text;
    }
}

TEST(SecretsTwice, AnAddressReachingPastALaterAddressIsDecidedOnTheTextsOwnRuns)
{
    const std::string text = "see x://u:s3cr3t" + std::string(200, 'a') + "-x://v:" + std::string(100, 'b') + "@h";
    const std::string once = redactSecrets(text);
    EXPECT_EQ(once, "see x://u:s3cr3t" + std::string(200, 'a') + "-x://v:[secret]@h");
    EXPECT_EQ(redactSecrets(once), once);
    // A long password is taken whole, however far its at sign is.
    const std::string longPassword = "x://u:" + std::string(150, 'p') + std::string(150, 'q') + "@host/path";
    EXPECT_EQ(redactSecrets(longPassword), "x://u:[secret]@host/path");
}

// A later rule that puts the mark into a text a window counts over (a command's words, a label's)
// must not change what an earlier rule decides on the second redaction.
TEST(SecretsTwice, LaterReplacementsInsideAnEarlierRulesReachChangeNothingMore)
{
    const std::string texts[] = {
        "password for \x01sk-adbcefghisswor3ey-eyyJ-eyPASSJ-eyJ-eyJ:e",
        "Enter password (sk-abcdefghijklmnopqrstuvwxyz0123): hunter2",
        "mysql " + std::string(190, 'x') + " 4111 1111 1111 1111 -pHunter2",
        "password = hunter2 +wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
    };
    for (const auto& text : texts) {
        const std::string once = redactSecrets(text);
        EXPECT_EQ(redactSecrets(once), once) << text;
    }
}

// This thread's processor time of a redaction, for ratios measured in one test: the process's
// would count its other threads' work too.
template <typename Function>
double processorSeconds(Function&& function)
{
    const auto now = [] {
        timespec time{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
    };
    const double started = now();
    function();
    return now() - started;
}

std::string repeatedLines(const std::string& line, std::size_t length)
{
    std::string text;
    while (text.size() < length)
        text += line + '\n';
    return text;
}

// Screen text once rescanned a run of short body-like lines from every line in it, and retried a
// capital name at every word of a line of capital words; a password line's line before was read
// from every reach back of every line, and a label's patterns made anew for every line: 200 KB of
// any of them took seconds. Each now costs a small multiple of 200 KB of prose, through screen
// text's redaction and the exact one, and twice the text costs about twice as much (a cost that
// grows with the square of the text costs four times as much).
TEST(SecretsLinear, HostileLinesCostAsLittleAsProse)
{
    const std::string prose = repeatedLines("The quick brown fox jumps over the lazy dog, and the token of trust is kept.", 200'000);
    std::string capitals;
    while (capitals.size() < 1900)
        capitals += "AWS SECRET KEY ";
    const struct {
        const char* name;
        std::string text;
    } shapes[] = {
        // Lines that read as a key's body, none long enough to make a block of them.
        {"key bodies", repeatedLines("b3BlbnNzaC1rZXktdjEA", 200'000)},
        {"capital words", repeatedLines(capitals, 200'000)},
        {"prompts", repeatedLines("Password:", 200'000)},
        {"names alone", repeatedLines("DB_PASSWORD", 200'000)},
        {"password lines", repeatedLines("pass x", 200'000)},
        {"credential file lines", repeatedLines("user a\npassword x", 200'000)},
    };
    for (const bool screen : {true, false}) {
        const auto redact = [&](const std::string& text) { return screen ? redactRecognizedText(text) : redactSecrets(text); };
        redact("warm up the patterns: password: Xk29fjq8\nPassword:\nXk29fjq8");
        for (const auto& shape : shapes) {
            // On a busy machine a second's processor time can double from one moment to the
            // next: prose is timed right beside each shape, and a shape over the bound is timed
            // again, a few times at most, the least of each kept (the machine's noise only adds).
            // A cost that grows with the text fails every time.
            const std::string half = shape.text.substr(0, shape.text.rfind('\n', shape.text.size() / 2) + 1);
            double cost = 1e9;
            double halfCost = 1e9;
            double reference = 1e9;
            const auto within = [&] { return cost < 8 * reference + 0.05 && cost < 2.6 * halfCost + 0.02; };
            for (int attempt = 0; attempt < 5 && (attempt == 0 || !within()); ++attempt) {
                reference = std::min(reference, processorSeconds([&] { redact(prose); }));
                halfCost = std::min(halfCost, processorSeconds([&] { redact(half); }));
                cost = std::min(cost, processorSeconds([&] { redact(shape.text); }));
            }
            EXPECT_LT(cost, 8 * reference + 0.05) << shape.name << (screen ? " on screen" : "");
            EXPECT_LT(cost, 2.6 * halfCost + 0.02) << shape.name << (screen ? " on screen" : "") << ": twice the text";
        }
    }
}

// Generated values with the long-run rule's mix (two capitals, two small letters, three digits),
// 1,000 of each length from 32 to 64, with and without hyphens and underscores: none stays. Drawn
// from a fixed seed, so a run is the same every time; a thousand runs share a text, apart.
TEST(SecretsTables, NoRandomRunWithTheMixStays)
{
    std::mt19937 random(1106);
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (const bool signs : {false, true}) {
        const std::string alphabet = letters + (signs ? "-_" : "");
        for (std::size_t length = 32; length <= 64; ++length) {
            std::string text;
            std::string expected;
            for (int count = 0; count < 1000;) {
                std::string run;
                int upper = 0, lower = 0, digits = 0;
                for (std::size_t i = 0; i < length; ++i) {
                    const char c = alphabet[random() % alphabet.size()];
                    upper += c >= 'A' && c <= 'Z';
                    lower += c >= 'a' && c <= 'z';
                    digits += c >= '0' && c <= '9';
                    run += c;
                }
                if (upper < 2 || lower < 2 || digits < 3)
                    continue;
                text += (count ? " " : "") + run;
                expected += (count ? " " : "") + std::string("[secret]");
                ++count;
            }
            EXPECT_EQ(redactSecrets(text), expected) << "length " << length << (signs ? " with signs" : "");
        }
    }
}

// A word and eight random letters of both cases after a secret's name and a colon, where a name
// does not stand (a window's title): no word of any language, so a secret.
TEST(SecretsTables, AWordAndRandomLettersAfterANameAndColonGo)
{
    std::mt19937 random(1106);
    const char* const words[] = {"hunter", "dragon", "monkey", "shadow", "master", "summer", "letmein", "sunshine"};
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (int count = 0; count < 300;) {
        std::string tail;
        bool upper = false, lower = false;
        for (int i = 0; i < 8; ++i) {
            tail += alphabet[random() % alphabet.size()];
            upper = upper || (tail.back() >= 'A' && tail.back() <= 'Z');
            lower = lower || (tail.back() >= 'a' && tail.back() <= 'z');
        }
        if (!upper || !lower)
            continue;
        const std::string text = std::string("gap00 password: ") + words[count % 8] + tail;
        EXPECT_EQ(redactSecrets(text), "gap00 password: [secret]") << text;
        ++count;
    }
}

// A name of a secret in small letters, a sign, and a password holding code's signs (brackets,
// quotes, commas, semicolons, ampersands): the whole run up to the blank goes when it holds a sign
// no code has, however its brackets and quotes fall. ("{OZhcky.Aeq" and "S3&;A%m~t;" kept whole
// before, as a value that began or stopped at a sign of code.)
TEST(SecretsTables, APasswordWithCodesSignsAfterASmallNameGoesWhole)
{
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    const char* const forms[] = {"password=@V@", "pwd: @V@", "db_password=@V@", "api_token = @V@", "\"client_secret\": @V@",
        "  password => @V@"};
    for (int draw = 0; draw < 300; ++draw) {
        // Without quotes, which would make a string of code of what they hold, and not after a
        // pipe first; then one sign no code has, or a quote left open.
        std::string value = tessellon::test::drawPassword(random, "'\"`");
        if (value[0] == '|')
            continue;
        value.insert(1 + random() % value.size(), 1, "^~#'\""[random() % 5]);
        for (const char* form : forms) {
            const std::string text = tessellon::test::withValue(form, value);
            EXPECT_EQ(redactSecrets(text).find(value), std::string::npos) << text;
            EXPECT_EQ(redactRecognizedText(text).find(value), std::string::npos) << text;
        }
    }
    for (const char* code : {"password=getpass();", "token = tokens[i + 1];", "password={{ vault_password }}", "\"password\": null,",
             "password={this.state.pw}", "password=(char*)buf;", "password = role == ROLE_PASSWORD; if (password = next()) {}",
             "token_count=len(x);", "  password: readPassword(),",
             "private_key = ed25519.Ed25519PrivateKey.from_private_bytes(secret)",
             "passwd = getpass.getpass(\"Enter password for %s in %s at %s: \" %"})
        EXPECT_EQ(redactSecrets(code), code);
}

// A password whose signs look like code's, as a generator mixes them in: an index left open and
// ended by an operator glued to it ("Hunter2[wigN?"), or closed after a name no code writes
// ("R0ZG1i[wigN]", digits set twice among letters). The whole run goes in both variants; code left
// open for the next line, and names that number a word once, stay.
TEST(SecretsTables, CodesSignsAGeneratorMixesInAreNoCode)
{
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    const char* const words[] = {"Hunter", "Dragon", "Summer", "Master", "Shadow"};
    const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ", lower = "abcdefghijklmnopqrstuvwxyz", digits = "0123456789";
    const auto pick = [&](const std::string& from) { return from[random() % from.size()]; };
    const char* const forms[] = {"password: @V@", "password=@V@", "db_password = @V@", "pwd: @V@", "\"client_secret\": @V@"};
    struct Shape {
        const char* what;
        bool wordFirst; // "Hunter2" rather than "R0ZG1i"
        const char* ends;
    };
    const Shape shapes[] = {
        {"a word and a digit, an index left open, an operator", true, "?+-*/%&|<>:="},
        {"digits among short letters, an index left open, an operator", false, "?+-*/%&|<>:="},
        {"digits among short letters, an index closed", false, "]"},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        for (int draw = 0; draw < 100; ++draw) {
            std::string value = shape.wordFirst ? std::string(words[random() % std::size(words)]) + pick(digits)
                                                : std::string {pick(upper), pick(digits), pick(upper), pick(upper), pick(digits), pick(lower)};
            value += '[';
            value += std::string(words[random() % std::size(words)]).substr(1, 3);
            value += pick(upper);
            value += pick(shape.ends);
            for (const char* form : forms) {
                const std::string text = tessellon::test::withValue(form, value);
                EXPECT_EQ(redactSecrets(text).find(value), std::string::npos) << text;
                EXPECT_EQ(redactRecognizedText(text).find(value), std::string::npos) << text;
            }
        }
    }
    for (const char* code : {"password = tokens[", "password=getpass(", "password = cfg.get(\"a\",", "password: i18n[key]",
             "password: utf8to16(s)", "password: Vec3f[n]", "password = x86_64[i]"}) {
        EXPECT_EQ(redactSecrets(code), code);
        EXPECT_EQ(redactRecognizedText(code), code);
    }
}

// Letters joined by a dot after a secret's name ("RootPW=rsJTMVB.mVNPk;") are a password unless
// each name reads as code's names do: a path of names that read as no word is no value read from
// elsewhere in code. Each draw ends a name in a capital and a small letter, no vowel in either,
// which no word of code does. Paths of code stay.
TEST(SecretsTables, LettersJoinedByADotAreNoPathOfCodeUnlessTheyReadAsNames)
{
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const std::string consonants = "BCDFGHJKLMNPQRSTVWXZ";
    const auto draw = [&](std::size_t length) {
        std::string piece;
        while (piece.size() < length)
            piece += letters[random() % letters.size()];
        return piece;
    };
    const char* const joins[] = {".", "->", "::"};
    const char* const forms[] = {"password=@V@", "RootPW=@V@;", "pwd: @V@", "API Key: @V@", "db_password = @V@", "smtp_pass=@V@"};
    for (int round = 0; round < 400; ++round) {
        std::string last = draw(1 + random() % 4);
        last += consonants[random() % consonants.size()];
        last += char(std::tolower(consonants[random() % consonants.size()]));
        const std::string join = joins[random() % std::size(joins)];
        const std::string value = random() % 2 ? draw(2 + random() % 6) + join + last : last + join + draw(3 + random() % 5);
        for (const char* form : forms) {
            const std::string text = tessellon::test::withValue(form, value);
            EXPECT_EQ(redactSecrets(text).find(value), std::string::npos) << text;
            EXPECT_EQ(redactRecognizedText(text).find(value), std::string::npos) << text;
        }
    }
    for (const char* code : {"password = self.token", "smtpPass = config.smtpPass;", "password=settings.DB_PASSWORD",
             "API Key: config.api_key", "token = std::move(t)", "password: this.mPassword", "passwd = cfg->dbPass;",
             "password=os.environ"})
        EXPECT_EQ(redactSecrets(code), code);
}

// A password of signs after a format's directive ("%.r<^$~=^", "%(y7XW-B)i") goes: a
// format is directives among a format's own short text, and a mapping key is a name. Formats stay.
TEST(SecretsTables, SignsAroundADirectiveAreNoFormat)
{
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    // Without brackets, pipes and ampersands, which code's rules read as code's.
    const std::string signs = "!#$*+,-./:;=?@^_~";
    // One sign no code has, which makes the run up to the blank one value.
    const std::string unlikeAFormat = "^~";
    const char* const directives[] = {"%s", "%.r", "%d", "%-5i", "%lu", "%x"};
    const char* const forms[] = {"password=@V@", "pwd: @V@", "password: {{ @V@ }}", "db_password=@V@"};
    for (int draw = 0; draw < 300; ++draw) {
        std::string value;
        for (std::size_t i = 0, n = 5 + random() % 8; i < n; ++i)
            value += signs[random() % signs.size()];
        value[random() % value.size()] = unlikeAFormat[random() % unlikeAFormat.size()];
        // The directive leads, as a value that begins with other signs is read as code's.
        if (random() % 3 == 0) {
            // A mapping key that is no name.
            std::string key = tessellon::test::drawPassword(random, "()%'\"` ");
            key.insert(random() % key.size(), 1, "-+.!"[random() % 4]);
            value.insert(0, "%(" + key.substr(0, 6 + random() % 4) + ")i");
        } else {
            value.insert(0, directives[random() % std::size(directives)]);
        }
        if (value.find_first_of("'\"`") != std::string::npos || value[0] == '|')
            continue;
        for (const char* form : forms) {
            const std::string text = tessellon::test::withValue(form, value);
            EXPECT_EQ(redactSecrets(text).find(value), std::string::npos) << text;
            EXPECT_EQ(redactRecognizedText(text).find(value), std::string::npos) << text;
        }
    }
    for (const char* format : {"password: '%s'", "password=%(password)s", "token: \"%s:%s\"", "password: %(db_pass)s",
             "secret: [%s]", "password: {{ %(name)s }}", "password: \"%s -> %s\"", "token: \"\u4ee4\u724c\uff1a%s\""})
        EXPECT_EQ(redactSecrets(format), format);
    // A translation's message in another script around its directive is shown on screen too.
    const std::string message = "msgstr \"PASS \u6307\u4ee4\u51fa\u9519\uff0c\u670d\u52a1\u5668\u54cd\u5e94\uff1a%s\"";
    EXPECT_EQ(redactRecognizedText(message), message);
}

// A password holding "://" after pieces joined by colons ("Ka:wPGTjz:w://Y9!X9") is no address:
// a scheme of schemes is written in small letters ("jdbc:postgresql://"), and such addresses stay.
TEST(SecretsTables, CapitalsAmongASchemesColonsMakeNoAddress)
{
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    const char* const forms[] = {"password=@V@", "api_token: \"@V@\"", "pwd: @V@"};
    for (int draw = 0; draw < 300; ++draw) {
        // Letters and digits before the colons, one capital among them.
        std::string head = tessellon::test::drawPassword(random, "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
        head[random() % head.size()] = char('A' + random() % 26);
        head.insert(1 + random() % (head.size() - 1), 1, ':');
        const std::string value = head + ":w://" + tessellon::test::drawPassword(random, "'\"` ");
        for (const char* form : forms) {
            const std::string text = tessellon::test::withValue(form, value);
            EXPECT_EQ(redactSecrets(text).find(value), std::string::npos) << text;
        }
    }
    for (const char* address : {"password=jdbc:postgresql://db.example.com/app", "token: git+ssh://git@example.com/repo.git"})
        EXPECT_EQ(redactSecrets(address), address);
}

// Q before a consonant, which no word holds, then consonants and vowels in turn: five capitals or
// more, holding no abbreviation code writes ("SQL", "TCP" need two consonants side by side).
namespace {
std::string lettersOfNoWord(std::mt19937& random)
{
    const std::string consonants = "BCDFGHJKMNPRVWXZ", vowels = "AEIOU";
    std::string piece = std::string("Q") + consonants[random() % consonants.size()];
    for (std::size_t i = 0, n = 3 + random() % 6; i < n; ++i)
        piece += i % 2 ? consonants[random() % consonants.size()] : vowels[random() % vowels.size()];
    if (random() % 2)
        piece.insert(0, 1, vowels[random() % vowels.size()]);
    return piece;
}
} // namespace

// Capitals joined by underscores read as a constant of code or a manual's placeholder only where
// their pieces read as words or are short as acronyms are: a generator's capitals ("F_MQHTB;") are
// a value after a secret's name, written as code or not; constants, placeholders and masks stay.
TEST(SecretsTables, CapitalsThatReadAsNoWordAreNoConstantNorPlaceholder)
{
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    // A manual's placeholder stands after an option or a name and its sign; not in a statement.
    const char* const forms[] = {"password=@V@;", "auth_pass=@V@", "token = @V@", "secret_key = '@V@';", "bindpw @V@"};
    for (int draw = 0; draw < 300; ++draw) {
        const std::string piece = lettersOfNoWord(random);
        std::string value = piece;
        if (random() % 2)
            value.insert(0, std::string(1 + random() % 3, char('A' + random() % 26)) + "_");
        if (random() % 2)
            value += "_" + std::string(1, char('A' + random() % 26));
        for (const char* form : forms) {
            const std::string text = tessellon::test::withValue(form, value);
            EXPECT_EQ(redactSecrets(text).find(piece), std::string::npos) << text;
            EXPECT_EQ(redactRecognizedText(text).find(piece), std::string::npos) << text;
        }
    }
    for (const char* kept : {"password = DEFAULT_PASSWORD;", "token = GTK_INPUT_PURPOSE_PASSWORD;", "secret = XKB_KEYSYMS;",
             "--password=PASSWD", "--passphrase=PASSPHRASE", "--secret-file=KEYFILE", "password=XXXXXXXX", "password = HTTPS_PROXY;",
             "token = LDAPS_CA;", "password = MYSQL_ROOT_PASSWORD;", "pwd = POSTGRESQL_PASSWORD", "--password=LOZINKA   lozinka"})
        EXPECT_EQ(redactSecrets(kept), kept);
}

// Letters between two percent signs are a variable of the shell ("%APPDATA%") only where they read
// as its words; a generator's letters there are a value, in either case.
TEST(SecretsTables, LettersBetweenPercentSignsAreAVariableOnlyAsWords)
{
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    const char* const forms[] = {"password=@V@", "my password is @V@", "mi contraseña es @V@", "smtpPass: @V@"};
    for (int draw = 0; draw < 200; ++draw) {
        std::string letters = lettersOfNoWord(random);
        if (random() % 2)
            std::transform(letters.begin(), letters.end(), letters.begin(), [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); });
        const std::string value = "%" + letters + "%";
        for (const char* form : forms) {
            const std::string text = tessellon::test::withValue(form, value);
            EXPECT_EQ(redactSecrets(text).find(letters), std::string::npos) << text;
            EXPECT_EQ(redactRecognizedText(text).find(letters), std::string::npos) << text;
        }
    }
    for (const char* kept : {"password=%APPDATA%", "password=%DB_PASSWORD%", "my password is %PROCESSOR_ARCHITECTURE%"})
        EXPECT_EQ(redactSecrets(kept), kept);
}

// A password that ends as a tag of markup begins (".<ax") opens no tag at its line's end or inside
// its quotes: only code shown in a page, the tag going on with an attribute, keeps its name's value.
TEST(SecretsTables, APasswordEndingAsATagBeginsOpensNone)
{
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    const char* const forms[] = {"password='@V@'", "password=@V@", "api_token: \"@V@\"", "ssh-keygen -p -f k -N '@V@'",
        "mysql -u root -p'@V@' app"};
    for (int draw = 0; draw < 200; ++draw) {
        // Without code's brackets and separators, which the name's rule reads as code's.
        std::string value = tessellon::test::drawPassword(random, "'\"<>\\`$()[]{},;&");
        value += ".<";
        for (std::size_t i = 0, n = 1 + random() % 4; i < n; ++i)
            value += char('a' + random() % 26);
        for (const char* form : forms) {
            const std::string text = tessellon::test::withValue(form, value);
            EXPECT_EQ(redactSecrets(text).find(value), std::string::npos) << text;
            EXPECT_EQ(redactRecognizedText(text).find(value), std::string::npos) << text;
        }
    }
    for (const char* page : {
             "<span class=\"hljs-keyword\">const</span> password = <span class=\"hljs-string\">'abc'</span>;",
             "<span class=\"hljs-keyword\">const</span> aliceSecret = alice.<span class=\"hljs-title function_\">computeSecret</span>(bobKey);",
         })
        EXPECT_EQ(redactSecrets(page), page);
}

// A private key block written as one string of JSON, its lines joined by escaped line ends, is
// taken whole under any name: every label, every name, and the text around it stays.
TEST(SecretsTables, AKeyBlockWrittenAsOneStringGoesWhole)
{
    std::mt19937 random(1106);
    const std::string base64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string body;
    for (int line = 0; line < 25; ++line) {
        for (int i = 0; i < 64; ++i)
            body += base64[random() % base64.size()];
        body += "\\n";
    }
    for (const char* label : {"RSA PRIVATE KEY", "EC PRIVATE KEY", "OPENSSH PRIVATE KEY", "PRIVATE KEY"}) {
        for (const char* keyName : {"key", "ssh_key", "deployKey", "pem", "deploy_key", "private_key"}) {
            const std::string block = std::string("-----BEGIN ") + label + "-----\\n" + body + "-----END " + label + "-----\\n";
            const std::string text = std::string("{\"") + keyName + "\": \"" + block + "\", \"user\": \"ann\"}";
            const std::string redacted = redactSecrets(text);
            const std::string kept = std::string("{\"") + keyName + "\": \"[secret]\\n\", \"user\": \"ann\"}";
            // Under a secret's name the name's rule takes the string whole first.
            const std::string whole = std::string("{\"") + keyName + "\": [secret], \"user\": \"ann\"}";
            EXPECT_TRUE(redacted == kept || redacted == whole) << label << " under " << keyName << ": " << redacted;
        }
    }
}

} // namespace

namespace {

// A value drawn from the alphabet, of the given length.
std::string drawFrom(std::mt19937& random, std::string_view alphabet, std::size_t length)
{
    std::string value;
    for (std::size_t i = 0; i < length; ++i)
        value += alphabet[random() % alphabet.size()];
    return value;
}

// What each redaction kept of a drawn secret, with the text and what came of it.
struct Kept {
    int exact = 0, screen = 0;
    std::string example;
};

void judge(Kept& kept, const std::string& text, const std::string& secret, const std::string& keptName)
{
    const std::string exact = redactSecrets(text);
    const std::string screen = redactRecognizedText(text);
    const bool exactKept = exact.find(secret) != std::string::npos || exact.find(keptName + "[secret]") == std::string::npos;
    const bool screenKept = screen.find(secret) != std::string::npos;
    kept.exact += exactKept;
    kept.screen += screenKept;
    if ((exactKept || screenKept) && kept.example.empty())
        kept.example = text + "  ->  " + exact + "  |  " + screen;
}

} // namespace

// Shapes one step outside the defined patterns, with values drawn per run, in both redactions:
// a capital name or a cloud key after an escaped line break or tab inside a JSON or C string (the
// escape is a break to its reader, so the name begins there); a passphrase of words after the
// common names of a password; a password's word, one blank or a no-break space and a value of both
// cases and digits; a word before a password's name and its colon, as a window's title has it.
TEST(SecretsTables, CommonShapesOneStepOutsideThePatternsGo)
{
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const char* const escapes[] = {"\\n", "\\r", "\\t", "\\r\\n"};
    const char* const capitalNames[] = {"APP_KEY=", "SENTRY_DSN=", "DATABASE_URL=", "AUTH_HEADER=", "API_TOKEN=", "DB_PASSWORD="};
    const char* const stringFrames[][2] = {{"{\"env\": \"X=1", "Y=2\"}"}, {"\"X=1", "\""}, {"printf(\"", "\");"}};
    Kept escaped;
    for (int i = 0; i < 400; ++i) {
        const std::string escape = escapes[random() % std::size(escapes)];
        const auto& frame = stringFrames[random() % std::size(stringFrames)];
        std::string named, secret;
        if (random() % 5 == 0) {
            secret = drawFrom(random, "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", 16);
            named = "AKIA";
        } else {
            named = capitalNames[random() % std::size(capitalNames)];
            secret = tessellon::test::drawPassword(random, "\"'\\` ");
        }
        const std::string text = frame[0] + escape + named + secret + escape + frame[1];
        judge(escaped, text, named == "AKIA" ? named + secret : secret, named == "AKIA" ? "" : named);
    }
    EXPECT_EQ(escaped.exact + escaped.screen, 0) << escaped.exact << " exact and " << escaped.screen << " on screen kept of 400, e.g. "
                                                 << escaped.example;

    const char* const passwordNames[][2] = {{"password=", ""}, {"password: ", ""}, {"db_password=", ""}, {"passwd = ", ""},
        {"client_secret: ", ""}, {"{\"password\": \"", "\"}"}, {"spring.datasource.password=", ""}, {"pwd=", ""},
        {"passphrase: ", ""}, {"admin_password = ", ""}, {"smtp_password: ", ""}, {"'password': '", "'"}, {"user_password=", ""},
        {"<password>", "</password>"}};
    const char* const words[] = {"castle", "summer", "falcon", "tiger", "orange", "violet", "sunflower", "river", "correct", "horse",
        "battery", "staple", "marble", "window", "garden", "silver", "thunder", "pepper", "lantern", "meadow", "copper", "velvet"};
    Kept passphrases;
    for (int i = 0; i < 400; ++i) {
        const auto& named = passwordNames[random() % std::size(passwordNames)];
        const char sign = ".-_"[random() % 3];
        std::string secret = words[random() % std::size(words)];
        for (int count = 2 + int(random() % 4); count > 0; --count)
            secret += sign + std::string(words[random() % std::size(words)]);
        const std::string text = named[0] + secret + named[1];
        const bool quoted = named[1][0] == '"' || named[1][0] == '\'';
        judge(passphrases, text, secret, quoted ? std::string(named[0]).substr(0, std::string(named[0]).size() - 1) : named[0]);
    }
    EXPECT_EQ(passphrases.exact + passphrases.screen, 0) << passphrases.exact << " exact and " << passphrases.screen
                                                         << " on screen kept of 400, e.g. " << passphrases.example;

    Kept blank, titles;
    for (int i = 0; i < 400; ++i) {
        std::string secret;
        do
            secret = drawFrom(random, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 8 + random() % 9);
        while (std::count_if(secret.begin(), secret.end(), ::isupper) < 2 || std::count_if(secret.begin(), secret.end(), ::islower) < 2
            || std::count_if(secret.begin(), secret.end(), ::isdigit) < 2);
        const std::string space = random() % 2 ? " " : "\u00a0";
        judge(blank, (random() % 2 ? "password" : "Password") + space + secret, secret, "");

        const std::string tail = "hunter" + drawFrom(random, "abcdefghijklmnopqrstuvwxyz0123456789", 8);
        if (std::none_of(tail.begin(), tail.end(), ::isdigit))
            continue;
        judge(titles, drawFrom(random, "abcdefghijklmnopqrstuvwxyz", 3) + drawFrom(random, "0123456789", 2) + " password: " + tail, tail,
            "password: ");
    }
    EXPECT_EQ(blank.exact + blank.screen, 0) << blank.exact << " exact and " << blank.screen << " on screen kept of 400, e.g. "
                                             << blank.example;
    EXPECT_EQ(titles.exact + titles.screen, 0) << titles.exact << " exact and " << titles.screen << " on screen kept, e.g. "
                                               << titles.example;
}

// A word that holds a secret's name before another name and its sign ("pwd7 password: …", a
// title's shape): the first reads as a name whose value is the second, which is no value; the
// second's value goes all the same, in both redactions.
TEST(SecretsTables, ANameBeforeANameLeavesTheSecondsValueToGo)
{
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const char* const firsts[] = {"pwd", "pwd77", "token", "secret", "passwd", "my_token", "PWD"};
    const char* const names[] = {"password: ", "Password: ", "passwd = ", "api_key: ", "token="};
    for (const char* first : firsts) {
        for (const char* second : names) {
            std::string value;
            for (int i = 0; i < 12; ++i)
                value += "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
            value += char('0' + random() % 10);
            const std::string text = std::string(first) + " " + second + value;
            EXPECT_EQ(redactSecrets(text).find(value), std::string::npos) << text;
            EXPECT_EQ(redactRecognizedText(text).find(value), std::string::npos) << text << " on screen";
        }
    }
}
