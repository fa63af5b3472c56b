// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>

#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QPainter;
class QRectF;

namespace tessellon::app {

// The symbols that widgets and views name in dotted style ("bolt.fill", "chevron.right"):
// the Phosphor set (regular, bold and fill weights) compiled into the program from
// Resources/symbols, reached through one alias table; a ".fill" suffix picks the fill weight,
// and a name the table does not list is tried as a set name with its dots turned into hyphens.
// Unknown names draw a neutral placeholder of the same size. The set itself is immutable and
// may be read from any thread; drawing (and its cache) is main thread only.
class SymbolSet {
public:
    struct Entry {
        std::string name; // a name of the set
        std::vector<std::string> categories;
        std::vector<std::string> tags;
        bool fill = false; // has a fill weight
    };
    // The stroke weight of a symbol drawn beside text: bold beside medium, semibold and bold text
    // (the island's), regular beside lighter text. A ".fill" symbol is filled either way.
    enum class Weight { regular, bold };
    struct Resolved {
        std::string name; // a name of the set
        bool fill = false;
        friend bool operator==(const Resolved&, const Resolved&) = default;
    };

    // The set compiled into the program, loaded at first use.
    static const SymbolSet& standard();

    // From the texts of phosphor.json and aliases.json; malformed input gives an empty set.
    SymbolSet(const QByteArray& symbols, const QByteArray& aliases);

    std::optional<Resolved> resolve(std::string_view dotted) const;
    bool contains(std::string_view dotted) const { return resolve(dotted).has_value(); }
    std::size_t size() const { return m_entries.size(); }
    // Every symbol of the set with its categories and tags, in name order (the icon picker).
    const std::vector<Entry>& catalogue() const { return m_entries; }
    // The alias table: dotted names (without ".fill") to names of the set, only those naming one.
    const std::unordered_map<std::string, std::string>& aliases() const { return m_aliases; }

    // Draws the symbol (or the placeholder) filling `rect`'s largest centred square in `color`.
    // Pictures are kept per name, weight, pixel size and colour, the least recently used dropped
    // first.
    void paint(QPainter& painter, const QRectF& rect, std::string_view dotted, const QColor& color,
        Weight weight = Weight::regular) const;

    static constexpr std::size_t cacheCapacity = 256;
    std::size_t cachedPictures() const { return m_cache.size(); }

private:
    struct Shape {
        std::vector<std::string> regular;
        std::vector<std::string> bold;
        std::vector<std::string> fill;
    };
    const Shape* shape(const Resolved& resolved) const;
    QImage render(std::string_view dotted, int pixels, const QColor& color, Weight weight) const;

    std::vector<Entry> m_entries;
    std::unordered_map<std::string, Shape> m_shapes;
    std::unordered_map<std::string, std::string> m_aliases;

    // Size-keyed picture cache (LRU).
    mutable std::list<std::string> m_order;
    mutable std::unordered_map<std::string, std::pair<QImage, std::list<std::string>::iterator>> m_cache;
};

} // namespace tessellon::app
