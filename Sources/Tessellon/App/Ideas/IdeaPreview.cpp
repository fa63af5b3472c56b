// SPDX-License-Identifier: MIT
#include "Tessellon/App/Ideas/IdeaPreview.h"

#include "IslandSpec/Rendering.h"
#include "Tessellon/Widgets/Model/ImageStore.h"
#include "Tessellon/Widgets/Runtime/WidgetRuntime.h"

#include <QFileInfo>

#include <variant>

namespace tessellon::app {

namespace {

// Applies `keep` to every picture reference of a rendering, glyphs and card alike.
class Pictures {
public:
    explicit Pictures(const QString& folder)
        : m_folder(folder)
    {
    }

    void check(spec::UnicodeText& reference) const
    {
        if (!IdeaPreview::isInside(QString::fromStdString(reference.str()), m_folder))
            reference = spec::UnicodeText();
    }
    void check(std::optional<spec::UnicodeText>& reference) const
    {
        if (reference)
            check(*reference);
    }

    void glyph(spec::Glyph& glyph) const
    {
        std::visit(
            [this](auto& payload) {
                using T = std::decay_t<decltype(payload)>;
                if constexpr (std::is_same_v<T, spec::Glyph::Image>)
                    check(payload.reference);
                else if constexpr (std::is_same_v<T, spec::Glyph::Equalizer>)
                    check(payload.tintFromImage);
                else if constexpr (std::is_same_v<T, spec::Glyph::Group>)
                    for (auto& member : payload.members)
                        this->glyph(member);
            },
            glyph.payload);
    }

    void block(spec::Rendered::Block& block) const
    {
        using Block = spec::Rendered::Block;
        std::visit(
            [this](auto& payload) {
                using T = std::decay_t<decltype(payload)>;
                if constexpr (std::is_same_v<T, Block::Image>)
                    check(payload.reference);
                else if constexpr (std::is_same_v<T, Block::Swatches>)
                    check(payload.fromImage);
                else if constexpr (std::is_same_v<T, Block::Button>)
                    check(payload.image);
                else if constexpr (std::is_same_v<T, Block::Equalizer> || std::is_same_v<T, spec::Rendered::Slider>)
                    check(payload.tintFromImage);
                else if constexpr (std::is_same_v<T, Block::List>)
                    for (auto& row : payload.rows)
                        check(row.image);
                else if constexpr (std::is_same_v<T, Block::Row> || std::is_same_v<T, Block::Stack>)
                    for (auto& child : payload.children)
                        this->block(child);
            },
            block.payload);
    }

private:
    QString m_folder;
};

} // namespace

bool IdeaPreview::isInside(const QString& reference, const QString& folder)
{
    if (reference.isEmpty())
        return false;
    const QUrl url = imageUrl(reference, folder);
    if (!url.isLocalFile())
        return false;
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString file = QFileInfo(url.toLocalFile()).canonicalFilePath();
    if (root.isEmpty() || file.isEmpty())
        return false;
    return file.startsWith(root + QLatin1Char('/'));
}

void IdeaPreview::keepLocalPictures(spec::Rendered& rendered, const QString& folder)
{
    const Pictures pictures(folder);
    if (rendered.leading)
        pictures.glyph(*rendered.leading);
    if (rendered.trailing)
        pictures.glyph(*rendered.trailing);
    if (rendered.expanded) {
        pictures.check(rendered.expanded->image);
        for (auto& block : rendered.expanded->blocks)
            pictures.block(block);
    }
}

std::optional<IslandContent> IdeaPreview::render(const widgets::WidgetRuntime& runtime, const spec::WidgetSpec& spec,
                                                 const std::filesystem::path& folder, const std::string& state)
{
    auto data = runtime.fullContext();
    if (spec.preview && spec.preview->data && spec.preview->data->object())
        for (const auto& [key, value] : *spec.preview->data->object())
            data.insert_or_assign(key, value);
    auto rendered = spec::render(spec, state, core::JSONValue(std::move(data)));
    if (!rendered)
        return std::nullopt;
    const QString base = QString::fromStdString(folder.string());
    keepLocalPictures(*rendered, base);
    return IslandContent{std::move(*rendered), base, QString::fromStdString(spec.id + "." + state)};
}

} // namespace tessellon::app
