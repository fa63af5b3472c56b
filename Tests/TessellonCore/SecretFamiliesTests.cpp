// SPDX-License-Identifier: MIT
// What a reader plainly calls a password, family by family, with passwords drawn at random in both
// redactions: names that say pass, pw or authtok; the password options of common commands;
// credential files' lines; SQL that sets a password; a password told in a sentence. Beside them the
// ordinary text of the same look, which stays; and the recall over shapes no table here holds.
#include "TessellonCore/Secrets.h"
#include "SecretsDraws.h"

#include <gtest/gtest.h>

#include <cctype>
#include <iostream>
#include <string>
#include <vector>

using tessellon::core::redactRecognizedText;
using tessellon::core::redactSecrets;
using tessellon::test::drawPassword;
using tessellon::test::drawPasswordGluedAfter;
using tessellon::test::seedForThisRun;
using tessellon::test::withValue;

namespace {

// Characters a bare value on a command line cannot hold unquoted.
constexpr const char* shellSigns = "\"'\\`$|;&<>()";

struct FamilyRow {
    const char* text;
    const char* expected;
    // Characters the shape's syntax cannot hold in the value.
    const char* excluded;
    // Whether screen text's redaction gives the same; otherwise it keeps no piece of the value (it
    // drops a line that shows a capital secret's name beside the mark).
    bool screenSame = true;
};

struct Family {
    const char* name;
    std::vector<FamilyRow> rows;
};

const std::vector<Family>& families()
{
    static const std::vector<Family> table{
        {"names that say pass, pw or authtok",
            {{"ansible_ssh_pass: \"@V@\"", "ansible_ssh_pass: [secret]", "\"\\"},
                {"bindpw @V@", "bindpw [secret]", "\"'\\"},
                {"rootpw\t@V@", "rootpw\t[secret]", "\"'\\"},
                {"auth_pass=@V@", "auth_pass=[secret]", "\"'\\"},
                {"ldap_default_authtok = @V@", "ldap_default_authtok = [secret]", "\"'\\"},
                {"<Server Host=\"db\" Pass=\"@V@\"/>", "<Server Host=\"db\" Pass=[secret]/>", "\"\\"},
                {"<add key=\"SmtpPass\" value=\"@V@\"/>", "<add key=\"SmtpPass\" value=\"[secret]\"/>", "\"\\"},
                {"smtpPass: \"@V@\",", "smtpPass: [secret],", "\"\\"},
                {"$smtpPass = '@V@';", "$smtpPass = [secret];", "'"},
                {"<FtpPass>@V@</FtpPass>", "<FtpPass>[secret]</FtpPass>", "<\\"},
                {"RootPW=@V@", "RootPW=[secret]", "\"'\\"}}},
        {"password options of common commands",
            {{"plink -ssh -pw @V@ ann@host", "plink -ssh -pw [secret] ann@host", shellSigns},
                {"x11vnc -passwd @V@ -display :0", "x11vnc -passwd [secret] -display :0", shellSigns},
                {"influx -username ann -password @V@", "influx -username ann -password [secret]", shellSigns},
                {"cmdkey /add:srv /user:ann /pass:@V@", "cmdkey /add:srv /user:ann /pass:[secret]", shellSigns},
                {"schtasks /create /tn backup /ru ann /rp @V@", "schtasks /create /tn backup /ru ann /rp [secret]", shellSigns},
                {"ssh-keygen -p -f id_ed25519 -N '@V@'", "ssh-keygen -p -f id_ed25519 -N [secret]", "'"},
                {"ssh-keygen -p -f key -P @V@ -N ''", "ssh-keygen -p -f key -P [secret] -N ''", shellSigns},
                {"mysql -u root -p@V@ shop", "mysql -u root -p[secret] shop", shellSigns},
                {"mariadb -u app -p@V@", "mariadb -u app -p[secret]", shellSigns},
                {"mysql -u root -p T@V@ shop", "mysql -u root -p [secret] shop", shellSigns},
                {"mongosh -u admin -p @V@ --authenticationDatabase admin",
                    "mongosh -u admin -p [secret] --authenticationDatabase admin", shellSigns},
                {"rabbitmqadmin -u ann -p @V@ list queues", "rabbitmqadmin -u ann -p [secret] list queues", shellSigns},
                {"cqlsh -u cassandra -p @V@ db1", "cqlsh -u cassandra -p [secret] db1", shellSigns}}},
        {"credential files of mail, PPP and pooler daemons",
            {{"poll mail.example.com protocol imap user \"ann\" password \"@V@\"",
                 "poll mail.example.com protocol imap user \"ann\" password [secret]", "\"\\"},
                {"account work\nhost smtp.example.com\nuser ann\npassword @V@", "account work\nhost smtp.example.com\nuser ann\npassword [secret]",
                    "\"'\\"},
                {"\"ann\" * \"@V@\" *", "\"ann\" * [secret] *", "\"\\"},
                {"ann * @V@ *", "ann * [secret] *", "\"'\\#"},
                {"\"ann\" \"@V@\"", "\"ann\" [secret]", "\"\\"},
                {"[smtp.example.com]:587 ann@example.com:@V@", "[smtp.example.com]:587 ann@example.com:[secret]", "\"'\\"},
                {"db.example.com:5432:shop:ann:@V@", "db.example.com:5432:shop:ann:[secret]", "\\:"}}},
        {"SQL that sets or inserts a password",
            {{"ALTER USER app WITH PASSWORD '@V@';", "ALTER USER app WITH PASSWORD [secret];", "'", false},
                {"CREATE ROLE app LOGIN ENCRYPTED PASSWORD '@V@';", "CREATE ROLE app LOGIN ENCRYPTED PASSWORD [secret];", "'", false},
                // The defined pattern reads a capital name's value to the blank, the mark's ";" too.
                {"CREATE LOGIN app WITH PASSWORD = '@V@';", "CREATE LOGIN app WITH PASSWORD = [secret]", "'", false},
                {"create user 'app'@'%' identified by '@V@';", "create user 'app'@'%' identified by [secret];", "'"},
                {"SET PASSWORD FOR 'app'@'%' = '@V@';", "SET PASSWORD FOR 'app'@'%' = [secret];", "'", false},
                {"INSERT INTO users (name, password) VALUES ('ann', '@V@');", "INSERT INTO users (name, password) VALUES ('ann', [secret]);",
                    "'"},
                {"INSERT INTO users (id, pw)\nVALUES (1, '@V@'), (2, 'x@V@');", "INSERT INTO users (id, pw)\nVALUES (1, [secret]), (2, [secret]);",
                    "'"}}},
        {"a password told in a sentence",
            {{"my password is @V@", "my password is [secret]", "\"'\\"},
                {"The wifi password is \"@V@\".", "The wifi password is [secret].", "\""},
                {"ok, the password for the vpn is @V@ now", "ok, the password for the vpn is [secret] now", "\"'\\"},
                {"mein Passwort ist @V@", "mein Passwort ist [secret]", "\"'\\"},
                {"mon mot de passe est @V@", "mon mot de passe est [secret]", "\"'\\"},
                {"mi contrase\u00f1a es @V@", "mi contrase\u00f1a es [secret]", "\"'\\"}}},
    };
    return table;
}

// A password drawn for a told sentence ends before the sentence's own punctuation. Nor does its
// first run of letters, digits, underscores and hyphens make, with the option's letters it is glued
// to ("-p8macy…"), a run as long as the long-run rule's: that rule takes the option with it.
std::string drawnFor(std::mt19937& random, const FamilyRow& row)
{
    std::string excluded = row.excluded;
    const std::string text = row.text;
    if (text.find(" is @V@") != std::string::npos || text.find(" ist @V@") != std::string::npos
        || text.find(" est @V@") != std::string::npos || text.find(" es @V@") != std::string::npos)
        excluded += ".,;:!?)";
    const std::size_t at = text.find("@V@");
    std::size_t before = 0;
    while (at != std::string::npos && before < at
        && (std::isalnum(static_cast<unsigned char>(text[at - before - 1])) || text[at - before - 1] == '_' || text[at - before - 1] == '-'))
        ++before;
    return drawPasswordGluedAfter(random, excluded, before);
}

TEST(SecretFamilies, EachFamilyTakesRandomPasswordsInBothRedactions)
{
    const unsigned seed = seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    for (const Family& family : families()) {
        for (const FamilyRow& row : family.rows) {
            int kept = 0, keptOnScreen = 0;
            std::string example, screenExample;
            for (int draw = 0; draw < 150; ++draw) {
                const std::string value = drawnFor(random, row);
                const std::string text = withValue(row.text, value);
                const std::string expected = withValue(row.expected, value);
                const std::string exact = redactSecrets(text);
                if ((exact != expected || redactSecrets(exact) != exact) && kept++ == 0)
                    example = text + "  ->  " + exact;
                const std::string screen = redactRecognizedText(text);
                if ((row.screenSame ? screen != expected : screen.find(value) != std::string::npos) && keptOnScreen++ == 0)
                    screenExample = text + "  ->  " + screen;
            }
            EXPECT_EQ(kept, 0) << family.name << ": " << example;
            EXPECT_EQ(keptOnScreen, 0) << family.name << " on screen: " << screenExample;
        }
    }
}

// A password that holds an option's word behind one of its own signs ("x{/rp", "a[-pw") is one
// value: the options begin a word of the command, so the rest of the command stays.
TEST(SecretFamilies, AnOptionsWordInsideAPasswordBeginsNoOption)
{
    const unsigned seed = seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    const char* const words[] = {"/rp", "/pass:", "/pw:", "-pw", "-passwd=", "-password"};
    const std::pair<const char*, const char*> forms[] = {
        {"mongosh -u admin -p @V@ --authenticationDatabase admin", "mongosh -u admin -p [secret] --authenticationDatabase admin"},
        {"cqlsh -u cassandra -p @V@ db1", "cqlsh -u cassandra -p [secret] db1"},
        {"mysql -u root -p@V@ shop", "mysql -u root -p[secret] shop"},
    };
    for (int draw = 0; draw < 200; ++draw) {
        // Without the shell's own signs, as the family's rows draw them; "-p@V@" is one of the forms.
        std::string value = drawPasswordGluedAfter(random, shellSigns, 2);
        value += "{[,:"[random() % 4];
        value += words[random() % std::size(words)];
        for (const auto& [form, expected] : forms) {
            const std::string text = withValue(form, value);
            EXPECT_EQ(redactSecrets(text), expected) << text;
            EXPECT_EQ(redactRecognizedText(text).find(value), std::string::npos) << text;
        }
    }
}

// A password's name and its sign at the start of another name's value: after a secret's name the
// whole value goes, the inner name with it (none of "Pw2:" may stand before the mark); after any
// other name the inner one is still found. The outer name begins with what a name may begin with,
// a letter of another script or a digit, or stands after a sign.
TEST(SecretFamilies, APasswordsNameAtTheStartOfAnotherNamesValueIsFound)
{
    const unsigned seed = seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    const char* const secretsNames[] = {"db_passwd: ", "中secret_key: ", "1db_password: ", "@token: ", "db_passwd\t",
        "DB_PASSWORD ", "api_key => ", "xéb_passwd: "};
    const char* const otherNames[] = {"opts: ", "LDAP_OPTS=", "name: ", "env: ", "args=", "été: "};
    const char* const innerNames[] = {"Pw2", "bindpw", "smtpPass", "ldap_default_authtok", "RootPW", "a1pw"};
    for (int draw = 0; draw < 300; ++draw) {
        // The inner name begins the value, or stands further inside it after letters, digits and a
        // sign. Signs of code (brackets, separators: "x(bindpw:…" reads as a call) inside such a
        // value are the names' rules' to judge, and are left out there.
        std::string head;
        for (std::size_t i = 0, n = random() % 2 ? 0 : 5; i < n; ++i)
            head += "abcXYZ0189"[random() % 10];
        if (!head.empty())
            head += ">|!#"[random() % 4];
        const std::string value = drawPassword(random, head.empty() ? "\"'\\" : "\"'\\()[]{}&,;");
        const std::string inner = std::string(innerNames[random() % std::size(innerNames)]) + ":="[random() % 2];
        const std::string outer = secretsNames[random() % std::size(secretsNames)];
        const std::string text = outer + head + inner + value;
        EXPECT_EQ(redactSecrets(text), outer + "[secret]") << text;
        const std::string screen = redactRecognizedText(text);
        EXPECT_EQ(screen.find(inner), std::string::npos) << text << "  ->  " << screen;
        EXPECT_EQ(screen.find(value), std::string::npos) << text << "  ->  " << screen;
        const std::string other = otherNames[random() % std::size(otherNames)];
        // A plain word before a colon reads as prose ("pass: …"); these names are no word.
        const std::string otherText = other + inner + value;
        EXPECT_EQ(redactSecrets(otherText), other + inner + "[secret]") << otherText;
        EXPECT_EQ(redactRecognizedText(otherText).find(value), std::string::npos) << otherText;
    }
}

// Text of the same look that holds no password stays as it is in both redactions.
TEST(SecretFamilies, OrdinaryTextOfTheirLookStays)
{
    const char* const texts[] = {
        "Please bring your passport and boarding pass.",
        "The compass points north; bypass the old road.",
        "password policy: passwords must be at least 12 characters long",
        "The password is stored in the keychain. My password is too short. The token is valid for one hour.",
        "The password for the wifi is printed on the router.",
        "docker run -p 8080:80 nginx",
        "python3 -m http.server -p 8080",
        "mysql -u root -p",
        "mysql -u root -p shop",
        "mysql -p < dump.sql",
        "mongosh -u admin -p --authenticationDatabase admin",
        "ssh-keygen -t ed25519 -N '' -f key",
        "use -pw to give the password; -pw option sets it",
        "renderPass = createRenderPass();",
        "VkRenderPass renderPass = VK_NULL_HANDLE;",
        "bypass = true\ncompass: north\nsurpass = 3\npasses = 4\npass = from;\none pass: the next",
        "smtpPass = config.smtpPass;",
        "const char* field = wantShell ? found->pw_shell : found->pw_dir;",
        "user_pass = (self.username + ':' + self.password)",
        "sshPass := flag.String(\"pass\", \"\", \"the password\")",
        "INSERT INTO users (name, password) VALUES (?, ?);",
        "INSERT INTO users (name, password) VALUES ('ann', NULL);",
        "SELECT password FROM users;",
        "The machine keyword names a host; login and password follow it.",
        "The username and password attributes are printed.",
        "rm * foo *",
        "e.g. foo:bar",
        "Passwort vergessen?",
        "password hunter2",
    };
    for (const std::string text : texts) {
        EXPECT_EQ(redactSecrets(text), text);
        EXPECT_EQ(redactRecognizedText(text), text);
    }
}

// Shapes of the same families that no table above holds, written before the rules were, with
// random passwords: the share whose password is gone is the families' recall on unseen text.
TEST(SecretFamilies, RecallOnShapesTheTablesDoNotHold)
{
    const std::vector<std::string> shapes{
        "mail_pw=@V@",
        "RootPass: \"@V@\"",
        "vncPass=\"@V@\"",
        "jdbcPass=@V@",
        "<add key=\"FtpPass\" value=\"@V@\"/>",
        "<MailPass>@V@</MailPass>",
        "pscp -P 22 -pw @V@ notes.txt ann@host:/tmp",
        "psftp ann@host -pw @V@",
        "schtasks /change /tn job /ru ann /rp @V@",
        "cmdkey /generic:TERMSRV/host /user:ann /pass:@V@",
        "ssh-keygen -t rsa -b 4096 -N @V@ -f key",
        "mongodump --uri mongodb://db -u ann -p @V@",
        "mysqldump -u root -p@V@ shop > shop.sql",
        "mariadb-dump -u app -p@V@ app",
        "cqlsh db1 9042 -u ann -p @V@",
        "rabbitmqadmin -H mq -u ann -p @V@ list exchanges",
        "\"bob\" \"@V@\"",
        "bob  *  @V@  10.0.0.2",
        "[mail.example.org]:465 bob@example.org:@V@",
        "host smtp.example.org\nport 587\nuser bob\npassword @V@",
        "CREATE ROLE reporting LOGIN ENCRYPTED PASSWORD '@V@';",
        "GRANT ALL ON *.* TO 'bob'@'%' IDENTIFIED BY '@V@';",
        "SET PASSWORD = PASSWORD('@V@');",
        "INSERT INTO accounts (id, login, pass) VALUES (1, 'bob', '@V@');",
        "the new password is @V@",
        "Our VPN password is @V@ and nothing else",
        "Mon mot de passe est @V@",
        "a senha \u00e9 @V@",
        "printenv SMTP_PASSWORD\n@V@",
        "New password:\n@V@",
        "Wi-Fi password\n@V@",
        "API token:\n@V@",
        "  - name: REDIS_AUTH\n    value: \"@V@\"",
        "Passwort:\n@V@",
        "net use Z: \\\\srv\\share @V@ /user:ann",
    };
    const unsigned seed = seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    int taken = 0, takenOnScreen = 0, total = 0;
    std::string missed;
    for (const std::string& shape : shapes) {
        for (int draw = 0; draw < 20; ++draw, ++total) {
            const std::string value = drawPassword(random, "\"'\\`$|;&<>(),.:!? ");
            const std::string text = withValue(shape, value);
            const bool gone = redactSecrets(text).find(value) == std::string::npos;
            taken += gone;
            takenOnScreen += redactRecognizedText(text).find(value) == std::string::npos;
            if (!gone && missed.find(shape) == std::string::npos)
                missed += "  " + shape + "\n";
        }
    }
    const double recall = double(taken) / total;
    const double screenRecall = double(takenOnScreen) / total;
    RecordProperty("recall", std::to_string(recall));
    RecordProperty("screenRecall", std::to_string(screenRecall));
    std::cout << "recall on unseen shapes: " << recall << " (screen " << screenRecall << ")\nmissed:\n" << missed;
    EXPECT_GE(recall, 0.9) << missed;
    EXPECT_GE(screenRecall, 0.9);
}

} // namespace
