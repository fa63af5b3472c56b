// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Model/SymbolSet.h"

#include "TessellonCore/JSONValue.h"

#include <QFile>
#include <QPainter>
#include <QRectF>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace tessellon::app {

namespace {

QByteArray resource(const char* path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

std::vector<std::string> strings(const core::JSONValue* value)
{
    std::vector<std::string> result;
    if (!value || !value->isArray())
        return result;
    for (const core::JSONValue& element : *value->array())
        if (const auto* text = element.string())
            result.push_back(*text);
    return result;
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

} // namespace

const SymbolSet& SymbolSet::standard()
{
    static const SymbolSet set(resource(":/symbols/phosphor.json"), resource(":/symbols/aliases.json"));
    return set;
}

SymbolSet::SymbolSet(const QByteArray& symbols, const QByteArray& aliases)
{
    if (const auto root = parse(symbols); root && root->isObject()) {
        if (const auto* icons = member(*root, "icons"); icons && icons->isObject()) {
            for (const auto& [name, icon] : *icons->object()) {
                Shape shape{strings(member(icon, "regular")), strings(member(icon, "bold")), strings(member(icon, "fill"))};
                m_entries.push_back({name, strings(member(icon, "categories")), strings(member(icon, "tags")), !shape.fill.empty()});
                m_shapes.emplace(name, std::move(shape));
            }
        }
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
    std::string key(dotted);
    key += '|' + std::to_string(pixels) + '|' + std::to_string(color.rgba()) + (weight == Weight::bold ? "|b" : "");
    QImage picture;
    if (auto it = m_cache.find(key); it != m_cache.end()) {
        m_order.splice(m_order.begin(), m_order, it->second.second);
        picture = it->second.first;
    } else {
        picture = render(dotted, pixels, color, weight);
        m_order.push_front(key);
        m_cache.emplace(key, std::make_pair(picture, m_order.begin()));
        while (m_cache.size() > cacheCapacity) {
            m_cache.erase(m_order.back());
            m_order.pop_back();
        }
    }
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
