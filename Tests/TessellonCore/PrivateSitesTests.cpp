// SPDX-License-Identifier: MIT
#include "TessellonCore/PrivateSites.h"
#include "TessellonCore/ProcessStat.h"
#include "Support/TestSeed.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

#include <unistd.h>
#include <vector>

using tessellon::core::isPrivateSafariWindow;
using tessellon::core::isPrivateSite;
using tessellon::core::privateSite;

namespace {

struct SiteCase {
    std::optional<std::string> address;
    std::vector<std::string> sites;
    bool isPrivate;
};

void PrintTo(const SiteCase& c, std::ostream* out) { *out << c.address.value_or("(none)"); }

class SiteTable : public ::testing::TestWithParam<SiteCase> {};

TEST_P(SiteTable, MatchesTheHostAndHostsBelowIt)
{
    const auto& c = GetParam();
    EXPECT_EQ(isPrivateSite(c.address, c.sites), c.isPrivate);
}

const std::vector<std::string> bank{"bank.com"};

INSTANTIATE_TEST_SUITE_P(PrivateSites, SiteTable,
    ::testing::Values(SiteCase{"https://bank.com/login", bank, true},
        SiteCase{"https://www.bank.com", bank, true},
        SiteCase{"https://a.b.bank.com:443/x?y#z", bank, true},
        SiteCase{"https://user:pw@bank.com/", bank, true},
        SiteCase{"https://mybank.com", bank, false},
        SiteCase{"https://bank.com.evil.org", bank, false},
        SiteCase{"https://BANK.com/", bank, true},
        SiteCase{"https://bank.com/", {"other.org", "Bank.COM"}, true},
        SiteCase{"https://bank.com/", {}, false},
        SiteCase{"bank.com", bank, false},
        SiteCase{"file:///home/me/bank.com", bank, false},
        SiteCase{"https://bank .com", bank, false},
        SiteCase{"https://ba%6Ek.com", {"bank.com"}, false},
        SiteCase{"https://ba%6Ek.com", {"ba%6ek.com"}, true},
        SiteCase{"https://bank.com./login", bank, true},
        SiteCase{"https://www.www.bank.com/", bank, true},
        SiteCase{"https://bank.com/K\u00e4se", bank, true},
        SiteCase{"https://a@b@bank.com/", bank, true},
        // One form for names beyond ASCII, whichever the browser shows and the list holds.
        SiteCase{"https://b\u00fccher.example/", {"xn--bcher-kva.example"}, true},
        SiteCase{"https://shop.B\u00dcCHER.example/", {"xn--bcher-kva.example"}, true},
        SiteCase{"https://xn--bcher-kva.example/", {"b\u00fccher.example"}, true},
        SiteCase{"https://bucher.example/", {"xn--bcher-kva.example"}, false},
        SiteCase{"https://xn--bcher-kva.example.evil.org/", {"xn--bcher-kva.example"}, false},
        // A page's source and its reader view are that page's.
        SiteCase{"view-source:http://bank.com/login", bank, true},
        SiteCase{"VIEW-SOURCE:view-source:https://my.bank.com/", bank, true},
        SiteCase{"about:reader?url=https%3A%2F%2Fbank.com%2Fnews", bank, true},
        SiteCase{"about:reader?x=1&url=https://www.bank.com/", bank, true},
        SiteCase{"view-source:about:reader?url=https%3A%2F%2Fbank.com%2F", bank, true},
        SiteCase{"about:reader?url=https%3A%2F%2Fbank.com.evil.org%2F", bank, false},
        SiteCase{"view-source:https://other.org/?u=bank.com", bank, false},
        SiteCase{"about:reader", bank, false},
        SiteCase{std::nullopt, bank, false},
        // What a site builds in its page (a statement, a receipt) is the site's; an origin that
        // can't be read is private while any site is set, and nowhere else.
        SiteCase{"blob:http://bank.com:8765/4b1c2d3e-0000-4000-8000-000000000001", bank, true},
        SiteCase{"blob:https://www.bank.com/uuid", bank, true},
        SiteCase{"BLOB:HTTPS://BANK.COM/UUID", bank, true},
        SiteCase{"Blob:https://user@bank.com.:443/x#y", bank, true},
        SiteCase{"filesystem:https://bank.com/temporary/statement.pdf", bank, true},
        SiteCase{"FileSystem:http://a.bank.com:8080/persistent/x", bank, true},
        SiteCase{"view-source:blob:https://bank.com/uuid", bank, true},
        SiteCase{"blob:blob:https://bank.com/uuid", bank, true},
        SiteCase{"blob:view-source:https://bank.com/uuid", bank, true},
        SiteCase{"blob:https://mybank.com/uuid", bank, false},
        SiteCase{"blob:https://bank.com.evil.org/uuid", bank, false},
        SiteCase{"filesystem:https://other.org/temporary/bank.com", bank, false},
        SiteCase{"blob:null/4b1c2d3e", bank, true},
        SiteCase{"blob:null/4b1c2d3e", {}, false},
        SiteCase{"blob:", bank, true},
        SiteCase{"blob:http//bank.com/uuid", bank, true},
        SiteCase{"blob:https://[bank.com/uuid", bank, true},
        SiteCase{"blob:file:///home/me/statement.pdf", bank, true},
        SiteCase{"filesystem:", bank, true},
        SiteCase{"about:blank", bank, true},
        SiteCase{"ABOUT:BLANK#top", bank, true},
        SiteCase{"about:srcdoc", bank, true},
        SiteCase{"view-source:about:blank", bank, true},
        SiteCase{"data:text/html,<p>Kontostand", bank, true},
        SiteCase{"about:blank", {}, false},
        SiteCase{"about:blankets", bank, false},
        SiteCase{"about:newtab", bank, false},
        SiteCase{"https://other.org/about:blank", bank, false},
        SiteCase{"https://other.org/?u=blob:https://bank.com/", bank, false}));

struct TypedCase {
    const char* typed;
    std::optional<std::string> site;
};

void PrintTo(const TypedCase& c, std::ostream* out) { *out << '"' << c.typed << '"'; }

class TypedTable : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedTable, TurnsWhatTheUserTypedIntoASite)
{
    const auto& c = GetParam();
    EXPECT_EQ(privateSite(c.typed), c.site);
}

INSTANTIATE_TEST_SUITE_P(PrivateSites, TypedTable,
    ::testing::Values(TypedCase{"  Mail.Example.COM/inbox \t", "mail.example.com"},
        TypedCase{"https://www.example.com/a", "example.com"},
        TypedCase{"ftp://files.example.org", "files.example.org"},
        TypedCase{"www.intranet", "www.intranet"},
        TypedCase{"www.com", "www.com"},
        TypedCase{"www.www.mybank.com", "mybank.com"},
        TypedCase{"mybank.com.", "mybank.com"},
        TypedCase{"https://www.mybank.com./x", "mybank.com"},
        TypedCase{"[:.]", std::nullopt},
        TypedCase{"http://[::ffff:1.2.3.4]/", std::nullopt},
        TypedCase{"a..com", std::nullopt},
        TypedCase{"com.", std::nullopt},
        TypedCase{"192.168.1.10", "192.168.1.10"},
        TypedCase{"localhost", std::nullopt},
        TypedCase{"two words.com", std::nullopt},
        TypedCase{"", std::nullopt},
        TypedCase{" \t ", std::nullopt},
        TypedCase{"www.", std::nullopt},
        TypedCase{"https:///path", std::nullopt},
        TypedCase{"B\u00fccher.example", "xn--bcher-kva.example"},
        TypedCase{"https://www.b\u00fccher.example/a?b", "xn--bcher-kva.example"},
        TypedCase{"stra\u00dfe.de", "xn--strae-oqa.de"},
        TypedCase{"\u0431\u0430\u043d\u043a.\u0440\u0444", "xn--80ab2al.xn--p1ai"},
        TypedCase{"xn--bcher-kva.example", "xn--bcher-kva.example"},
        TypedCase{"bad\u2028name.example", std::nullopt}));

TEST(PrivateSites, RecognisesPrivateBrowserWindowsByTheirTitle)
{
    EXPECT_TRUE(isPrivateSafariWindow("Bank — Login, Private Browsing"));
    EXPECT_TRUE(isPrivateSafariWindow("Bank, Privates Surfen"));
    EXPECT_FALSE(isPrivateSafariWindow("Bank Private Browsing"));
    EXPECT_FALSE(isPrivateSafariWindow("Bank, private browsing"));
    EXPECT_FALSE(isPrivateSafariWindow(std::nullopt));
}

TEST(PrivateBrowserTitle, KnowsTheBrowsersOwnMarkersAtTheEnd)
{
    for (const auto& [title, private_] : std::vector<std::pair<std::optional<std::string>, bool>>{
             {"Bank — Mozilla Firefox Private Browsing", true},
             {"Bank — Mozilla Firefox Privater Modus", true},
             {"Bank — Navigation privée de Mozilla Firefox", true},
             {"Navigation privée de Mozilla Firefox", true},
             {"Bank - Chromium (Incognito)", true},
             {"Bank - Chromium (anonym)", true},
             {"Bank - Brave (Private)", true},
             {"Private Browsing notes - Mozilla Firefox", false},
             {"Private Browsing notes — Mozilla Firefox", false},
             {"Bank - Chromium", false},
             {std::nullopt, false},
         })
        EXPECT_EQ(tessellon::core::isPrivateBrowserTitle(title), private_) << title.value_or("(none)");
}

// Private windows in any language: what a title and the accessibility tree tell, and what they
// leave unknown (which callers treat as private).
TEST(BrowserWindowPrivacy, TellsPrivateWindowsInAnyLanguage)
{
    using tessellon::core::BrowserFamily;
    using tessellon::core::BrowserWindowMarks;
    using tessellon::core::WindowPrivacy;
    const BrowserWindowMarks readInFull{std::nullopt, false, true};
    const BrowserWindowMarks indicator{std::nullopt, true, true};
    const BrowserWindowMarks notFound{std::nullopt, false, false};
    const auto named = [](const char* name) { return BrowserWindowMarks{std::string(name), false, true}; };
    struct Case {
        const char* what;
        BrowserFamily family;
        std::optional<std::string> title;
        std::optional<BrowserWindowMarks> marks;
        WindowPrivacy privacy;
    };
    const Case cases[] = {
        {"Firefox, a page", BrowserFamily::firefox, "Kontoauszug — Mozilla Firefox", std::nullopt, WindowPrivacy::normal},
        {"Firefox in German", BrowserFamily::firefox, "Kontoauszug — Mozilla Firefox Privater Modus", std::nullopt, WindowPrivacy::privateWindow},
        {"Firefox in French, the marker first", BrowserFamily::firefox, "Relevé — Navigation privée de Mozilla Firefox", std::nullopt,
            WindowPrivacy::privateWindow},
        {"Firefox in a wording not listed", BrowserFamily::firefox, "Estratto — Mozilla Firefox Modalità riservata", std::nullopt,
            WindowPrivacy::unknown},
        {"... even read in full", BrowserFamily::firefox, "Estratto — Mozilla Firefox Modalità riservata", readInFull,
            WindowPrivacy::unknown},
        {"... and with the indicator", BrowserFamily::firefox, "Estratto — Mozilla Firefox Modalità riservata", indicator,
            WindowPrivacy::privateWindow},
        {"Firefox in a language of its own", BrowserFamily::firefox, "Estratto — Mozilla Firefox Navigazione anonima", std::nullopt,
            WindowPrivacy::privateWindow},
        {"a new window, private or not", BrowserFamily::firefox, "Mozilla Firefox", readInFull, WindowPrivacy::unknown},
        {"a new private window, its tree already marked", BrowserFamily::firefox, "Mozilla Firefox", named("Mozilla Firefox Privater Modus"),
            WindowPrivacy::privateWindow},
        {"a Firefox of another brand", BrowserFamily::firefox, "Bank — Floorp", std::nullopt, WindowPrivacy::unknown},
        {"... read in full", BrowserFamily::firefox, "Bank — Floorp", readInFull, WindowPrivacy::normal},
        {"... its address field not found", BrowserFamily::firefox, "Bank — Floorp", notFound, WindowPrivacy::unknown},
        {"... with the indicator", BrowserFamily::firefox, "Bank — Floorp", indicator, WindowPrivacy::privateWindow},
        {"Chromium, its name as its title", BrowserFamily::chromium, "Kontoauszug - Chromium", named("Kontoauszug - Chromium"),
            WindowPrivacy::normal},
        {"Chromium incognito in German", BrowserFamily::chromium, "Kontoauszug - Chromium", named("Kontoauszug - Chromium (anonym)"),
            WindowPrivacy::privateWindow},
        {"Chromium incognito in a language not listed", BrowserFamily::chromium, "Estratto - Chromium",
            named("Estratto - Chromium (navigazione segreta)"), WindowPrivacy::unknown},
        {"Chromium by its title alone", BrowserFamily::chromium, "Kontoauszug - Chromium", std::nullopt, WindowPrivacy::unknown},
        {"Chromium without a title", BrowserFamily::chromium, std::nullopt, named("Kontoauszug - Chromium"), WindowPrivacy::unknown},
        {"no browser", BrowserFamily::none, "Mozilla Firefox Private Browsing", std::nullopt, WindowPrivacy::normal},
        // GNOME Web's private windows are told by its process; other browsers' by their own name.
        {"GNOME Web", BrowserFamily::epiphany, "Kontoauszug", std::nullopt, WindowPrivacy::normal},
        {"a browser of no known family, its names unknown", BrowserFamily::other, "Kontoauszug - Surfer", std::nullopt,
            WindowPrivacy::unknown},
        {"... with a marker", BrowserFamily::other, "Kontoauszug - Surfer (Private)", std::nullopt, WindowPrivacy::privateWindow},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(tessellon::core::browserWindowPrivacy(entry.family, entry.title, entry.marks ? &*entry.marks : nullptr), entry.privacy)
            << entry.what;
    }
    EXPECT_EQ(tessellon::core::browserFamily("Firefox-ESR"), BrowserFamily::firefox);
    // Browsers known by their desktop entry alone: normal only when their part of the title is
    // their name, whatever their private windows say in whatever language.
    const std::vector<std::string> falkon{"org.kde.falkon", "Falkon", "Falkon-Browser", "Falkon"};
    const std::pair<std::optional<std::string>, WindowPrivacy> other[] = {
        {"Kontoauszug - Falkon", WindowPrivacy::normal},
        {"Falkon", WindowPrivacy::normal},
        {"Bank - Kunden - Konto - Falkon", WindowPrivacy::normal},
        {"Wyci\u0105g \u2014 Falkon-Browser", WindowPrivacy::normal},
        {"Kontoauszug \u2013 Falkon", WindowPrivacy::normal},
        {"Wyci\u0105g - Falkon (Tryb prywatny)", WindowPrivacy::privateWindow},
        {"Rekening - Falkon (Verborgen surfen)", WindowPrivacy::unknown},
        {"Hesap - Falkon (Gizli Tarama)", WindowPrivacy::unknown},
        {"Kontoauszug - Falkon (Private Browsing)", WindowPrivacy::privateWindow},
        {"Kontoauszug - falkon", WindowPrivacy::unknown},
        {"Kontoauszug - org.KDE.Falkon", WindowPrivacy::normal},
        {"Kontoauszug", WindowPrivacy::unknown},
        {"Falkon - Kontoauszug", WindowPrivacy::unknown},
        {"", WindowPrivacy::unknown},
        {std::nullopt, WindowPrivacy::unknown},
    };
    for (const auto& [title, privacy] : other)
        EXPECT_EQ(tessellon::core::browserWindowPrivacy(BrowserFamily::other, title, nullptr, falkon), privacy) << title.value_or("(none)");
    // By application id: the names its entry gave, for that browser only.
    tessellon::core::addWebBrowsers(std::vector<tessellon::core::WebBrowser>{{"org.example.NamedSurfer", {"Surfer", "Surfeur"}}});
    EXPECT_EQ(tessellon::core::browserWindowPrivacy("org.example.namedsurfer", "Relev\u00e9 - Surfeur"), WindowPrivacy::normal);
    EXPECT_EQ(tessellon::core::browserWindowPrivacy("org.example.NamedSurfer", "Relev\u00e9 - Surfeur (navigation priv\u00e9e)"),
        WindowPrivacy::privateWindow);
    EXPECT_EQ(tessellon::core::browserWindowPrivacy("org.example.NamedSurfer", "Relev\u00e9 - Surfeur (navigation confidentielle)"),
        WindowPrivacy::unknown);
    EXPECT_EQ(tessellon::core::browserWindowPrivacy("org.example.OtherSurfer", "Relev\u00e9 - Surfeur"), WindowPrivacy::normal)
        << "no browser";
    EXPECT_EQ(tessellon::core::browserFamily("Chromium"), BrowserFamily::chromium);
    EXPECT_EQ(tessellon::core::browserFamily("org.gnome.gedit"), BrowserFamily::none);
    for (const char* id : {"org.gnome.Epiphany", "Epiphany", "epiphany-browser", "org.gnome.Epiphany.Devel",
             "org.gnome.Epiphany.WebApp_0123abcd"})
        EXPECT_EQ(tessellon::core::browserFamily(id), BrowserFamily::epiphany) << id;
    EXPECT_EQ(tessellon::core::browserFamily("org.gnome.EpiphanyNotes"), BrowserFamily::none);
    EXPECT_EQ(tessellon::core::browserFamily(""), BrowserFamily::none);
    // Asked again and again, as at every switch: a browser its desktop entry names later is one
    // from then on, though it was asked about before.
    // A new name at each run of the case: the browsers added stay for the process's life.
    static int runs = 0;
    const std::string surfer = "org.example.SurferSwitchTest" + std::to_string(++runs);
    EXPECT_EQ(tessellon::core::browserFamily(surfer), BrowserFamily::none);
    EXPECT_EQ(tessellon::core::browserFamily(surfer), BrowserFamily::none);
    tessellon::core::addWebBrowsers({surfer});
    EXPECT_EQ(tessellon::core::browserFamily(surfer), BrowserFamily::other);
    EXPECT_EQ(tessellon::core::browserFamily("Chromium"), BrowserFamily::chromium);
    EXPECT_EQ(tessellon::core::browserFamily(surfer), BrowserFamily::other);
}

// A marker in a part of its own before the browser's name is read, in any family; a page's title
// that holds a private word among others is no marker.
TEST(BrowserWindowPrivacy, ReadsAMarkerBeforeTheLastPart)
{
    using tessellon::core::BrowserFamily;
    using tessellon::core::WindowPrivacy;
    const std::vector<std::string> midori{"midori", "Midori"};
    const std::pair<const char*, WindowPrivacy> cases[] = {
        {"Privat surfning - T - Midori", WindowPrivacy::privateWindow},
        {"T \u2014 Privat \u2014 Midori", WindowPrivacy::privateWindow},
        {"T \u2013 (Private Browsing) \u2013 Midori", WindowPrivacy::privateWindow},
        {"Inkognito - Midori", WindowPrivacy::privateWindow},
        {"T - navigation priv\u00e9e - Midori", WindowPrivacy::privateWindow},
        {"Private equity explained - Midori", WindowPrivacy::normal},
        {"Privacy Policy \u2014 Midori", WindowPrivacy::normal},
        {"My private notes - Wiki - Midori", WindowPrivacy::normal},
        {"Private Browsing explained - Wiki - Midori", WindowPrivacy::normal},
        {"Incognito mode: what it hides - Midori", WindowPrivacy::normal},
        {"Private-Sector - Midori", WindowPrivacy::normal},
        // Words that are a marker only in a browser's brackets.
        {"T - (Samaran) - Midori", WindowPrivacy::privateWindow},
        {"T - \uff08\u65e0\u75d5\uff09 - Midori", WindowPrivacy::privateWindow},
        {"Samaran - Wiki - Midori", WindowPrivacy::normal},
        {"\u65e0\u75d5 - T - Midori", WindowPrivacy::normal},
        {"Midori", WindowPrivacy::normal},
        {"Private", WindowPrivacy::unknown},
    };
    for (const auto& [title, privacy] : cases)
        EXPECT_EQ(tessellon::core::browserWindowPrivacy(BrowserFamily::other, std::string(title), nullptr, midori), privacy) << title;
    EXPECT_EQ(tessellon::core::browserWindowPrivacy(BrowserFamily::firefox, std::string("T \u2014 Privat \u2014 Mozilla Firefox")),
        WindowPrivacy::privateWindow);
    EXPECT_EQ(tessellon::core::windowPrivacy("org.gnome.gedit", std::string("Private - notes.txt - gedit")), WindowPrivacy::normal)
        << "no browser: a file may be called so";

    // Ordinary page titles, with and without a marker at a random place before the name.
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    const char* words[] = {"Private", "equity", "Bank", "Konto", "Privacy", "notes", "Incognito", "report", "2024", "\u00e9t\u00e9"};
    const char* markers[] = {"Privat surfning", "Private Browsing", "Incognito", "(Inkognito)", "InPrivate", "Privater Modus"};
    const char* separators[] = {" - ", " \u2013 ", " \u2014 "};
    const auto pick = [&](const auto& list) { return list[std::uniform_int_distribution<std::size_t>(0, std::size(list) - 1)(random)]; };
    for (int round = 0; round < 500; ++round) {
        std::vector<std::string> parts;
        const int count = std::uniform_int_distribution<int>(1, 3)(random);
        for (int i = 0; i < count; ++i) {
            std::string part = pick(words);
            for (int more = std::uniform_int_distribution<int>(1, 3)(random); more > 0; --more)
                part += std::string(" ") + pick(words);
            parts.push_back(part);
        }
        const auto join = [&](const std::vector<std::string>& pieces) {
            std::string title;
            const std::string separator = pick(separators);
            for (const auto& piece : pieces)
                title += piece + separator;
            return title + "Midori";
        };
        const std::string normal = join(parts);
        ASSERT_EQ(tessellon::core::browserWindowPrivacy(BrowserFamily::other, normal, nullptr, midori), WindowPrivacy::normal)
            << normal << " (seed " << seed << ")";
        parts.insert(parts.begin() + std::uniform_int_distribution<int>(0, count)(random), pick(markers));
        const std::string marked = join(parts);
        ASSERT_EQ(tessellon::core::browserWindowPrivacy(BrowserFamily::other, marked, nullptr, midori), WindowPrivacy::privateWindow)
            << marked << " (seed " << seed << ")";
    }
}

// Each language the browsers ship, with the words of their own translations: Firefox's "Private
// Browsing" as a part before the browser's name or after its brand, Chromium's "(Incognito)" after
// its name; and a page of that language without them.
struct LanguageWords {
    const char* language;
    const char* privateBrowsing; // Firefox
    const char* incognito;       // Chromium
    const char* page;            // an ordinary page's title
};

const LanguageWords languages[] = {
    {"en", "Private Browsing", "Incognito", "Weather report"},
    {"de", "Privater Modus", "Inkognito", "Wetterbericht"},
    {"fr", "Navigation privée", "Navigation privée", "Météo"},
    {"es", "Navegación privada", "Incógnito", "El tiempo"},
    {"it", "Navigazione anonima", "Navigazione in incognito", "Meteo"},
    {"pt-BR", "Navegação privativa", "Anônima", "Previsão do tempo"},
    {"nl", "Privénavigatie", "Incognito", "Weerbericht"},
    {"sv", "Privat surfning", "Inkognito", "Väder"},
    {"pl", "Tryb prywatny", "Incognito", "Pogoda"},
    {"tr", "Gizli Gezinti", "Gizli", "Hava durumu"},
    {"vi", "Duyệt web riêng tư", "Ẩn danh", "Thời tiết"},
    {"id", "Penjelajahan Pribadi", "Penyamaran", "Cuaca"},
    {"ru", "Приватный просмотр", "Инкогнито", "Прогноз погоды"},
    {"ru, Falkon", "Режим конфиденциального просмотра", "инкогнито", "Прогноз погоды"},
    {"eu", "Nabigatze pribatua", "Nabigazio Pribatua", "Eguraldia"},
    {"hu", "Privát böngészés", "Inkognitó mód", "Időjárás"},
    {"pt-BR, Chromium", "Navegação privativa", "Modo anônimo", "Previsão do tempo"},
    {"uk, Chromium", "Приватний перегляд", "Анонімний перегляд", "Прогноз погоди"},
    {"ka, Falkon", "პირადი თვალიერება", "ანონიმური ბრაუზერი", "ამინდი"},
    {"ta, Falkon", "கமுக்க உலாவல்", "மறைநிலை", "வானிலை"},
    {"uk", "Приватний перегляд", "Анонімний режим", "Прогноз погоди"},
    {"bg", "Поверително сърфиране", "Инкогнито", "Времето"},
    {"sr", "Приватно прегледање", "Без архивирања", "Време"},
    {"el", "Ιδιωτική περιήγηση", "Ανώνυμη περιήγηση", "Καιρός"},
    {"he", "גלישה פרטית", "גלישה בסתר", "מזג האוויר"},
    {"ar", "التصفح الخاص", "التصفح المتخفي", "الطقس"},
    {"fa", "مرور خصوصی", "ناشناس", "هواشناسی"},
    {"hi", "निजी ब्राउज़िंग", "गुप्त", "मौसम"},
    {"bn", "ব্যক্তিগত ব্রাউজিং", "ছদ্মবেশী", "আবহাওয়া"},
    {"ta", "தனிப்பட்ட உலாவல்", "மறைநிலை", "வானிலை"},
    {"th", "การท่องเว็บแบบส่วนตัว", "ไม่ระบุตัวตน", "พยากรณ์อากาศ"},
    {"ja", "プライベートブラウジング", "シークレット", "天気予報"},
    {"zh-CN", "隐私浏览", "无痕模式", "天气预报"},
    {"zh-TW", "隱私瀏覽", "無痕模式", "天氣預報"},
    {"ko", "사생활 보호 모드", "시크릿 모드", "날씨"},
    {"zh-HK, Falkon", "私密瀏覽", "無痕模式", "天氣預報"},
};

TEST(BrowserWindowPrivacy, ReadsPrivateWordsInEveryLanguageTheBrowsersShip)
{
    using tessellon::core::BrowserFamily;
    using tessellon::core::WindowPrivacy;
    using tessellon::core::isPrivateBrowserTitle;
    const std::vector<std::string> midori{"midori", "Midori"};
    const auto privacy = [&](const std::string& title) {
        return tessellon::core::browserWindowPrivacy(BrowserFamily::other, title, nullptr, midori);
    };
    for (const auto& words : languages) {
        SCOPED_TRACE(words.language);
        const std::string page = words.page;
        EXPECT_EQ(privacy(std::string(words.privateBrowsing) + " - " + page + " - Midori"), WindowPrivacy::privateWindow);
        EXPECT_EQ(privacy(page + " \u2014 " + words.privateBrowsing + " \u2014 Midori"), WindowPrivacy::privateWindow);
        EXPECT_EQ(privacy(page + " \u2013 (" + words.incognito + ") \u2013 Midori"), WindowPrivacy::privateWindow);
        EXPECT_TRUE(isPrivateBrowserTitle(page + " \u2014 Mozilla Firefox " + words.privateBrowsing));
        EXPECT_TRUE(isPrivateBrowserTitle(page + " - Chromium (" + words.incognito + ")"));
        // Any other program carrying a browser engine's window, by the same words.
        EXPECT_EQ(tessellon::core::windowPrivacy("org.example.Reader", page + " - Reader (" + words.incognito + ")"),
            WindowPrivacy::privateWindow);
        // The page alone, and the words inside a page's own title, leave the window normal.
        EXPECT_EQ(privacy(page + " - Midori"), WindowPrivacy::normal);
        EXPECT_EQ(privacy(page + " " + words.privateBrowsing + " 2024 - Midori"), WindowPrivacy::normal);
        EXPECT_FALSE(isPrivateBrowserTitle(page + " - Chromium"));
    }
    // Any case, full-width letters and the brackets of other scripts.
    for (const char* title : {"\u041f\u0420\u0418\u0412\u0410\u0422\u041d\u042b\u0419 \u041f\u0420\u041e\u0421\u041c\u041e\u0422\u0420 - T - Midori",
             "\uff29\uff4e\uff43\uff4f\uff47\uff4e\uff49\uff54\uff4f - T - Midori", "T - \uff08\u30b7\u30fc\u30af\u30ec\u30c3\u30c8\uff09 - Midori",
             "T - \u3010\u30d7\u30e9\u30a4\u30d9\u30fc\u30c8\u3011 - Midori", "\u30b7\u30fc\u30af\u30ec\u30c3\u30c8\u3000\u30e2\u30fc\u30c9 - T - Midori"})
        EXPECT_EQ(privacy(title), WindowPrivacy::privateWindow) << title;
    // A program named with a word of a script without spaces is not marked by that word alone.
    EXPECT_EQ(tessellon::core::windowPrivacy("org.example.Notes", std::string("T - \u30d7\u30e9\u30a4\u30d9\u30fc\u30c8\u30ce\u30fc\u30c8")),
        WindowPrivacy::normal);

    // Pages of every script, with and without a language's words at a random place before the name.
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    const auto pick = [&](std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size - 1)(random); };
    const char* separators[] = {" - ", " \u2013 ", " \u2014 "};
    for (int round = 0; round < 500; ++round) {
        std::vector<std::string> parts;
        for (int n = std::uniform_int_distribution<int>(1, 3)(random); n > 0; --n) {
            std::string part = languages[pick(std::size(languages))].page;
            if (random() % 2)
                part += std::string(" ") + languages[pick(std::size(languages))].privateBrowsing + " 1";
            parts.push_back(part);
        }
        const std::string separator = separators[pick(std::size(separators))];
        const auto join = [&] {
            std::string title;
            for (const auto& part : parts)
                title += part + separator;
            return title + "Midori";
        };
        ASSERT_EQ(privacy(join()), WindowPrivacy::normal) << join();
        const auto& words = languages[pick(std::size(languages))];
        parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(pick(parts.size() + 1)), random() % 2 ? words.privateBrowsing : words.incognito);
        ASSERT_EQ(privacy(join()), WindowPrivacy::privateWindow) << join();
    }
}

// The one rule every reader asks: a browser's window as its family tells it, any other window by a
// private marker of its own, and a process that runs privately whatever the window says.
TEST(WindowPrivacy, OneRuleForEveryWindow)
{
    using tessellon::core::BrowserWindowMarks;
    using tessellon::core::WindowPrivacy;
    using tessellon::core::windowPrivacy;
    const auto named = [](const char* name) { return BrowserWindowMarks{std::string(name), false, true}; };
    const BrowserWindowMarks thoriumIncognito = named("Konto - Thorium (Inkognito)");
    const BrowserWindowMarks thoriumNormal = named("Konto - Thorium");
    const BrowserWindowMarks viewerPrivate = named("Konto - Viewer (Private)");
    tessellon::core::addWebBrowsers(std::vector<tessellon::core::WebBrowser>{{"thorium-browser", {"Thorium"}}});
    struct Case {
        const char* what;
        const char* id;
        std::optional<std::string> title;
        bool privateProcess;
        const BrowserWindowMarks* marks;
        WindowPrivacy privacy;
    };
    const Case cases[] = {
        {"an editor", "org.gnome.gedit", "Notes.txt - gedit", false, nullptr, WindowPrivacy::normal},
        {"a program the recorder takes for no browser, a private window's title", "WorkViewer", "Konto - Viewer (Private)", false,
            nullptr, WindowPrivacy::privateWindow},
        {"... its accessible name marked", "WorkViewer", "Konto - Viewer", false, &viewerPrivate, WindowPrivacy::privateWindow},
        {"a window that names no application", "", "Konto - Chromium (Incognito)", false, nullptr, WindowPrivacy::privateWindow},
        {"a process that runs privately", "org.gnome.gedit", "Notes.txt - gedit", true, nullptr, WindowPrivacy::privateWindow},
        {"a browser's window", "chromium", "Konto - Chromium", false, nullptr, WindowPrivacy::unknown},
        // A fork of Chromium known by its entry: its incognito window is titled as a normal one.
        {"a Chromium fork, its tree unread", "thorium-browser", "Konto - Thorium", false, nullptr, WindowPrivacy::normal},
        {"... its tree read, incognito in Swedish", "thorium-browser", "Konto - Thorium", false, &thoriumIncognito,
            WindowPrivacy::privateWindow},
        {"... its tree read, a normal window", "thorium-browser", "Konto - Thorium", false, &thoriumNormal, WindowPrivacy::normal},
        {"a Firefox window whose tree names it otherwise", "firefox-esr", "Konto \u2014 Mozilla Firefox", false,
            &thoriumIncognito, WindowPrivacy::privateWindow},
    };
    for (const auto& c : cases)
        EXPECT_EQ(windowPrivacy(c.id, c.title, c.privateProcess, c.marks), c.privacy) << c.what;
}

// A browser's window that shows no address field (a picture in picture, a detached tool window)
// tells no mode of its own: beside a private window of its process it is private, beside normal
// ones it is judged as any.
TEST(WindowPrivacy, AWindowWithoutAModeOfItsOwnIsPrivateBesideAPrivateOne)
{
    using tessellon::core::BrowserWindowMarks;
    using tessellon::core::WindowPrivacy;
    const auto marks = [](const char* name, bool addressField, bool privateSibling) {
        return BrowserWindowMarks{std::string(name), false, addressField, privateSibling};
    };
    struct Case {
        const char* what;
        const char* id;
        const char* title;
        BrowserWindowMarks marks;
        WindowPrivacy privacy;
    };
    const Case cases[] = {
        {"Chromium's picture in picture beside an incognito window", "chromium", "Picture in picture",
            marks("Picture in picture", false, true), WindowPrivacy::privateWindow},
        {"... beside normal windows only", "chromium", "Picture in picture", marks("Picture in picture", false, false),
            WindowPrivacy::normal},
        {"Chromium's normal window beside an incognito one", "chromium", "News - Chromium", marks("News - Chromium", true, true),
            WindowPrivacy::normal},
        {"a detached tool window beside one", "chromium", "DevTools - bank.test/", marks("DevTools - bank.test/", false, true),
            WindowPrivacy::privateWindow},
        {"Firefox's picture in picture beside a private window", "firefox-esr", "Picture-in-Picture",
            marks("Picture-in-Picture", false, true), WindowPrivacy::privateWindow},
        {"Firefox's page beside one", "firefox-esr", "News \u2014 Mozilla Firefox", marks("News \u2014 Mozilla Firefox", true, true),
            WindowPrivacy::normal},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tessellon::core::windowPrivacy(c.id, std::string(c.title), false, &c.marks), c.privacy) << c.what;
}

// A window of a browser's program under a class or entry of the user's own is that browser's.
TEST(WindowPrivacy, BrowserProgramsKeepTheirFamilyWhateverTheirClass)
{
    using tessellon::core::BrowserFamily;
    using tessellon::core::browserFamily;
    using tessellon::core::browserProgramFamily;
    const std::pair<const char*, BrowserFamily> programs[] = {
        {"chromium", BrowserFamily::chromium}, {"chrome", BrowserFamily::chromium}, {"vivaldi-bin", BrowserFamily::chromium},
        {"firefox-esr", BrowserFamily::firefox}, {"Firefox-Bin", BrowserFamily::firefox}, {"epiphany", BrowserFamily::epiphany},
        {"python3.11", BrowserFamily::none}, {"thorium", BrowserFamily::none}, {"", BrowserFamily::none},
    };
    for (const auto& [program, family] : programs)
        EXPECT_EQ(browserProgramFamily(program), family) << program;

    EXPECT_EQ(browserFamily("WorkChromeAliasTest"), BrowserFamily::none);
    tessellon::core::addBrowserAlias("WorkChromeAliasTest", "chromium");
    EXPECT_EQ(browserFamily("WorkChromeAliasTest"), BrowserFamily::chromium);
    EXPECT_EQ(browserFamily("workchromealiastest"), BrowserFamily::chromium) << "a class in any case";
    EXPECT_EQ(tessellon::core::windowPrivacy("WorkChromeAliasTest", "Konto - Chromium"), tessellon::core::WindowPrivacy::unknown);
    // A browser known by its entry lends its names too.
    tessellon::core::addWebBrowsers(std::vector<tessellon::core::WebBrowser>{{"org.example.AliasSurfer", {"Surfer"}}});
    tessellon::core::addBrowserAlias("SurferWork", "org.example.AliasSurfer");
    EXPECT_EQ(browserFamily("SurferWork"), BrowserFamily::other);
    EXPECT_EQ(tessellon::core::windowPrivacy("SurferWork", "Konto - Surfer"), tessellon::core::WindowPrivacy::normal);
    EXPECT_EQ(tessellon::core::windowPrivacy("SurferWork", "Konto - SurferWork"), tessellon::core::WindowPrivacy::normal);
    EXPECT_EQ(tessellon::core::windowPrivacy("SurferWork", "Konto - Surfer (privat)"), tessellon::core::WindowPrivacy::privateWindow);
    EXPECT_EQ(tessellon::core::windowPrivacy("SurferWork", "Konto - Surfer (vertraulich)"), tessellon::core::WindowPrivacy::unknown);
    // Nothing is made a browser by an alias to no browser, and a browser's own id keeps its family.
    tessellon::core::addBrowserAlias("NotesAliasTest", "org.gnome.gedit");
    EXPECT_EQ(browserFamily("NotesAliasTest"), BrowserFamily::none);
    tessellon::core::addBrowserAlias("firefox", "chromium");
    EXPECT_EQ(browserFamily("firefox"), BrowserFamily::firefox);
    // A flood of classes keeps the newest.
    for (int i = 0; i < 5000; ++i)
        tessellon::core::addBrowserAlias("FloodClass" + std::to_string(i), "chromium");
    EXPECT_EQ(browserFamily("FloodClass4999"), BrowserFamily::chromium);
    EXPECT_EQ(browserFamily("FloodClass0"), BrowserFamily::none);
}

// What was learned of a live process's window stays however much another process renames itself;
// a renaming process keeps only its newest few, and an ended process's go.
TEST(WindowPrivacy, AliasesOfALiveProcessOutliveAnotherOnesFlood)
{
    using tessellon::core::AliasOwner;
    using tessellon::core::BrowserFamily;
    using tessellon::core::browserFamily;
    const auto ownerOf = [](long pid) {
        const auto stat = tessellon::core::readProcessStat(pid);
        return stat ? AliasOwner{stat->pid, stat->startTime} : AliasOwner{};
    };
    const AliasOwner privateChromium = ownerOf(::getpid());
    const AliasOwner renaming = ownerOf(::getppid());
    ASSERT_NE(privateChromium.pid, 0);
    ASSERT_NE(renaming.pid, 0);
    tessellon::core::addBrowserAlias("WorkChromeKept", "chromium", privateChromium);
    for (int i = 0; i < 6000; ++i)
        tessellon::core::addBrowserAlias("BraveFlood" + std::to_string(i), "chromium", renaming);
    EXPECT_EQ(browserFamily("WorkChromeKept"), BrowserFamily::chromium);
    EXPECT_EQ(browserFamily("BraveFlood5999"), BrowserFamily::chromium);
    EXPECT_EQ(browserFamily("BraveFlood0"), BrowserFamily::none) << "a renaming process keeps its newest only";
    EXPECT_EQ(browserFamily("BraveFlood5000"), BrowserFamily::none);
    // An ended process's aliases go once enough other processes came.
    tessellon::core::addBrowserAlias("EndedProcessClass", "chromium", AliasOwner{::getpid(), privateChromium.startTime + 1});
    EXPECT_EQ(browserFamily("EndedProcessClass"), BrowserFamily::chromium);
    for (unsigned long long start = 1; start <= 200; ++start)
        tessellon::core::addBrowserAlias("GoneOwner" + std::to_string(start), "chromium", AliasOwner{::getpid(), start});
    EXPECT_EQ(browserFamily("EndedProcessClass"), BrowserFamily::none);
    EXPECT_EQ(browserFamily("WorkChromeKept"), BrowserFamily::chromium);
}

// A program built on Chromium's or Firefox's engine follows its family's own rule, even when an
// entry of the user's names its class as a browser of its own.
TEST(WindowPrivacy, TheProgramsEngineBeforeAnEntrysWord)
{
    using tessellon::core::BrowserFamily;
    using tessellon::core::WindowPrivacy;
    using tessellon::core::windowPrivacy;
    tessellon::core::addWebBrowsers(std::vector<tessellon::core::WebBrowser>{{"EngineWorkChrome", {"Chromium"}}});
    const auto owner = tessellon::core::AliasOwner{::getpid(), tessellon::core::readProcessStat(::getpid())->startTime};
    EXPECT_EQ(windowPrivacy("EngineWorkChrome", "Bank - Chromium"), WindowPrivacy::normal) << "an entry's looser rule";
    tessellon::core::addProgramBrowser("EngineWorkChrome", BrowserFamily::chromium, owner);
    EXPECT_EQ(tessellon::core::browserFamily("EngineWorkChrome"), BrowserFamily::chromium);
    EXPECT_EQ(windowPrivacy("EngineWorkChrome", "Bank - Chromium"), WindowPrivacy::unknown) << "its tree unread";
    const tessellon::core::BrowserWindowMarks normal{std::string("Bank - Chromium"), false, true};
    const tessellon::core::BrowserWindowMarks incognito{std::string("Bank - Chromium (Incognito)"), false, true};
    EXPECT_EQ(windowPrivacy("EngineWorkChrome", "Bank - Chromium", false, &normal), WindowPrivacy::normal);
    EXPECT_EQ(windowPrivacy("EngineWorkChrome", "Bank - Chromium", false, &incognito), WindowPrivacy::privateWindow);
    // An entry's alias does not undo it.
    tessellon::core::addBrowserAlias("EngineWorkChrome", "org.example.AliasSurfer", owner);
    EXPECT_EQ(tessellon::core::browserFamily("EngineWorkChrome"), BrowserFamily::chromium);
    // A Firefox build under a class of its own, its titles keeping the upstream brand: normal.
    tessellon::core::addProgramBrowser("FloorpClass", BrowserFamily::firefox, owner);
    EXPECT_EQ(windowPrivacy("FloorpClass", "Bank \u2014 Mozilla Firefox"), WindowPrivacy::normal);
    EXPECT_EQ(windowPrivacy("FloorpClass", "Bank \u2014 Mozilla Firefox Privat surfning"), WindowPrivacy::privateWindow);
    EXPECT_EQ(windowPrivacy("FloorpClass", "Bank \u2014 Mozilla Firefox Sekretess"), WindowPrivacy::unknown);
    // A known browser's own id keeps its family; no engine makes a browser of none.
    tessellon::core::addProgramBrowser("firefox", BrowserFamily::chromium, owner);
    EXPECT_EQ(tessellon::core::browserFamily("firefox"), BrowserFamily::firefox);
    tessellon::core::addProgramBrowser("EditorClass", BrowserFamily::none, owner);
    EXPECT_EQ(tessellon::core::browserFamily("EditorClass"), BrowserFamily::none);
}

} // namespace
