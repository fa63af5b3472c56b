// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Model/SymbolSet.h"

#include "TessellonCore/JSONValue.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QPainter>
#include <QRectF>
#include <QSvgRenderer>

#include <algorithm>
#include <functional>
#include <cmath>
#include <map>

namespace tessellon::app {

namespace {

QByteArray resource(const char* path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

std::optional<core::JSONValue> parse(const QByteArray& bytes)
{
    return core::JSONValue::parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

const core::JSONValue* member(const core::JSONValue& value, const std::string& key)
{
    const auto* object = value.object();
    if (!object)
        return nullptr;
    auto it = object->find(key);
    return it == object->end() ? nullptr : &it->second;
}

constexpr std::string_view fillSuffix = ".fill";

// The icons of phosphor.json read straight into their records. The set is read at every launch
// before the island's first frame, and building the whole document as a tree only to copy out of
// it cost several times the reading itself. It reads what the tree gave: "icons" is an object of
// icons; of each icon, the string elements of its arrays "regular", "bold", "fill", "categories"
// and "tags"; a key that occurs twice keeps the later value; malformed or too deeply nested text
// gives no icons.
class IconReader {
public:
    struct Icon {
        std::vector<std::string> regular, bold, fill, categories, tags;
    };

    // The icons by name, in name order; none when the text is malformed.
    static std::map<std::string, Icon, std::less<>> read(const QByteArray& bytes)
    {
        IconReader reader;
        try {
            if (!nlohmann::json::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), &reader) || !reader.m_rootIsObject)
                return {};
        } catch (const std::exception&) {
            return {};
        }
        return std::move(reader.m_icons);
    }

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(nlohmann::json::number_integer_t) { return true; }
    bool number_unsigned(nlohmann::json::number_unsigned_t) { return true; }
    bool number_float(nlohmann::json::number_float_t, const nlohmann::json::string_t&) { return true; }
    bool binary(nlohmann::json::binary_t&) { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    bool string(nlohmann::json::string_t& text)
    {
        if (m_depth == fieldDepth && m_array)
            m_array->push_back(std::move(text));
        return true;
    }

    bool key(nlohmann::json::string_t& name)
    {
        if (m_depth == 1) {
            m_topKey = std::move(name);
            if (m_topKey == "icons") {
                m_icons.clear();
                m_icon = nullptr;
            }
        } else if (m_depth == 2 && m_inIcons) {
            m_icon = &(m_icons[std::move(name)] = Icon{});
        } else if (m_depth == 3 && m_inIcons && m_icon) {
            m_field = field(name);
            if (m_field)
                m_field->clear();
        }
        return true;
    }

    bool start_object(std::size_t)
    {
        if (!enter())
            return false;
        if (m_depth == 1)
            m_rootIsObject = true;
        else if (m_depth == 2 && m_topKey == "icons")
            m_inIcons = true;
        return true;
    }

    bool end_object()
    {
        leave();
        return true;
    }

    bool start_array(std::size_t)
    {
        if (!enter())
            return false;
        if (m_depth == fieldDepth && m_inIcons)
            m_array = m_field;
        return true;
    }

    bool end_array()
    {
        leave();
        return true;
    }

private:
    static constexpr int fieldDepth = 4; // root, "icons", an icon, one of its arrays

    bool enter()
    {
        if (m_depth >= core::JSONValue::maxDepth)
            return false;
        ++m_depth;
        return true;
    }

    void leave()
    {
        if (m_depth == fieldDepth)
            m_array = nullptr;
        else if (m_depth == 3)
            m_field = nullptr;
        else if (m_depth == 2)
            m_inIcons = false;
        --m_depth;
    }

    std::vector<std::string>* field(std::string_view name)
    {
        if (name == "regular")
            return &m_icon->regular;
        if (name == "bold")
            return &m_icon->bold;
        if (name == "fill")
            return &m_icon->fill;
        if (name == "categories")
            return &m_icon->categories;
        if (name == "tags")
            return &m_icon->tags;
        return nullptr;
    }

    std::map<std::string, Icon, std::less<>> m_icons;
    int m_depth = 0;
    bool m_rootIsObject = false;
    bool m_inIcons = false;        // the open object at depth 2 is "icons"
    std::string m_topKey;
    Icon* m_icon = nullptr;        // the icon whose members come
    std::vector<std::string>* m_field = nullptr; // the array a member's key named
    std::vector<std::string>* m_array = nullptr; // the array whose strings come
};

} // namespace

const SymbolSet& SymbolSet::standard()
{
    static const SymbolSet set(resource(":/symbols/phosphor.json"), resource(":/symbols/aliases.json"));
    return set;
}

SymbolSet::SymbolSet(const QByteArray& symbols, const QByteArray& aliases)
{
    auto icons = IconReader::read(symbols);
    m_entries.reserve(icons.size());
    for (auto& [name, icon] : icons) {
        m_entries.push_back({name, std::move(icon.categories), std::move(icon.tags), !icon.fill.empty()});
        m_shapes.emplace(name, Shape{std::move(icon.regular), std::move(icon.bold), std::move(icon.fill)});
    }
    if (const auto root = parse(aliases); root && root->isObject()) {
        if (const auto* table = member(*root, "aliases"); table && table->isObject())
            for (const auto& [dotted, name] : *table->object())
                if (const auto* text = name.string(); text && m_shapes.contains(*text))
                    m_aliases.emplace(dotted, *text);
    }
}

std::optional<SymbolSet::Resolved> SymbolSet::resolve(std::string_view dotted) const
{
    Resolved resolved;
    std::string base(dotted);
    if (base.size() > fillSuffix.size() && base.ends_with(fillSuffix)) {
        base.resize(base.size() - fillSuffix.size());
        resolved.fill = true;
    }
    if (auto it = m_aliases.find(base); it != m_aliases.end()) {
        resolved.name = it->second;
        return resolved;
    }
    std::replace(base.begin(), base.end(), '.', '-');
    if (m_shapes.contains(base)) {
        resolved.name = std::move(base);
        return resolved;
    }
    return std::nullopt;
}

const SymbolSet::Shape* SymbolSet::shape(const Resolved& resolved) const
{
    auto it = m_shapes.find(resolved.name);
    return it == m_shapes.end() ? nullptr : &it->second;
}

QImage SymbolSet::render(std::string_view dotted, int pixels, const QColor& color, Weight weight) const
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const std::optional<Resolved> resolved = resolve(dotted);
    const Shape* found = resolved ? shape(*resolved) : nullptr;
    if (!found) {
        // The placeholder: a dimmed rounded square, so a wrong name shows without breaking the row.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor dim = color;
        dim.setAlphaF(color.alphaF() * 0.45f);
        const double inset = pixels * 0.16;
        const double pen = std::max(1.0, pixels * 0.08);
        painter.setPen(QPen(dim, pen));
        painter.setBrush(Qt::NoBrush);
        const QRectF box(inset, inset, pixels - 2 * inset, pixels - 2 * inset);
        painter.drawRoundedRect(box, pixels * 0.18, pixels * 0.18);
        return image;
    }
    const std::vector<std::string>& outline = weight == Weight::bold && !found->bold.empty() ? found->bold : found->regular;
    const std::vector<std::string>& paths = resolved->fill && !found->fill.empty() ? found->fill : outline;
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 256 256\">";
    const QByteArray fill = color.name(QColor::HexRgb).toLatin1();
    const QByteArray opacity = QByteArray::number(color.alphaF());
    for (const std::string& d : paths)
        svg += "<path fill=\"" + fill + "\" fill-opacity=\"" + opacity + "\" d=\"" + QByteArray::fromStdString(d) + "\"/>";
    svg += "</svg>";
    QSvgRenderer renderer(svg);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    return image;
}

void SymbolSet::paint(QPainter& painter, const QRectF& rect, std::string_view dotted, const QColor& color, Weight weight) const
{
    const double side = std::min(rect.width(), rect.height());
    if (!(side > 0))
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    int pixels = std::max(1, static_cast<int>(std::lround(side * ratio)));
    // Strokes through the middle of the box (a plus, a minus, an x) fall on a row of pixel
    // centres only in an odd-sized picture; an even one smears them over two rows at half
    // strength.
    if (pixels > 2 && pixels % 2 == 0)
        --pixels;
    const auto cached = [this](const std::string& key, const std::function<QImage()>& make) {
        if (auto it = m_cache.find(key); it != m_cache.end()) {
            m_order.splice(m_order.begin(), m_order, it->second.second);
            return it->second.first;
        }
        QImage made = make();
        m_order.push_front(key);
        m_cache.emplace(key, std::make_pair(made, m_order.begin()));
        while (m_cache.size() > cacheCapacity) {
            m_cache.erase(m_order.back());
            m_order.pop_back();
        }
        return made;
    };
    const std::string shape = std::string(dotted) + '|' + std::to_string(pixels) + (weight == Weight::bold ? "|b" : "");
    // The shape is drawn from its paths once; each colour is that shape filled, far cheaper than
    // drawing the paths again (a row that turns from grey to black when chosen, a hover tint).
    QImage picture = cached(shape + '|' + std::to_string(color.rgba()), [&] {
        QImage tinted = cached(shape, [&] { return render(dotted, pixels, Qt::black, weight); }).copy();
        QPainter filling(&tinted);
        filling.setCompositionMode(QPainter::CompositionMode_SourceIn);
        filling.fillRect(tinted.rect(), color);
        return tinted;
    });
    // Drawn at its own pixel size and on whole pixels: a blit, where a scaled draw would go
    // through Qt's image scaling (and its worker threads) on every paint, and a draw between
    // pixels would smear every stroke over two.
    picture.setDevicePixelRatio(ratio);
    const double drawn = pixels / ratio;
    QPointF topLeft(rect.center().x() - drawn / 2, rect.center().y() - drawn / 2);
    const QTransform device = painter.deviceTransform();
    if (device.type() <= QTransform::TxScale) {
        const QPointF at = device.map(topLeft);
        topLeft = device.inverted().map(QPointF(std::round(at.x()), std::round(at.y())));
    }
    painter.drawImage(topLeft, picture);
}

} // namespace tessellon::app
