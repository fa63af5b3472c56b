// SPDX-License-Identifier: MIT
// Paints pictures of text into a folder (PNG files) and reads them with the text recognizer in a
// process where Tesseract builds all of its tables as it comes: this program links the library,
// so it is loaded and bound before the recognizer could load its module that spares the legacy
// engine's tables. Prints what readAll() (Readings.h) gives for each picture, in the order of
// their names, then "skipped N": how many Inits the module spared (0 here), and "alone N": how
// many of Tesseract's parallel regions ran without the OpenMP runtime's team (0: the runtime came
// with the library, before the module, so every region is the runtime's).
//
// With --paint it only paints them, and an editor's window of 24 lines with 0, 13 and all 24 of
// its last lines changed into the folder's "bands" folder (0.png, 13.png, 24.png).
//
// Usage: TesseractAsItComes [--paint] FOLDER
#include "Readings.h"

#include <tesseract/capi.h>

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <functional>

#include <dlfcn.h>

namespace {

QImage painted(QSize size, const QString& family, int pixelSize, QColor ink, QColor paper,
    const std::function<void(QPainter&)>& draw)
{
    QImage image(size, QImage::Format_RGBX8888);
    image.fill(paper);
    QPainter painter(&image);
    QFont font(family);
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(ink);
    draw(painter);
    return image;
}

// Windows as the source captures them: prose, a terminal typed into, a log in light on dark, the
// letters Tesseract's ambiguity tables are about, and a page of mixed sizes.
void paintCorpus(const QDir& folder)
{
    painted(QSize(800, 600), QStringLiteral("DejaVu Sans"), 14, Qt::black, Qt::white, [](QPainter& p) {
        for (int line = 0; line < 24; ++line)
            p.drawText(12, 22 + line * 24, QStringLiteral("%1 Invoice %2 shipped to Berlin on Monday, %3 items, total %4.00 EUR")
                .arg(line + 1).arg(2041 + line).arg(3 + line).arg(120 + line * 7));
    }).save(folder.filePath(QStringLiteral("1-prose.png")));
    painted(QSize(484, 316), QStringLiteral("DejaVu Sans Mono"), 10, Qt::black, Qt::white, [](QPainter& p) {
        const QString typed = QStringLiteral("$ ") + QStringLiteral("the fox ").repeated(170);
        for (int row = 0; row < 17; ++row)
            p.drawText(2, 11 + row * 13, typed.mid(80 * row, 80));
    }).save(folder.filePath(QStringLiteral("2-terminal.png")));
    painted(QSize(484, 316), QStringLiteral("DejaVu Sans Mono"), 10, QColor(220, 220, 220), QColor(30, 30, 36), [](QPainter& p) {
        static const char* const what[] = {"invoice shipped to Berlin", "payment received from Lyon", "order packed for Oslo"};
        for (int row = 0; row < 24; ++row)
            p.drawText(2, 11 + row * 13, QStringLiteral("%1 [%2] %3 at 0%4:15 (#%5)").arg(row + 1).arg(row % 2 ? QStringLiteral("warn") : QStringLiteral("info"))
                .arg(QLatin1String(what[row % 3])).arg(row % 10).arg(4000 + row * 37));
    }).save(folder.filePath(QStringLiteral("3-log.png")));
    painted(QSize(640, 360), QStringLiteral("DejaVu Sans"), 13, Qt::black, Qt::white, [](QPainter& p) {
        const QStringList lines = {
            QStringLiteral("modern burn clear cloud barn corn morning warm"),
            QStringLiteral("vvw vw wv 0O0 Il1| rn m cl d li h fi fl ffi ffl"),
            QStringLiteral("https://example.org/a_b?c=1&d=2#top user@example.com"),
            QStringLiteral("1,234.56 EUR $ 78% #12 @home! why? a; b: c \"quoted\" 'single'"),
            QStringLiteral("caf\u00e9 na\u00efve \u00fcber r\u00e9sum\u00e9 \u2014 \u201cdashes\u201d \u2026 (x) [y] {z}"),
            QStringLiteral("if (count != 0 && left <= right) { return a[i] + b->c; }"),
            QStringLiteral("rnrn mm clcl dd ill iii lll 111 |||"),
            QStringLiteral("The quick brown fox jumps over the lazy dog."),
        };
        for (int line = 0; line < lines.size(); ++line)
            p.drawText(10, 30 + line * 40, lines[line]);
    }).save(folder.filePath(QStringLiteral("4-confusables.png")));
    painted(QSize(700, 420), QStringLiteral("DejaVu Serif"), 11, QColor(40, 40, 40), QColor(250, 248, 240), [](QPainter& p) {
        QFont heading = p.font();
        heading.setPixelSize(26);
        heading.setBold(true);
        p.setFont(heading);
        p.drawText(20, 44, QStringLiteral("Quarterly report"));
        QFont body = p.font();
        body.setPixelSize(11);
        body.setBold(false);
        p.setFont(body);
        for (int line = 0; line < 14; ++line)
            p.drawText(20, 80 + line * 18, QStringLiteral("Line %1: revenue grew by %2.%3 percent in the northern region, costs fell.")
                .arg(line + 1).arg(line % 7).arg(line % 10));
        for (int line = 0; line < 14; ++line)
            p.drawText(520, 80 + line * 18, QStringLiteral("Note %1").arg(QChar(u'A' + line)));
    }).save(folder.filePath(QStringLiteral("5-page.png")));
}

// An editor's window of 24 lines whose last `changed` lines differ from those of the others.
void paintEditor(const QDir& folder, int changed)
{
    painted(QSize(800, 600), QStringLiteral("DejaVu Sans"), 14, Qt::black, Qt::white, [changed](QPainter& p) {
        for (int line = 0; line < 24; ++line) {
            const bool other = line >= 24 - changed;
            p.drawText(12, 22 + line * 24, QStringLiteral("%1 %2 %3 %4 on Monday, %5 items, total %6.00 EUR")
                .arg(line + 1).arg(other ? QStringLiteral("Order") : QStringLiteral("Invoice")).arg(2041 + line + (other ? 500 : 0))
                .arg(other ? QStringLiteral("packed for Oslo") : QStringLiteral("shipped to Berlin")).arg(3 + line).arg(120 + line * 7));
        }
    }).save(folder.filePath(QStringLiteral("%1.png").arg(changed)));
}

} // namespace

int main(int argc, char** argv)
{
    const bool paintOnly = argc == 3 && std::strcmp(argv[1], "--paint") == 0;
    if (argc != 2 && !paintOnly) {
        std::fprintf(stderr, "usage: %s [--paint] FOLDER\n", argv[0]);
        return 2;
    }
    // A use of the library, so the linker keeps it as one this program needs.
    if (!TessVersion())
        return 1;
    int count = 3;
    char platform[] = "-platform", offscreen[] = "offscreen";
    char* arguments[] = {argv[0], platform, offscreen, nullptr};
    QGuiApplication application(count, arguments);
    const QDir folder(QString::fromLocal8Bit(argv[argc - 1]));
    paintCorpus(folder);
    if (paintOnly) {
        folder.mkdir(QStringLiteral("bands"));
        for (const int changed : {0, 13, 24})
            paintEditor(QDir(folder.filePath(QStringLiteral("bands"))), changed);
        return 0;
    }
    for (const QString& name : folder.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
        std::printf("== %s\n", qPrintable(name));
        std::fputs(tessellon::testing::readAll(QImage(folder.filePath(name))).c_str(), stdout);
    }
    using Count = int (*)();
    const auto skipped = reinterpret_cast<Count>(::dlsym(RTLD_DEFAULT, "tessellonUniversalAmbiguitiesSkipped"));
    std::printf("skipped %d\n", skipped ? skipped() : 0);
    std::printf("alone %ld\n", tessellon::screen::tesseractRegionsRunAlone());
    return 0;
}
