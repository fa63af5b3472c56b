// SPDX-License-Identifier: MIT
#include "IslandSamples.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace tessellon::app::test {

using Block = spec::Rendered::Block;
using spec::Glyph;
using spec::Rendered;

spec::Action copy(const char* text)
{
    return spec::Action{spec::Action::Copy{text}};
}

void writeSamplePictures(const QString& folder)
{
    QImage cover(120, 80, QImage::Format_ARGB32);
    QPainter painter(&cover);
    QLinearGradient gradient(0, 0, 120, 80);
    gradient.setColorAt(0, QColor(220, 60, 40));
    gradient.setColorAt(1, QColor(40, 80, 200));
    painter.fillRect(cover.rect(), gradient);
    painter.end();
    cover.save(QDir(folder).filePath(QStringLiteral("cover.png")));
    QImage art(64, 64, QImage::Format_ARGB32);
    art.fill(QColor(30, 160, 90));
    art.save(QDir(folder).filePath(QStringLiteral("art.png")));
    QFile svg(QDir(folder).filePath(QStringLiteral("icon.svg")));
    svg.open(QIODevice::WriteOnly);
    svg.write("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\"><circle cx=\"8\" cy=\"8\" r=\"7\" "
              "fill=\"#000\"/></svg>");
}

namespace {

Rendered::Key key(const char* combo, const char* label)
{
    Rendered::Key key;
    key.combo = *spec::KeyCombo::parse(combo);
    key.label = label;
    key.actions = {copy(label)};
    return key;
}

Block text(const char* value, Rendered::TextStyle style = Rendered::TextStyle::body)
{
    Block::Text text;
    text.text = value;
    text.style = style;
    return Block{text};
}

std::vector<Rendered::ListRow> rows(int count)
{
    static const char* titles[] = {"Design review", "Lunch with Sam", "Ship the release notes", "1:1 with Priya",
        "Gym"};
    std::vector<Rendered::ListRow> result;
    for (int i = 0; i < count; ++i) {
        Rendered::ListRow row;
        row.title = titles[i % 5];
        if (i % 2 == 0)
            row.subtitle = "10:30 – 11:00 · Room 4";
        if (i == 0)
            row.image = "art.png";
        else
            row.symbol = i % 2 ? "calendar" : "person.fill";
        row.item = core::JSONValue::object({{"id", i}, {"name", titles[i % 5]}});
        row.actions = {copy(titles[i % 5])};
        result.push_back(row);
    }
    return result;
}

} // namespace

Rendered typicalCard()
{
    Rendered rendered;
    rendered.leading = Glyph{Glyph::Symbol{"calendar", std::optional<spec::UnicodeText>("orange")}};
    rendered.trailing = Glyph{Glyph::Text{"in 12 min"}};
    Rendered::Expanded card;
    card.size = Rendered::Size::regular;
    card.symbol = "calendar";
    card.tint = "orange";
    card.title = "Today";
    card.blocks.push_back(text("Design review starts in 12 minutes", Rendered::TextStyle::title));
    card.blocks.push_back(text("Bring the latest mock-ups and the notes from Tuesday's session."));
    Block::Sparkline spark;
    for (int i = 0; i < 30; ++i)
        spark.values.push_back(10 + 6 * std::sin(i / 3.0) + i * 0.3);
    spark.tint = "cyan";
    card.blocks.push_back(Block{spark});
    Block::Progress progress;
    progress.fraction = 0.625;
    progress.label = "Day done";
    progress.tint = "green";
    card.blocks.push_back(Block{progress});
    Block::List list;
    list.rows = rows(5);
    card.blocks.push_back(Block{list});
    Block::Button join;
    join.symbol = "video";
    join.label = "Join";
    join.actions = {copy("join")};
    Block::Button later;
    later.label = "Later";
    later.style = Rendered::ButtonStyle::plain;
    later.actions = {copy("later")};
    card.blocks.push_back(Block{Block::Row{{Block{join}, Block{later}, Block{Block::Spacer{}}}, {}}});
    card.blocks.push_back(Block{Block::Note{"Synced 2 minutes ago"}});
    rendered.expanded = card;
    rendered.keys = {key("return", "Join"), key("cmd+c", "Copy link"), key("esc", "Close")};
    return rendered;
}

Rendered everyBlock()
{
    Rendered rendered;
    rendered.leading = Glyph{Glyph::Symbol{"bolt.fill", std::optional<spec::UnicodeText>("yellow")}};
    Rendered::Expanded card;
    card.size = Rendered::Size::wide;
    card.image = "art.png";
    card.title = "Every block";
    Block::Text limited;
    limited.text = "A long caption that is cut in the middle because it may take one line only, so the middle goes "
                   "and both ends stay readable";
    limited.style = Rendered::TextStyle::caption;
    limited.lines = 1;
    limited.truncate = Rendered::Truncation::middle;
    card.blocks.push_back(Block{limited});
    card.blocks.push_back(text("let total = items.count  // mono", Rendered::TextStyle::mono));
    card.blocks.push_back(Block{Block::Code{"\n\nfunc greet() {\n    print(\"hello\")\n}\n\n"}});
    card.blocks.push_back(Block{Block::Markdown{"Some **bold**, some *italic*, `code` and a [link](https://example.com).", {}}});
    Block::Ring small;
    small.fraction = 0.3;
    small.size = Rendered::ChartSize::small;
    small.tint = "pink";
    Block::Ring medium;
    medium.fraction = 0.72;
    medium.label = "72%";
    medium.tint = "green";
    Block::Ring large;
    large.fraction = 0.5;
    large.label = "12:45:07 left";
    large.size = Rendered::ChartSize::large;
    card.blocks.push_back(Block{Block::Row{{Block{small}, Block{medium}, Block{large}, Block{Block::Tessellons{"purple"}},
                                               Block{Block::Equalizer{true, std::optional<spec::UnicodeText>("cover.png")}}},
        {Rendered::Layout::Align::center, Rendered::Layout::Spacing::normal}}});
    Block::Bars bars;
    bars.bars = {{"Mon", 5}, {"Tue", 10}, {"Wed", 0}, {"Thu", 7.5}, {"Fri", 3}};
    bars.tint = "blue";
    card.blocks.push_back(Block{bars});
    Block::Image image;
    image.reference = "cover.png";
    image.size = Rendered::ImageSize::medium;
    Block::Stack side{{text("Album"), text("Artist name", Rendered::TextStyle::caption)}, {}};
    card.blocks.push_back(Block{Block::Row{{Block{image}, Block{side}}, {Rendered::Layout::Align::center, {}}}});
    Rendered::Slider slider;
    slider.value = 75;
    slider.max = 240;
    slider.format = "time";
    slider.onChange = {copy("seek")};
    slider.tintFromImage = "cover.png";
    card.blocks.push_back(Block{slider});
    card.blocks.push_back(Block{Block::Swatches{"cover.png", {copy("swatch")}}});
    Block::Button filled;
    filled.symbol = "play.fill";
    filled.label = "Play";
    filled.actions = {copy("play")};
    Block::Button plain;
    plain.symbol = "forward.fill";
    plain.style = Rendered::ButtonStyle::plain;
    plain.size = Rendered::ButtonSize::large;
    plain.actions = {copy("next")};
    Block::Button empty;
    empty.actions = {copy("empty")};
    card.blocks.push_back(Block{Block::Row{{Block{filled}, Block{plain}, Block{empty}}, {Rendered::Layout::Align::center, {}}}});
    Block::List list;
    list.rows = rows(2);
    list.rows[1].item = core::JSONValue("plain string");
    card.blocks.push_back(Block{list});
    card.blocks.push_back(Block{Block::Input{"Ask anything…", {copy("ask")}, false}});
    rendered.expanded = card;
    rendered.keys = {key("space", "Play"), key("cmd+shift+k", "Skip")};
    return rendered;
}

Rendered everyGlyph()
{
    Rendered rendered;
    rendered.leading = Glyph{Glyph::Group{{Glyph{Glyph::Ring{0.6, std::optional<spec::UnicodeText>("green")}},
        Glyph{Glyph::Sparkline{{1, 4, 2, 6, 3, 7}, std::optional<spec::UnicodeText>("cyan")}},
        Glyph{Glyph::Keycap{"Ctrl+K"}}, Glyph{Glyph::Tessellons{}}}}};
    rendered.trailing = Glyph{Glyph::Group{{Glyph{Glyph::Image{"art.png"}},
        Glyph{Glyph::Image{"icon.svg", std::optional<spec::UnicodeText>("orange")}},
        Glyph{Glyph::Equalizer{true}}, Glyph{Glyph::Spinner{}},
        Glyph{Glyph::Button{"xmark.circle.fill", {copy("button")}}}, Glyph{Glyph::Text{"42"}}}}};
    return rendered;
}

} // namespace tessellon::app::test
