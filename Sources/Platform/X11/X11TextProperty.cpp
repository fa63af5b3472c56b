// SPDX-License-Identifier: MIT
#include "Platform/X11/X11TextProperty.h"

#include <QStringDecoder>

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <optional>
#include <string>

namespace tessellon::platform::x11 {

namespace {

constexpr char16_t replacement = 0xfffd;
constexpr unsigned char escape = 0x1b;
constexpr unsigned char csi = 0x9b;

// A graphic set as compound text designates it, and how iconv reads one of its characters: the
// character's bytes with their high bit set (the EUC form), after the prefix. No converter: ASCII.
struct GraphicSet {
    const char* converter = nullptr;
    int width = 1;
    const char* prefix = "";
    bool ninetySix = false; // the codes of space and delete are characters too
    bool known = true;
};

const GraphicSet ascii{};
const GraphicSet unknownSet{nullptr, 1, "", false, false};

// ESC ( F and ESC ) F: 94 characters of one byte.
GraphicSet set94(unsigned char final)
{
    switch (final) {
    case 'B':
    case 'J': // JIS X 0201 Roman: ASCII but for the yen sign and the overline
        return ascii;
    case 'I':
        return {"EUC-JP", 1, "\x8e"}; // JIS X 0201 Katakana
    default:
        return unknownSet;
    }
}

// ESC - F: the right halves of the ISO 8859 parts and TIS-620.
GraphicSet set96(unsigned char final)
{
    static const std::map<unsigned char, const char*> parts{
        {'A', "ISO-8859-1"}, {'B', "ISO-8859-2"}, {'C', "ISO-8859-3"}, {'D', "ISO-8859-4"}, {'F', "ISO-8859-7"},
        {'G', "ISO-8859-6"}, {'H', "ISO-8859-8"}, {'L', "ISO-8859-5"}, {'M', "ISO-8859-9"}, {'V', "ISO-8859-10"},
        {'T', "TIS-620"}, {'Y', "ISO-8859-13"}, {'_', "ISO-8859-14"}, {'b', "ISO-8859-15"}, {'f', "ISO-8859-16"},
    };
    const auto found = parts.find(final);
    if (found == parts.end())
        return unknownSet;
    return {found->second, 1, "", true};
}

// ESC $ ( F, ESC $ ) F (and the older ESC $ F): 94 × 94 characters of two bytes.
GraphicSet set94x94(unsigned char final)
{
    switch (final) {
    case 'A':
        return {"EUC-CN", 2}; // GB 2312
    case '@':
    case 'B':
        return {"EUC-JP", 2}; // JIS X 0208
    case 'C':
        return {"EUC-KR", 2}; // KS C 5601
    case 'D':
        return {"EUC-JP", 2, "\x8f"}; // JIS X 0212
    case 'G':
        return {"EUC-TW", 2}; // CNS 11643 plane 1
    case 'H':
        return {"EUC-TW", 2, "\x8e\xa2"}; // plane 2
    default:
        return {nullptr, 2, "", false, false};
    }
}

// The converter's name for an extended segment's charset (its X registry and encoding).
std::string converterFor(std::string name, int width)
{
    for (auto& c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (name == "ISO10646-1")
        return width == 2 ? "UCS-2BE" : width == 4 ? "UCS-4BE" : "UTF-8";
    if (name.starts_with("ISO8859-"))
        return "ISO-8859-" + name.substr(8);
    if (name.starts_with("MICROSOFT-"))
        name.erase(0, 10);
    if (name.ends_with("-0"))
        name.resize(name.size() - 2);
    return name;
}

// The converters a thread has opened, kept for its life: opening one costs far more than a title's
// conversion, and a window may retitle itself many times a second. A title can name any charset,
// so only the first few names are kept; others are opened for the one use.
class Converters {
public:
    Converters() = default;
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;
    ~Converters()
    {
        for (const auto& [name, converter] : m_open)
            close(converter);
    }

    // Runs `work` with a converter from the charset `name` to UTF-8 in its initial state; false
    // when iconv has no such charset.
    template <typename Use>
    bool use(const std::string& name, Use&& work)
    {
        if (const auto found = m_open.find(name); found != m_open.end()) {
            if (found->second == iconv_t(-1))
                return false;
            // A converter kept from an earlier text starts in its initial state.
            iconv(found->second, nullptr, nullptr, nullptr, nullptr);
            work(found->second);
            return true;
        }
        const iconv_t converter = iconv_open("UTF-8", name.c_str());
        const bool kept = m_open.size() < maxKept;
        if (kept)
            m_open.emplace(name, converter);
        if (converter == iconv_t(-1))
            return false;
        work(converter);
        if (!kept)
            close(converter);
        return true;
    }

private:
    static constexpr std::size_t maxKept = 32;
    static void close(iconv_t converter)
    {
        if (converter != iconv_t(-1))
            iconv_close(converter);
    }
    std::map<std::string, iconv_t> m_open;
};

// Tab and line feed stay, as in the sets' own bytes; every other control goes, whichever part of
// the text it came in.
bool isDropped(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n') || (c >= 0x7f && c < 0xa0);
}

void appendWithoutControls(QString& to, const QString& text)
{
    for (const QChar c : text) {
        if (!isDropped(c.unicode()))
            to += c;
    }
}

class Decoder {
public:
    explicit Decoder(Converters& converters) : m_converters(converters) {}

    QString decode(std::string_view text)
    {
        GraphicSet left = ascii;
        GraphicSet right{"ISO-8859-1", 1, "", true};
        std::size_t i = 0;
        while (i < text.size()) {
            const auto byte = static_cast<unsigned char>(text[i]);
            if (byte == escape) {
                i = escapeSequence(text, i, left, right);
            } else if (byte == csi) {
                // Directions and other control sequences: they change no character.
                ++i;
                while (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x20 && static_cast<unsigned char>(text[i]) <= 0x3f)
                    ++i;
                if (i < text.size())
                    ++i;
            } else if (byte == '\t' || byte == '\n' || byte == ' ') {
                m_text += QChar(char16_t(byte));
                ++i;
            } else if (byte < 0x20 || byte == 0x7f || (byte >= 0x80 && byte < 0xa0)) {
                ++i; // other controls, and the NUL between the texts of a list
            } else {
                i = character(text, i, byte < 0x80 ? left : right);
            }
        }
        return std::move(m_text);
    }

private:
    std::size_t escapeSequence(std::string_view text, std::size_t at, GraphicSet& left, GraphicSet& right)
    {
        std::size_t i = at + 1;
        std::string intermediates;
        while (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x20 && static_cast<unsigned char>(text[i]) <= 0x2f)
            intermediates += text[i++];
        if (i >= text.size())
            return i;
        const auto final = static_cast<unsigned char>(text[i++]);
        if (intermediates == "(")
            left = set94(final);
        else if (intermediates == ")")
            right = set94(final);
        else if (intermediates == "-")
            right = set96(final);
        else if (intermediates == "$(" || (intermediates == "$" && final >= '@' && final <= 'B'))
            left = set94x94(final);
        else if (intermediates == "$)")
            right = set94x94(final);
        else if (intermediates == "%" && final == 'G')
            return utf8Segment(text, i);
        else if (intermediates == "%/" && final >= '0' && final <= '4')
            return extendedSegment(text, i, final - '0');
        return i;
    }

    // ESC % G … ESC % @: UTF-8, for what no set of compound text holds.
    std::size_t utf8Segment(std::string_view text, std::size_t from)
    {
        auto end = text.find("\x1b%@", from);
        const auto bytes = text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
        appendWithoutControls(m_text, QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
        return end == std::string_view::npos ? text.size() : end + 3;
    }

    // ESC % / F M L, then M L bytes: the charset's name, STX, and its text in its own encoding.
    std::size_t extendedSegment(std::string_view text, std::size_t from, int width)
    {
        if (from + 2 > text.size())
            return text.size();
        const std::size_t length = std::size_t(static_cast<unsigned char>(text[from]) & 0x7f) * 128
            + (static_cast<unsigned char>(text[from + 1]) & 0x7f);
        const auto segment = text.substr(from + 2, length);
        const auto stx = segment.find('\x02');
        if (stx != std::string_view::npos)
            convert(converterFor(std::string(segment.substr(0, stx)), width), segment.substr(stx + 1));
        else
            m_text += QChar(replacement);
        return std::min(text.size(), from + 2 + length);
    }

    std::size_t character(std::string_view text, std::size_t at, const GraphicSet& set)
    {
        const auto width = std::size_t(set.width);
        const bool high = static_cast<unsigned char>(text[at]) >= 0x80;
        std::string bytes = set.prefix;
        std::size_t i = at;
        for (; i < text.size() && i < at + width; ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            const auto low = byte & 0x7f;
            // All bytes of a character stand on the same side; in a 94 set the corners are none.
            if ((byte >= 0x80) != high || (!set.ninetySix && (low == 0x20 || low == 0x7f)))
                break;
            bytes += char(low | 0x80);
        }
        if (i < at + width || !set.known) {
            m_text += QChar(replacement);
            return std::max(i, at + 1);
        }
        if (!set.converter)
            m_text += QChar(static_cast<unsigned char>(text[at]) & 0x7f);
        else
            convert(set.converter, bytes);
        return i;
    }

    // Into UTF-16 through iconv; a byte it cannot read becomes one replacement character.
    void convert(const std::string& name, std::string_view bytes)
    {
        const bool known = m_converters.use(name, [&](iconv_t converter) {
            std::string out(bytes.size() * 4 + 16, '\0');
            char* in = const_cast<char*>(bytes.data());
            std::size_t inLeft = bytes.size();
            char* written = out.data();
            std::size_t outLeft = out.size();
            while (inLeft > 0) {
                if (iconv(converter, &in, &inLeft, &written, &outLeft) != std::size_t(-1))
                    break;
                if (errno == E2BIG)
                    break;
                // Not a character of the set, or cut short: marked, and read on after it.
                appendWithoutControls(m_text, QString::fromUtf8(out.data(), qsizetype(written - out.data())));
                m_text += QChar(replacement);
                written = out.data();
                outLeft = out.size();
                ++in;
                --inLeft;
            }
            // What a converter holds back (CP1258 waits for a combining mark) comes out at the end.
            iconv(converter, nullptr, nullptr, &written, &outLeft);
            appendWithoutControls(m_text, QString::fromUtf8(out.data(), qsizetype(written - out.data())));
        });
        if (!known)
            m_text += QChar(replacement);
    }

    Converters& m_converters;
    QString m_text;
};

} // namespace

QString decodeTextProperty(std::string_view bytes, TextEncoding encoding)
{
    while (!bytes.empty() && bytes.back() == '\0')
        bytes.remove_suffix(1);
    switch (encoding) {
    case TextEncoding::utf8:
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    case TextEncoding::compoundText: {
        thread_local Converters converters;
        return Decoder(converters).decode(bytes);
    }
    case TextEncoding::other:
        break;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    return utf8.hasError() ? QString::fromLatin1(bytes.data(), qsizetype(bytes.size())) : text;
}

} // namespace tessellon::platform::x11
