// SPDX-License-Identifier: MIT
#include "Tessellon/App/MainWindow/WrappedText.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

namespace tessellon::app::testing {
namespace {

const QString sentence = QStringLiteral(
    "A widget can run any code on your computer, with your permissions: read your files, reach the internet, control "
    "other apps.");

struct TextCase {
    const char* name;
    QString text;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.name;
}

const TextCase texts[] = {
    {"Short", QStringLiteral("Only install widgets from people you trust")},
    {"Sentence", sentence},
    {"CentredSentence", sentence, Qt::AlignCenter},
    {"RightShort", QStringLiteral("Only install widgets from people you trust"), Qt::AlignRight | Qt::AlignVCenter},
    {"LineFeeds", QStringLiteral("Runs sync.sh\nevery 60 seconds\n\nand then stops")},
    {"Unbreakable", QStringLiteral("https://pomodoro.example/a/very/long/address/that/does/not/break/anywhere/at/all")},
};

enum class Face { body, title, monospaced };

QFont fontOf(Face face)
{
    switch (face) {
    case Face::body: return systemFont(13);
    case Face::title: return systemFont(26, QFont::DemiBold);
    case Face::monospaced: {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(12);
        return font;
    }
    }
    return systemFont(13);
}

std::string faceName(Face face)
{
    switch (face) {
    case Face::body: return "Body";
    case Face::title: return "Title";
    case Face::monospaced: return "Monospaced";
    }
    return "";
}

QImage drawn(QWidget& label, QSize size)
{
    label.resize(size);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

class WrappedTextMeasures : public ::testing::TestWithParam<std::tuple<TextCase, Face>> {};

// Against a selectable word-wrapped QLabel of the same text and font: as tall at each width, as
// narrow at its least, and drawn the same, pixel for pixel, after the text and font changed from
// what it measured first.
TEST_P(WrappedTextMeasures, AsASelectableLabelDoes)
{
    const auto& [c, face] = GetParam();
    const QColor ink(30, 30, 30);
    WrappedText text(QStringLiteral("x"), systemFont(9), ink);
    text.setSelectable(true);
    ASSERT_GT(text.heightForWidth(200), 0);
    ASSERT_GT(text.sizeHint().width(), 0);
    text.setText(c.text);
    text.setFont(fontOf(face));
    text.setAlignment(c.alignment);

    QLabel label(c.text);
    label.setTextFormat(Qt::PlainText);
    label.setFont(fontOf(face));
    label.setWordWrap(true);
    label.setAlignment(c.alignment);
    label.setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette colors = label.palette();
    colors.setColor(QPalette::WindowText, ink);
    label.setPalette(colors);

    EXPECT_EQ(text.minimumSizeHint().width(), label.minimumSizeHint().width());
    const QSize hint = text.sizeHint();
    EXPECT_LE(hint.width(), int(80 * QFontMetricsF(text.font()).averageCharWidth()) + 1);
    EXPECT_GE(hint.width(), text.minimumSizeHint().width());
    EXPECT_EQ(hint.height(), text.heightForWidth(hint.width()));
    for (const int width : {60, 200, 640}) {
        // Narrower than its longest word (less than a layout gives it), a label centres or right-
        // aligns what overflows its own way.
        if (width < label.minimumSizeHint().width() && !(c.alignment & Qt::AlignLeft))
            continue;
        const int height = label.heightForWidth(width);
        EXPECT_EQ(text.heightForWidth(width), height) << width;
        EXPECT_EQ(drawn(text, {width, height}), drawn(label, {width, height})) << width;
    }
}

INSTANTIATE_TEST_SUITE_P(WrappedText, WrappedTextMeasures,
    ::testing::Combine(::testing::ValuesIn(texts), ::testing::Values(Face::body, Face::title, Face::monospaced)),
    [](const auto& testCase) {
        return std::string(std::get<0>(testCase.param).name) + faceName(std::get<1>(testCase.param));
    });

TEST(WrappedText, AnEmptyTextTakesNoRoom)
{
    WrappedText text(QStringLiteral("Couldn't install it"), systemFont(13), Qt::black);
    ASSERT_GT(text.heightForWidth(300), 0);
    text.setText(QString());
    EXPECT_EQ(text.heightForWidth(300), 0);
    EXPECT_EQ(text.sizeHint(), QSize(0, 0));
    EXPECT_EQ(text.minimumSizeHint(), QSize(0, 0));
}

// The mouse selects, a double click takes a word, Ctrl+C copies; a text that is not selectable
// keeps nothing, and a new text starts unselected.
TEST(WrappedText, SelectsWithTheMouseAndCopies)
{
    QWidget window;
    auto* selectable = new WrappedText(sentence, systemFont(13), Qt::black, &window);
    selectable->setSelectable(true);
    auto* plain = new WrappedText(sentence, systemFont(13), Qt::black, &window);
    selectable->setGeometry(0, 0, 300, selectable->heightForWidth(300));
    plain->setGeometry(0, 200, 300, plain->heightForWidth(300));
    window.resize(300, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const int line = QFontMetrics(selectable->font()).height();
    for (WrappedText* label : {selectable, plain}) {
        QTest::mousePress(label, Qt::LeftButton, {}, QPoint(1, line / 2));
        QTest::mouseMove(label, QPoint(label->width() - 2, line + line / 2));
        QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(label->width() - 2, line + line / 2));
    }
    EXPECT_TRUE(plain->selectedText().isEmpty());
    const QString dragged = selectable->selectedText();
    EXPECT_GT(dragged.size(), 30) << "two lines";
    EXPECT_TRUE(sentence.startsWith(dragged)) << dragged.toStdString();

    QApplication::clipboard()->clear();
    QTest::keyClick(selectable, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), dragged);

    // "widget" is the second word of the first line.
    const int x = QFontMetrics(selectable->font()).horizontalAdvance(QStringLiteral("A wid"));
    QTest::mouseDClick(selectable, Qt::LeftButton, {}, QPoint(x, line / 2));
    EXPECT_EQ(selectable->selectedText(), QStringLiteral("widget"));

    selectable->setText(QStringLiteral("Another text"));
    EXPECT_TRUE(selectable->selectedText().isEmpty());
}

} // namespace
} // namespace tessellon::app::testing
