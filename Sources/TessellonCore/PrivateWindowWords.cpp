// SPDX-License-Identifier: MIT
#include "TessellonCore/PrivateWindowWords.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <set>
#include <vector>

namespace tessellon::core {

namespace {

// A private window's own part, or a part of its own before the last, as the browsers word it.
// Bare words such as "Private" count only as a whole part, never inside a page's title.
constexpr std::string_view wordings[] = {
    // English and the Latin-script languages
    "private", "private browsing", "private window", "private mode", "incognito", "incognito mode", "inprivate",
    "privat", "privat surfning", "privat browsing", "privat nettlesing", "privates surfen", "privater modus",
    "privates fenster", "privé", "navigation privée", "fenêtre privée", "privado", "navegación privada",
    "ventana privada", "incógnito", "modo incógnito", "navegação privativa", "navegação privada", "janela privativa",
    "janela privada", "anônima", "navegação anônima", "janela anônima", "navigazione anonima", "finestra anonima",
    "navigazione in incognito", "privénavigatie", "privévenster", "tryb prywatny", "tryb incognito",
    "yksityinen selaus", "yksityinen ikkuna", "anonymní prohlížení", "anonymní režim", "anonymní okno", "inkognito",
    "inkognitó", "anonym", "navegació privada", "finestra privada", "incògnit", "nabigatze pribatua",
    "navigare privată", "fereastră privată", "privát böngészés", "privát ablak", "súkromné prehliadanie",
    "súkromné okno", "zasebno brskanje", "zasebno okno", "brez beleženja zgodovine", "privatno pregledavanje",
    "privatni prozor", "anonimno", "privatusis naršymas", "privatusis langas", "privātā pārlūkošana",
    "privātais logs", "privaatne sirvimine", "privaatne aken", "privat vindue", "privat vindu", "privat fönster",
    "huliðsvafur", "pori preifat", "brabhsáil phríobháideach", "privata retumo", "shfletim privat",
    "gizli gezinti", "gizli pencere", "gizli", "gizli mod", "duyệt web riêng tư", "cửa sổ riêng tư", "ẩn danh",
    "chế độ ẩn danh", "penjelajahan pribadi", "mode pribadi", "jendela pribadi", "penyamaran", "mode penyamaran",
    "pelayaran peribadi", "tetingkap peribadi", "maxfiy koʻrish", "hali fiche",
    "anonimni način", "in incognito", "incognito surfen", "inkognito režīms", "inkognitó mód", "magán böngészés",
    "modo anônimo", "navegação anónima", "soukromé prohlížení", "privatus naršymas", "privat surfing", "privat browse",
    "privaatne lehitsemine", "privaatne veebilehitsemine", "privatno pregledanje", "privatno pretraživanje",
    "penelusuan privat", "meramban privat", "navigazione privata", "navigation private", "nabigazio pribatua",
    "navigazion privade", "navigatzione privada", "navegacion privada", "navegaçion privâ", "priveenavigaasje",
    "priwatny modus", "modus privat", "məxfi səyahət", "brabhsadh prìobhaideach", "merdeiñ prevez",
    "kundaha ñemi", "tunigin tusligt", "ichinan okem pa k'amaya'l", "einkavafur",
    // Cyrillic
    "приватный просмотр", "приватное окно", "приватный режим", "инкогнито", "режим инкогнито",
    "приватний перегляд", "приватне вікно", "анонімний режим", "інкогніто", "прыватнае агляданне",
    "прыватнае акно", "поверително сърфиране", "поверителен прозорец", "режим „инкогнито“",
    "приватно прегледање", "приватни прозор", "без архивирања", "приватно прелистување", "жекелік шолу",
    "режим конфиденциального просмотра", "анонімний перегляд", "режим на поверително сърфиране", "„инкогнито“",
    "тамошобинии хусусӣ", "тамошобинии хусусии", "тамошобинии махфӣ",
    // Greek
    "ιδιωτική περιήγηση", "ιδιωτικό παράθυρο", "ανώνυμη περιήγηση", "ανώνυμη λειτουργία",
    // Hebrew and Arabic script
    "גלישה פרטית", "חלון פרטי", "גלישה בסתר", "מצב גלישה בסתר", "التصفح الخاص", "نافذة خاصة",
    "التصفح المتخفي", "وضع التصفح المتخفي", "مرور خصوصی", "پنجره خصوصی", "ناشناس", "حالت ناشناس",
    "نجی براؤزنگ", "پوشیدہ", "مرور ناشناس", "التصفح خِفية",
    // Indic scripts
    "निजी ब्राउज़िंग", "निजी विंडो", "गुप्त", "गुप्त मोड", "ব্যক্তিগত ব্রাউজিং", "ছদ্মবেশী",
    "தனிப்பட்ட உலாவல்", "மறைநிலை", "ఆంతరంగిక విహారణ", "అజ్ఞాత", "છુપી", "ಅಜ್ಞಾತ", "ആൾമാറാട്ടം",
    "ਇਨਕੋਗਨਿਟੋ",
    "ਪ੍ਰਾਈਵੇਟ ਬਰਾਊਜ਼ਿੰਗ", "கமுக்க உலாவல்", "అంతరంగిక విహరణ", "ᱯᱨᱟᱭᱣᱮᱴ ᱵᱽᱨᱟᱣᱩᱡᱤᱝ",
    // Thai, Georgian, Armenian, Amharic
    "การท่องเว็บแบบส่วนตัว", "การเรียกดูแบบส่วนตัว", "หน้าต่างส่วนตัว", "ไม่ระบุตัวตน", "โหมดไม่ระบุตัวตน", "პირადი თვალიერება",
    "ინკოგნიტო", "ანონიმური ბრაუზერი", "գաղտնի դիտարկում", "ինկոգնիտո", "ማንነትን የማያሳውቅ",
    // Japanese, Chinese, Korean
    "プライベートブラウジング", "プライベートウィンドウ", "プライベート", "シークレット", "シークレット モード",
    "シークレットモード", "隐私浏览", "隐私浏览模式", "隐私窗口", "隐私模式", "无痕模式", "无痕浏览", "无痕窗口",
    "隱私瀏覽", "隱私瀏覽模式", "隱私視窗", "隱私模式", "無痕模式", "無痕式視窗", "無痕瀏覽", "私密瀏覽", "사생활 보호 모드",
    "사생활 보호 창", "시크릿", "시크릿 모드", "시크릿 창", "사생활 보호 브라우징",
};

// Words the browsers put in brackets ("(Samaran)") that alone are ordinary words of their language:
// they count only so.
constexpr std::string_view bracketedWordings[] = {
    "samaran", "אנונימי", "پوشیدگی", "છૂપી", "అజ్ఞాతంగా", "ಅದೃಶ್ಯ", "ആള്\u200dമാറാട്ടം", "ስውር", "无痕",
};

// Spaces and brackets a browser puts around its wording.
constexpr std::string_view wrappers[] = {
    " ", "\t", "(", ")", "[", "]", "\u3010", "\u3011", "\u300c", "\u300d", "\u300e", "\u300f", "\u300a", "\u300b",
    "\u3008", "\u3009", "\u00ab", "\u00bb", "\u2039", "\u203a",
};

std::string_view withoutWrappers(std::string_view text)
{
    for (bool cut = true; cut && !text.empty();) {
        cut = false;
        for (const std::string_view wrapper : wrappers) {
            if (text.starts_with(wrapper)) {
                text.remove_prefix(wrapper.size());
                cut = true;
            }
            if (text.ends_with(wrapper)) {
                text.remove_suffix(wrapper.size());
                cut = true;
            }
        }
    }
    return text;
}

// The wordings in the form they are compared in: folded, and with one space between words.
const std::set<std::string, std::less<>>& foldedWordings()
{
    static const std::set<std::string, std::less<>> folded = [] {
        std::set<std::string, std::less<>> all;
        for (const std::string_view wording : wordings)
            all.insert(foldedForMatching(wording));
        return all;
    }();
    return folded;
}

const std::set<std::string, std::less<>>& foldedBracketedWordings()
{
    static const std::set<std::string, std::less<>> folded = [] {
        std::set<std::string, std::less<>> all;
        for (const std::string_view wording : bracketedWordings)
            all.insert("(" + foldedForMatching(wording) + ")");
        return all;
    }();
    return folded;
}

// Whether a wording is written in a script without spaces between words (Thai, Japanese, Chinese).
bool unspaced(std::string_view wording)
{
    const auto lead = static_cast<unsigned char>(wording.front());
    const auto next = wording.size() > 1 ? static_cast<unsigned char>(wording[1]) : 0;
    return lead >= 0xE3 || (lead == 0xE0 && (next == 0xB8 || next == 0xB9));
}

std::size_t characters(std::string_view text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// In the browser's own part, which is otherwise a program's name, a wording is a marker when no
// name would hold it: a phrase of words, a long one of a script without spaces, any in brackets or
// after Firefox's brand.
const std::vector<std::string>& foldedMarkers()
{
    static const std::vector<std::string> markers = [] {
        const std::set<std::string, std::less<>> bareWords = {foldedForMatching("プライベート"), foldedForMatching("シークレット")};
        std::vector<std::string> all;
        for (const std::string& wording : foldedWordings()) {
            const bool phrase = wording.find(' ') != std::string::npos;
            const bool long_ = unspaced(wording) && characters(wording) >= 4 && bareWords.count(wording) == 0;
            if (phrase || long_)
                all.push_back(wording);
            all.push_back("(" + wording + ")");
            // Firefox writes its wording after its brand ("Mozilla Firefox Privat surfning"), or
            // joined to it ("Mozilla Firefox-privénavigatie").
            all.push_back("firefox " + wording);
            all.push_back("firefox-" + wording);
        }
        all.insert(all.end(), foldedBracketedWordings().begin(), foldedBracketedWordings().end());
        return all;
    }();
    return markers;
}

} // namespace

std::string foldedForMatching(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
    if (U_FAILURE(status) || !fold)
        return std::string(text);
    const auto source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    const icu::UnicodeString folded = fold->normalize(source, status);
    if (U_FAILURE(status))
        return std::string(text);
    std::string result;
    folded.toUTF8String(result);
    // Runs of spaces (an ideographic space folds to one) read as one.
    result.erase(std::unique(result.begin(), result.end(), [](char a, char b) { return a == ' ' && b == ' '; }), result.end());
    return result;
}

bool isPrivateWindowWording(std::string_view part)
{
    const std::string folded = foldedForMatching(part);
    const std::string_view bare = withoutWrappers(folded);
    if (!bare.empty() && foldedWordings().count(bare) > 0)
        return true;
    std::string_view trimmed = folded;
    trimmed.remove_prefix(std::min(trimmed.find_first_not_of(" \t"), trimmed.size()));
    trimmed.remove_suffix(trimmed.size() - std::min(trimmed.find_last_not_of(" \t") + 1, trimmed.size()));
    return foldedBracketedWordings().count(trimmed) > 0;
}

bool holdsPrivateWindowMarker(std::string_view ownPart)
{
    const std::string folded = foldedForMatching(ownPart);
    const auto& markers = foldedMarkers();
    return std::any_of(markers.begin(), markers.end(), [&](const std::string& marker) { return folded.find(marker) != std::string::npos; });
}

} // namespace tessellon::core
