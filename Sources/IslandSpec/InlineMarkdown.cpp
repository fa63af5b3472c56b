// SPDX-License-Identifier: MIT
#include "IslandSpec/InlineMarkdown.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <tuple>

namespace tessellon::spec {

namespace {

// Parentheses nested inside a raw link address; deeper ones end the link, as in cmark.
constexpr int maxParentheses = 32;
constexpr std::size_t maxTitle = 1024;
constexpr int none = -1;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isPunctuation(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 0x21 && u <= 0x2f) || (u >= 0x3a && u <= 0x40) || (u >= 0x5b && u <= 0x60) || (u >= 0x7b && u <= 0x7e);
}

bool isControl(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// What a matched pair of delimiters makes.
enum class Marker : char { strong = 's', emphasis = 'e' };

struct Node {
    enum class Kind { text, code, delimiter, bracket, linkOpen, linkClose };
    Kind kind = Kind::text;
    std::string text = {}; // text and code: the content; linkOpen: the address
    // Delimiter runs of * and _.
    char delimiter = 0;
    int count = 0;    // characters not yet used by a match
    int original = 0; // the run's length
    bool canOpen = false;
    bool canClose = false;
    int previous = none; // neighbours on the delimiter stack
    int next = none;
    bool stacked = false;
    std::string closes = {}; // Markers, innermost first
    std::string opens = {};  // Markers, outermost first
    // Brackets: "[" or "![" not yet closed.
    bool image = false;
    bool active = true;
    std::size_t source = 0; // where the bracket starts in the text
};

struct Link {
    std::string address;
    std::size_t end = 0; // just after the closing parenthesis
};

class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text)
    {
        indexBackticks();
        // Every node but text starts at a special character, and text lies between them.
        const auto specials = static_cast<std::size_t>(std::count_if(text.begin(), text.end(), isSpecial));
        m_nodes.reserve(std::min(text.size(), 2 * specials + 1));
    }

    std::vector<InlineRun> run()
    {
        std::size_t i = 0;
        while (i < m_text.size()) {
            const char c = m_text[i];
            if (c == '\\' && i + 1 < m_text.size() && isPunctuation(m_text[i + 1])) {
                appendText(std::string_view(&m_text[i + 1], 1));
                i += 2;
            } else if (c == '`') {
                i = codeSpan(i);
            } else if (c == '*' || c == '_') {
                i = delimiterRun(i);
            } else if (c == '!' && i + 1 < m_text.size() && m_text[i + 1] == '[') {
                openBracket(i, true);
                i += 2;
            } else if (c == '[') {
                openBracket(i, false);
                i += 1;
            } else if (c == ']') {
                i = closeBracket(i);
            } else if (c == '<') {
                i = autolink(i);
            } else if (c == '\r') {
                // Line ends as \r\n or \r read as \n.
                appendText("\n");
                i += (i + 1 < m_text.size() && m_text[i + 1] == '\n') ? 2 : 1;
            } else if (c == '\0') {
                i += 1;
            } else {
                std::size_t end = i + 1;
                while (end < m_text.size() && !isSpecial(m_text[end]))
                    ++end;
                appendText(m_text.substr(i, end - i));
                i = end;
            }
        }
        processEmphasis(none);
        return runs();
    }

private:
    static bool isSpecial(char c)
    {
        return c == '\\' || c == '`' || c == '*' || c == '_' || c == '!' || c == '[' || c == ']' || c == '<' || c == '\r'
            || c == '\0';
    }

    void appendText(std::string_view text)
    {
        if (!m_nodes.empty() && m_nodes.back().kind == Node::Kind::text)
            m_nodes.back().text += text;
        else
            m_nodes.push_back({.kind = Node::Kind::text, .text = std::string(text)});
    }

    // Code spans -------------------------------------------------------------------------------

    // Every maximal run of backticks by its length, so that finding the closing run of an
    // opening one never scans the text again.
    void indexBackticks()
    {
        std::size_t i = 0;
        while (i < m_text.size()) {
            if (m_text[i] != '`') {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < m_text.size() && m_text[end] == '`')
                ++end;
            m_backticks[end - i].positions.push_back(i);
            i = end;
        }
    }

    std::size_t codeSpan(std::size_t at)
    {
        std::size_t end = at;
        while (end < m_text.size() && m_text[end] == '`')
            ++end;
        const std::size_t length = end - at;
        auto& runs = m_backticks[length];
        while (runs.next < runs.positions.size() && runs.positions[runs.next] < end)
            ++runs.next;
        if (runs.next == runs.positions.size()) {
            appendText(m_text.substr(at, length));
            return end;
        }
        const std::size_t closing = runs.positions[runs.next];
        std::string content(m_text.substr(end, closing - end));
        content.erase(std::remove(content.begin(), content.end(), '\0'), content.end());
        const bool blank = std::all_of(content.begin(), content.end(), [](char c) { return c == ' ' || c == '\n'; });
        if (content.size() >= 2 && !blank && (content.front() == ' ' || content.front() == '\n')
            && (content.back() == ' ' || content.back() == '\n'))
            content = content.substr(1, content.size() - 2);
        m_nodes.push_back({.kind = Node::Kind::code, .text = std::move(content)});
        return closing + length;
    }

    // Emphasis ---------------------------------------------------------------------------------

    std::size_t delimiterRun(std::size_t at)
    {
        const char c = m_text[at];
        std::size_t end = at;
        while (end < m_text.size() && m_text[end] == c)
            ++end;
        // The start and end of the text count as white space.
        const char before = at > 0 ? m_text[at - 1] : ' ';
        const char after = end < m_text.size() ? m_text[end] : ' ';
        const bool leftFlanking = !isSpace(after) && (!isPunctuation(after) || isSpace(before) || isPunctuation(before));
        const bool rightFlanking = !isSpace(before) && (!isPunctuation(before) || isSpace(after) || isPunctuation(after));
        Node node{.kind = Node::Kind::delimiter, .delimiter = c};
        node.count = node.original = static_cast<int>(end - at);
        if (c == '*') {
            node.canOpen = leftFlanking;
            node.canClose = rightFlanking;
        } else {
            // No emphasis inside words with _.
            node.canOpen = leftFlanking && (!rightFlanking || isPunctuation(before));
            node.canClose = rightFlanking && (!leftFlanking || isPunctuation(after));
        }
        m_nodes.push_back(std::move(node));
        push(static_cast<int>(m_nodes.size() - 1));
        return end;
    }

    void push(int index)
    {
        Node& node = m_nodes[static_cast<std::size_t>(index)];
        node.previous = m_top;
        node.next = none;
        node.stacked = true;
        if (m_top != none)
            at(m_top).next = index;
        m_top = index;
    }

    void unlink(int index)
    {
        Node& node = at(index);
        if (!node.stacked)
            return;
        if (node.previous != none)
            at(node.previous).next = node.next;
        if (node.next != none)
            at(node.next).previous = node.previous;
        else
            m_top = node.previous;
        node.stacked = false;
        node.previous = node.next = none;
    }

    Node& at(int index) { return m_nodes[static_cast<std::size_t>(index)]; }

    // Matches the delimiter runs above `bottom` (a node index) as CommonMark does, then takes
    // them all off the stack; what is left of them is text.
    void processEmphasis(int bottom)
    {
        int first = none;
        for (int d = m_top; d != none && d > bottom; d = at(d).previous)
            first = d;
        // For each kind of closer, the lowest opener still worth looking at.
        std::map<std::tuple<char, bool, int>, int> openersBottom;
        int closer = first;
        while (closer != none) {
            Node& c = at(closer);
            if (!c.canClose) {
                closer = c.next;
                continue;
            }
            const auto key = std::make_tuple(c.delimiter, c.canOpen, c.original % 3);
            const auto found = openersBottom.find(key);
            const int lowest = found == openersBottom.end() ? bottom : std::max(bottom, found->second);
            int opener = c.previous;
            for (; opener != none && opener > lowest; opener = at(opener).previous) {
                const Node& o = at(opener);
                if (o.delimiter != c.delimiter || !o.canOpen)
                    continue;
                const bool both = c.canOpen || o.canClose;
                const bool ofThree = (o.original + c.original) % 3 == 0 && !(o.original % 3 == 0 && c.original % 3 == 0);
                if (!(both && ofThree))
                    break;
            }
            if (opener != none && opener > lowest) {
                Node& o = at(opener);
                const int use = (c.count >= 2 && o.count >= 2) ? 2 : 1;
                const char marker = static_cast<char>(use == 2 ? Marker::strong : Marker::emphasis);
                o.count -= use;
                c.count -= use;
                o.opens.insert(o.opens.begin(), marker);
                c.closes.push_back(marker);
                for (int between = o.next; between != closer;) {
                    const int following = at(between).next;
                    unlink(between);
                    between = following;
                }
                if (o.count == 0)
                    unlink(opener);
                if (c.count == 0) {
                    const int following = c.next;
                    unlink(closer);
                    closer = following;
                }
            } else {
                openersBottom[key] = c.previous == none ? bottom : c.previous;
                const int following = c.next;
                if (!c.canOpen)
                    unlink(closer);
                closer = following;
            }
        }
        while (m_top != none && m_top > bottom)
            unlink(m_top);
    }

    // Links ------------------------------------------------------------------------------------

    void openBracket(std::size_t source, bool image)
    {
        m_nodes.push_back({.kind = Node::Kind::bracket, .image = image, .source = source});
        m_brackets.push_back(static_cast<int>(m_nodes.size() - 1));
    }

    std::size_t closeBracket(std::size_t at_)
    {
        if (m_brackets.empty()) {
            appendText("]");
            return at_ + 1;
        }
        const int opener = m_brackets.back();
        m_brackets.pop_back();
        Node& bracket = at(opener);
        const auto link = bracket.active ? inlineLink(at_ + 1) : std::nullopt;
        if (!link) {
            toText(opener);
            appendText("]");
            return at_ + 1;
        }
        if (bracket.image || !isOpenableAddress(link->address)) {
            // Shown as written: the text, the brackets and the address.
            const std::size_t source = bracket.source;
            while (m_top != none && m_top > opener)
                unlink(m_top);
            std::erase_if(m_brackets, [opener](int b) { return b > opener; });
            m_nodes.resize(static_cast<std::size_t>(opener));
            appendText(m_text.substr(source, link->end - source));
            return link->end;
        }
        processEmphasis(opener);
        bracket.kind = Node::Kind::linkOpen;
        bracket.text = link->address;
        m_nodes.push_back({.kind = Node::Kind::linkClose});
        // No link inside a link.
        for (const int b : m_brackets)
            if (!at(b).image)
                at(b).active = false;
        return link->end;
    }

    void toText(int index)
    {
        Node& node = at(index);
        node.kind = Node::Kind::text;
        node.text = node.image ? "![" : "[";
    }

    std::size_t skipSpace(std::size_t i) const
    {
        bool newline = false;
        while (i < m_text.size() && (m_text[i] == ' ' || m_text[i] == '\t' || (m_text[i] == '\n' && !newline))) {
            newline = newline || m_text[i] == '\n';
            ++i;
        }
        return i;
    }

    // "(address)" or "(address "title")" right after a closing bracket.
    std::optional<Link> inlineLink(std::size_t i) const
    {
        if (i >= m_text.size() || m_text[i] != '(')
            return std::nullopt;
        i = skipSpace(i + 1);
        Link link;
        if (i < m_text.size() && m_text[i] == '<') {
            ++i;
            for (;; ++i) {
                if (i >= m_text.size() || m_text[i] == '\n' || m_text[i] == '<' || link.address.size() > maxAddress)
                    return std::nullopt;
                if (m_text[i] == '>')
                    break;
                if (m_text[i] == '\\' && i + 1 < m_text.size() && isPunctuation(m_text[i + 1]))
                    ++i;
                link.address += m_text[i];
            }
            ++i;
        } else {
            int depth = 0;
            for (; i < m_text.size(); ++i) {
                const char c = m_text[i];
                if (isSpace(c) || isControl(c))
                    break;
                if (link.address.size() > maxAddress)
                    return std::nullopt;
                if (c == '\\' && i + 1 < m_text.size() && isPunctuation(m_text[i + 1])) {
                    link.address += m_text[++i];
                    continue;
                }
                if (c == '(' && ++depth > maxParentheses)
                    return std::nullopt;
                if (c == ')' && depth-- == 0)
                    break;
                link.address += c;
            }
            if (depth > 0)
                return std::nullopt;
        }
        const std::size_t afterAddress = i;
        i = skipSpace(i);
        if (i > afterAddress && i < m_text.size() && (m_text[i] == '"' || m_text[i] == '\'' || m_text[i] == '(')) {
            const char close = m_text[i] == '(' ? ')' : m_text[i];
            const std::size_t start = ++i;
            for (;; ++i) {
                if (i >= m_text.size() || i - start > maxTitle || (close == ')' && m_text[i] == '('))
                    return std::nullopt;
                if (m_text[i] == '\\' && i + 1 < m_text.size() && isPunctuation(m_text[i + 1])) {
                    ++i;
                    continue;
                }
                if (m_text[i] == close)
                    break;
            }
            i = skipSpace(i + 1);
        }
        if (i >= m_text.size() || m_text[i] != ')')
            return std::nullopt;
        link.end = i + 1;
        return link;
    }

    // "<scheme:…>" or "<name@host>"; anything else after "<" is text.
    std::size_t autolink(std::size_t start)
    {
        const std::size_t from = start + 1;
        std::size_t i = from;
        while (i < m_text.size() && i - from <= maxAddress && m_text[i] != '>' && m_text[i] != '<' && !isSpace(m_text[i])
            && !isControl(m_text[i]))
            ++i;
        if (i >= m_text.size() || m_text[i] != '>' || i == from) {
            appendText("<");
            return from;
        }
        const std::string_view inside = m_text.substr(from, i - from);
        std::optional<std::string> address;
        if (isScheme(inside))
            address = std::string(inside);
        else if (isEmail(inside))
            address = "mailto:" + std::string(inside);
        if (!address || !isOpenableAddress(*address)) {
            appendText(m_text.substr(start, i + 1 - start));
            return i + 1;
        }
        m_nodes.push_back({.kind = Node::Kind::linkOpen, .text = *address});
        m_nodes.push_back({.kind = Node::Kind::text, .text = std::string(inside)});
        m_nodes.push_back({.kind = Node::Kind::linkClose});
        return i + 1;
    }

    static bool isScheme(std::string_view text)
    {
        const auto colon = text.find(':');
        if (colon == std::string_view::npos || colon < 2 || colon > 32 || !isAlpha(text[0]))
            return false;
        return std::all_of(text.begin() + 1, text.begin() + static_cast<std::ptrdiff_t>(colon),
            [](char c) { return isAlpha(c) || isDigit(c) || c == '+' || c == '.' || c == '-'; });
    }

    static bool isEmail(std::string_view text)
    {
        const auto at = text.find('@');
        if (at == std::string_view::npos || at == 0 || at + 1 >= text.size())
            return false;
        const std::string_view local = text.substr(0, at);
        const std::string_view domain = text.substr(at + 1);
        const auto localOK = std::all_of(local.begin(), local.end(), [](char c) {
            return isAlpha(c) || isDigit(c) || std::string_view(".!#$%&'*+/=?^_`{|}~-").find(c) != std::string_view::npos;
        });
        std::size_t label = 0;
        for (std::size_t i = 0; i <= domain.size(); ++i) {
            if (i == domain.size() || domain[i] == '.') {
                if (label == 0 || label > 63 || domain[i - 1] == '-' || domain[i - label] == '-')
                    return false;
                label = 0;
            } else if (isAlpha(domain[i]) || isDigit(domain[i]) || domain[i] == '-') {
                ++label;
            } else {
                return false;
            }
        }
        return localOK;
    }

    // Output -----------------------------------------------------------------------------------

    std::vector<InlineRun> runs()
    {
        for (const int b : m_brackets)
            toText(b);
        std::vector<InlineRun> out;
        int strongDepth = 0;
        int emphasisDepth = 0;
        std::optional<std::string> link;
        const auto emit = [&](std::string_view text, bool code) {
            if (text.empty())
                return;
            InlineRun run{std::string(text), strongDepth > 0, emphasisDepth > 0, code, link};
            if (!out.empty() && out.back().strong == run.strong && out.back().emphasis == run.emphasis
                && out.back().code == run.code && out.back().link == run.link)
                out.back().text += run.text;
            else
                out.push_back(std::move(run));
        };
        const auto apply = [&](Marker marker, int step) { (marker == Marker::strong ? strongDepth : emphasisDepth) += step; };
        for (const Node& node : m_nodes) {
            switch (node.kind) {
            case Node::Kind::text:
                emit(node.text, false);
                break;
            case Node::Kind::code:
                emit(node.text, true);
                break;
            case Node::Kind::delimiter:
                for (const char marker : node.closes)
                    apply(static_cast<Marker>(marker), -1);
                emit(std::string(static_cast<std::size_t>(node.count), node.delimiter), false);
                for (const char marker : node.opens)
                    apply(static_cast<Marker>(marker), +1);
                break;
            case Node::Kind::bracket:
                emit(node.image ? "![" : "[", false);
                break;
            case Node::Kind::linkOpen:
                link = node.text;
                break;
            case Node::Kind::linkClose:
                link.reset();
                break;
            }
        }
        return out;
    }

    struct Backticks {
        std::vector<std::size_t> positions;
        std::size_t next = 0;
    };

    std::string_view m_text;
    std::vector<Node> m_nodes;
    int m_top = none;            // the delimiter stack's top
    std::vector<int> m_brackets; // open brackets, innermost last
    std::map<std::size_t, Backticks> m_backticks;
};

} // namespace

std::vector<InlineRun> parseInlineMarkdown(std::string_view text)
{
    return Parser(text).run();
}

std::string escapeHTML(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        case '\0': break;
        default: out += c;
        }
    }
    return out;
}

std::string inlineMarkdownHTML(std::string_view text)
{
    std::string html = "<div style=\"white-space: pre-wrap\">";
    std::optional<std::string> link;
    for (const InlineRun& run : parseInlineMarkdown(text)) {
        if (run.link != link) {
            if (link)
                html += "</a>";
            if (run.link)
                html += "<a href=\"" + escapeHTML(*run.link) + "\">";
            link = run.link;
        }
        std::string body;
        for (const char c : escapeHTML(run.text)) {
            if (c == '\n')
                body += "<br>";
            else
                body += c;
        }
        if (run.code)
            body = "<code>" + body + "</code>";
        if (run.emphasis)
            body = "<i>" + body + "</i>";
        if (run.strong)
            body = "<b>" + body + "</b>";
        html += body;
    }
    if (link)
        html += "</a>";
    html += "</div>";
    return html;
}

bool isOpenableAddress(std::string_view address)
{
    const auto colon = address.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string scheme;
    for (const char c : address.substr(0, colon))
        scheme += lower(c);
    if (std::any_of(address.begin(), address.end(), [](char c) { return isSpace(c) || isControl(c); }))
        return false;
    const std::string_view rest = address.substr(colon + 1);
    if (scheme == "mailto")
        return !rest.empty();
    if (scheme != "http" && scheme != "https")
        return false;
    if (rest.substr(0, 2) != "//")
        return false;
    const std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    const std::string_view host = authority.substr(authority.find('@') == std::string_view::npos ? 0 : authority.find('@') + 1);
    return !host.empty() && host.front() != ':';
}

} // namespace tessellon::spec
