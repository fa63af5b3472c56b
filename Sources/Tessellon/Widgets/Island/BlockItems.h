// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Rendered.h"
#include "Tessellon/Widgets/Island/ViewItem.h"

#include <memory>

namespace tessellon::app {

// The view of one block of the expanded card, kept by "position.kind" so that a new value of
// the same kind updates it in place (with its hover, drag, text and loading state).
class BlockItem : public ViewItem {
public:
    using ViewItem::ViewItem;
    virtual void update(const spec::Rendered::Block& block, const ViewEnv& env) = 0;
    // Takes the whole width it is offered (rather than its own).
    virtual bool flexible() const { return true; }
    // The last update only added text after what the block showed: an answer streaming in.
    bool grewAtEnd() const { return m_grewAtEnd; }

protected:
    void noteText(const QString& before, const QString& after)
    {
        m_grewAtEnd = !before.isEmpty() && after.size() > before.size() && after.startsWith(before);
    }

private:
    bool m_grewAtEnd = false;
};

// Rows and stacks deeper than this are not drawn; the reader caps nesting well below it, so the
// bound only keeps a hand-made rendering from recursing without end.
constexpr int maxBlockDepth = 24;

// The identity of a block's view at its position: "2.image:cover.png".
std::string blockIdentity(std::size_t position, const spec::Rendered::Block& block);
std::unique_ptr<BlockItem> makeBlockItem(const spec::Rendered::Block& block, std::string identity, int depth);

// The card: the title (when shown), the blocks one under the other, and the hints of the
// labelled keys. Blocks taller than the card allows scroll between the title and the hints.
class CardItem final : public ViewItem {
public:
    explicit CardItem(std::string identity);
    ~CardItem() override;

    void update(const spec::Rendered::Expanded& card, bool showsTitle, const std::vector<spec::Rendered::Key>& keys,
        const ViewEnv& env);
    // The tallest the card may be; measured taller, its blocks scroll.
    void setHeightLimit(double limit);
    bool scrolls() const;
    // Scrolls the blocks by `delta` points (down when positive), within their height; true when
    // they moved. The caller places the card again.
    bool scrollBy(double delta);
    // The part of the blocks shown, in the island's coordinates.
    QRectF blocksViewport() const;
    // The view keeps to the blocks' end as they grow: text streamed in at the end while the end
    // was in sight, until the user scrolls away from it.
    bool followsEnd() const;
    // Where the sign that the blocks scroll stands (the bar beside them); empty when they do not.
    QRectF scrollBar() const;

    QSizeF measure(double width, const ViewEnv& env) override;
    void place(const QRectF& rect, const ViewEnv& env) override;
    void paint(QPainter& painter, const ViewEnv& env) override;
    bool step(double seconds) override;
    std::optional<double> clockPeriod() const override;
    ViewItem* itemAt(QPointF point) override;
    void forEachChild(const std::function<void(ViewItem&)>& visit) override;
    void accessibleParts(std::vector<AccessiblePart>& parts, const std::string& prefix) override;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace tessellon::app
