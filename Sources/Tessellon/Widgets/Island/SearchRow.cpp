// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Island/SearchRow.h"

#include "Tessellon/Widgets/Model/ImageStore.h"
#include "Tessellon/Widgets/Island/IslandGeometry.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tessellon::app {

namespace {

using W = FontSpec::Weight;
using D = FontSpec::Design;

constexpr double side = 24;     // the picture's square
constexpr double spacing = 10;  // between picture, texts and hint
constexpr double padX = 8;
constexpr double padY = 5;
constexpr double minGap = 8;    // the least room between the texts and the hint

QFont titleFont()
{
    return paint::font(13, W::medium);
}

QFont subtitleFont()
{
    return paint::font(11);
}

QFont hintFont()
{
    return paint::font(11, W::medium, D::rounded);
}

bool hasSubtitle(const SearchRow& row)
{
    return row.subtitle && !row.subtitle->isEmpty();
}

double textsHeight(const SearchRow& row)
{
    const double title = std::ceil(paint::lineHeight(titleFont()));
    return hasSubtitle(row) ? title + 1 + std::ceil(paint::lineHeight(subtitleFont())) : title;
}

} // namespace

void SearchRowItem::update(SearchRow row, const ViewEnv& env)
{
    if (row.app != m_row.app)
        m_hasIcon.reset();
    m_row = std::move(row);
    m_fromRight = env.rightToLeft;
    // Only the reference that will be drawn is asked for: an application's icon wins.
    std::optional<QString> wanted;
    if (m_row.app)
        wanted = QStringLiteral("app:") + *m_row.app;
    else if (m_row.image)
        wanted = *m_row.image;
    if (wanted && wanted != m_imageFor && env.images) {
        // A row shows another result now: the last result's picture must not stand in.
        m_image = LoadedImage();
        m_image.setPath(*wanted, QStringLiteral("/"), *env.images);
    }
    m_imageFor = wanted;
}

QSizeF SearchRowItem::measure(double width, const ViewEnv&)
{
    return {width, padY + std::max(side, textsHeight(m_row)) + padY};
}

SearchRowItem::Picture SearchRowItem::picture(ImageStore* images)
{
    if (m_row.app) {
        // An application without an icon shows the symbol, also while its icon is on the way;
        // the store looks the icon up once per application, not at every paint.
        if (!m_hasIcon && images) {
            if (m_image.image(*images))
                m_hasIcon = true;
            else if (!m_image.isLoading(*images))
                m_hasIcon = false;
        }
        return m_hasIcon.value_or(false) ? Picture::app : Picture::symbol;
    }
    if (m_row.image)
        return m_row.image->endsWith(QLatin1String(".svg")) ? Picture::template_ : Picture::image;
    return Picture::symbol;
}

SearchRowItem::Parts SearchRowItem::parts() const
{
    Parts parts;
    const QRectF inner = m_frame.adjusted(padX, padY, -padX, -padY);
    const double centre = inner.center().y();
    parts.picture = QRectF(inner.left(), centre - side / 2, side, side);
    const double hintWidth = std::ceil(paint::textWidth(m_row.hint, hintFont()));
    const double hintHeight = std::ceil(paint::lineHeight(hintFont()));
    parts.hint = QRectF(inner.right() - hintWidth, centre - hintHeight / 2, hintWidth, hintHeight);
    const double left = parts.picture.right() + spacing;
    const double textWidth = std::max(parts.hint.left() - minGap - left, 0.0);
    const double titleHeight = std::ceil(paint::lineHeight(titleFont()));
    const double top = centre - textsHeight(m_row) / 2;
    parts.title = QRectF(left, top, textWidth, titleHeight);
    if (hasSubtitle(m_row))
        parts.subtitle = QRectF(left, top + titleHeight + 1, textWidth, std::ceil(paint::lineHeight(subtitleFont())));
    if (m_fromRight) {
        const auto mirror = [this](QRectF& rect) {
            if (!rect.isNull())
                rect.moveLeft(m_frame.left() + m_frame.right() - rect.right());
        };
        for (QRectF* rect : {&parts.picture, &parts.title, &parts.subtitle, &parts.hint})
            mirror(*rect);
    }
    return parts;
}

void SearchRowItem::paint(QPainter& painter, const ViewEnv& env)
{
    if (m_row.selected)
        paint::fillContinuous(painter, m_frame, 12, paint::withAlpha(Qt::white, 0.12));
    const Parts at = parts();
    const QColor faintTile = paint::withAlpha(Qt::white, 0.08);
    switch (picture(env.images)) {
    case Picture::app:
        m_image.draw(painter, at.picture, *env.images, LoadedImage::Fit::stretch, Qt::white);
        break;
    case Picture::template_: {
        paint::fillContinuous(painter, at.picture, 9, faintTile);
        const QRectF small(at.picture.center() - QPointF(7, 7), QSizeF(14, 14));
        if (env.images)
            m_image.draw(painter, small, *env.images, LoadedImage::Fit::fit, Qt::white);
        break;
    }
    case Picture::image:
        if (env.images) {
            painter.save();
            painter.setClipPath(geometry::continuousRoundedRect(at.picture, 7, 7), Qt::IntersectClip);
            m_image.draw(painter, at.picture, *env.images, LoadedImage::Fit::fill, Qt::white);
            painter.restore();
        }
        break;
    case Picture::symbol:
        paint::fillContinuous(painter, at.picture, 9, faintTile);
        if (env.symbols)
            env.symbols->paint(painter, QRectF(at.picture.center() - QPointF(6.5, 6.5), QSizeF(13, 13)),
                m_row.symbol.toStdString(), Qt::white, SymbolSet::Weight::bold);
        break;
    }
    const Qt::Alignment leading = (m_fromRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    const Qt::Alignment trailing = (m_fromRight ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
    paint::text(painter, at.title, m_row.title, titleFont(), Qt::white, leading);
    if (hasSubtitle(m_row))
        paint::text(painter, at.subtitle, *m_row.subtitle, subtitleFont(), paint::withAlpha(Qt::white, 0.55), leading);
    paint::text(painter, at.hint, m_row.hint, hintFont(), paint::withAlpha(Qt::white, m_row.selected ? 0.8 : 0.4), trailing);
}

void SearchRowItem::accessibleParts(std::vector<AccessiblePart>& parts, const std::string& prefix)
{
    QString name = m_row.title;
    if (hasSubtitle(m_row))
        name += QStringLiteral(", ") + *m_row.subtitle;
    parts.push_back({prefix + identity(), AccessiblePart::Kind::button, name, m_row.hint, m_frame, this});
}

void SearchRowItem::release(QPointF, bool inside, const ViewEnv&)
{
    if (!inside)
        return;
    // The action may replace the card this row belongs to: it is the last thing done here.
    const std::function<void()> action = m_row.action;
    action();
}

} // namespace tessellon::app
