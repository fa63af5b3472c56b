// SPDX-License-Identifier: MIT
#include "Tessellon/Stats/PageReadAhead.h"

#include "Platform/LongWork.h"
#include "Tessellon/Stats/DateText.h"
#include "Tessellon/Stats/PageBlocks.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QFutureWatcher>
#include <QImage>
#include <QPainter>
#include <QPromise>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTextDocument>
#include <QtConcurrent/QtConcurrentRun>

#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/numfmt.h>

#include <array>
#include <cmath>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace tessellon::stats {

namespace {

// The fonts of the statistics pages' pieces, by pixel size and weight, and those the settings pages
// add (small buttons, headings of rows).
constexpr std::pair<double, QFont::Weight> pageFonts[] = {{26, QFont::DemiBold}, {24, QFont::DemiBold}, {15, QFont::Normal},
    {14, QFont::Normal}, {13, QFont::Normal}, {13, QFont::Medium}, {13, QFont::DemiBold}, {12, QFont::Normal},
    {12, QFont::Medium}, {12, QFont::DemiBold}, {11, QFont::Normal}, {11, QFont::Medium}, {10, QFont::Normal},
    {9, QFont::Normal}};

// The pages' fonts, then the widgets' own (buttons, menus, scroll areas) and the fixed-width one
// of the shortcut lists.
std::vector<QFont> drawnFonts()
{
    std::vector<QFont> fonts;
    for (const auto& [pixels, weight] : pageFonts)
        fonts.push_back(pageFont(pixels, weight));
    fonts.push_back(QApplication::font());
    fonts.push_back(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return fonts;
}

// What any thread may read ahead for the main thread: the symbol set, and what the font database
// and ICU keep for every thread (families, styles and fallbacks; a locale's data).
void readAhead()
{
    app::SymbolSet::standard();
    QImage scratch(16, 16, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    for (const QFont& font : drawnFonts()) {
        painter.setFont(font);
        painter.drawText(0, 12, QStringLiteral("Ag0"));
    }
    painter.end();
    const icu::Locale locale = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator>(icu::DateTimePatternGenerator::createInstance(locale, status));
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat>(icu::NumberFormat::createInstance(locale, status));
    status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(locale, status);
}

// Glyphs are kept per position between two pixels, in quarters.
constexpr double glyphOffsets[] = {0.0, 0.25, 0.5, 0.75};

// Every character a page's own texts and figures use, in two halves.
const std::array<QString, 2>& pageCharacters()
{
    static const std::array<QString, 2> halves = [] {
        QString all(0x7f - 0x20, QLatin1Char(' '));
        for (int c = 0x20; c < 0x7f; ++c)
            all[c - 0x20] = QLatin1Char(char(c));
        all.append(QStringLiteral("\u2013\u2014\u00b7\u2026\u2019\u201c\u201d\u2022\u00d7\u2212"));
        return std::array<QString, 2>{all.left(all.size() / 2), all.mid(all.size() / 2)};
    }();
    return halves;
}

// Draws `characters` in `font`, `offset` right of a pixel, into a window-like (opaque) picture:
// the glyphs are then drawn once, not during a page's first paint.
void drawGlyphs(const QFont& font, const QString& characters, double offset)
{
    const QFontMetricsF metrics(font);
    QImage scratch(int(std::ceil(metrics.horizontalAdvance(characters))) + 4, int(std::ceil(metrics.height())) + 2, QImage::Format_RGB32);
    scratch.fill(Qt::white);
    QPainter painter(&scratch);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(offset, metrics.ascent()), characters);
}

// The date skeletons the pages write with.
constexpr const char* pageSkeletons[] = {"j", "jm", "jmm", "EEE", "EEEd", "MMM", "MMMd", "EEEMMMd", "EEEEMMMd"};

// Font engines, shaping, drawn glyphs and date formats are kept per thread: the main thread loads
// the pages' own a step a turn of its loop (a millisecond or two each): a font's engine, then its
// glyphs, half of them at one offset a step; then the date formats and the number formats, one a
// step, the first rich text (the summary's) and the first drawn symbol.
void warmMainThread(std::shared_ptr<QPromise<void>> promise, std::size_t next)
{
    // Made again each step: fonts kept in statics would outlive the application's font database.
    const std::vector<QFont> fonts = drawnFonts();
    constexpr std::size_t fontSteps = 1 + std::size(glyphOffsets) * 2;
    const std::size_t glyphSteps = fonts.size() * fontSteps;
    const std::size_t dateSteps = glyphSteps + std::size(pageSkeletons);
    if (next < glyphSteps) {
        const QFont& font = fonts[next / fontSteps];
        const std::size_t step = next % fontSteps;
        if (step == 0)
            QFontMetricsF(font).boundingRect(QStringLiteral("Activity today 0123456789 ago"));
        else
            drawGlyphs(font, pageCharacters()[(step - 1) % 2], glyphOffsets[(step - 1) / 2]);
    } else if (next < dateSteps) {
        DateText().format(0, pageSkeletons[next - glyphSteps]);
    } else if (next == dateSteps) {
        DateText().grouped(1234);
    } else if (next == dateSteps + 1) {
        DateText().number(1.5, 1);
    } else if (next == dateSteps + 2) {
        QTextDocument text;
        text.setDefaultFont(pageFont(15));
        text.setHtml(QStringLiteral("<span style=\"color:#ff000000\">Active</span>"));
        text.size();
    } else {
        QImage scratch(16, 16, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&scratch);
        paintSymbol(painter, QRectF(0, 0, 10, 10), QStringLiteral("chevron.right"), Qt::black);
        promise->finish();
        return;
    }
    QMetaObject::invokeMethod(qApp, [promise = std::move(promise), next] { warmMainThread(promise, next + 1); }, Qt::QueuedConnection);
}

QFuture<void>& readingAhead()
{
    static QFuture<void> worker;
    return worker;
}

} // namespace

QFuture<void> prepareForPages()
{
    static const QFuture<void> prepared = [] {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        QFuture<void> future = promise->future();
        readingAhead() = QtConcurrent::run(&platform::longWork(), readAhead);
        readingAhead().then(qApp, [promise] { warmMainThread(promise, 0); });
        return future;
    }();
    return prepared;
}

void finishPreparingForPages()
{
    readingAhead().waitForFinished();
}

void whenPagesPrepared(QObject& owner, std::function<void()> build)
{
    const QFuture<void> ready = prepareForPages();
    if (ready.isFinished()) {
        build();
        return;
    }
    auto* watcher = new QFutureWatcher<void>(&owner);
    QObject::connect(watcher, &QFutureWatcher<void>::finished, &owner, [watcher, build = std::move(build)] {
        watcher->deleteLater();
        build();
    });
    watcher->setFuture(ready);
}

PageSteps::PageSteps(QScrollArea& page, PageBuild build)
    : QObject(&page)
    , m_page(page)
    , m_build(build)
{
    // A timer, not a queued call: the loop handles everything queued in one go, while a timer lets
    // it turn (and read input) first.
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &PageSteps::next);
}

void PageSteps::run(std::vector<std::function<void()>> steps)
{
    m_steps.assign(std::make_move_iterator(steps.begin()), std::make_move_iterator(steps.end()));
    if (m_build == PageBuild::whole) {
        while (!m_steps.empty()) {
            auto step = std::move(m_steps.front());
            m_steps.pop_front();
            step();
        }
        becomeWhole();
        return;
    }
    m_steps.emplace_back([this] { layOutHidden(); });
    next();
}

void PageSteps::next()
{
    if (m_steps.empty())
        return;
    auto step = std::move(m_steps.front());
    m_steps.pop_front();
    step();
    if (m_whole)
        return;
    if (m_steps.empty())
        becomeWhole();
    else
        m_timer.start();
}

void PageSteps::whenWhole(std::function<void()> done)
{
    if (m_whole)
        done();
    else
        m_whenWhole.push_back(std::move(done));
}

void PageSteps::layOutHidden()
{
    QWidget* column = m_page.widget();
    QWidget* area = m_page.parentWidget();
    // Already on screen (shown before it was whole): its own events lay it out.
    if (!column || !area || m_page.isVisible())
        return;
    const QSize before = m_page.size();
    m_page.resize(area->size());
    // A hidden widget gets its resize only as it shows: the scroll area fits the column now.
    QResizeEvent resized(m_page.size(), before);
    QCoreApplication::sendEvent(&m_page, &resized);
    if (column->layout())
        column->layout()->activate();
    m_paintAhead = piecesInView(m_page);
    if (!m_paintAhead.empty())
        m_steps.emplace_back([this] { paintAheadHidden(); });
}

void PageSteps::paintAheadHidden()
{
    // Shown already: its own paint comes first.
    if (m_page.isVisible())
        return;
    paintAhead(m_paintAhead);
    if (!m_paintAhead.empty())
        m_steps.emplace_back([this] { paintAheadHidden(); });
}

std::vector<PieceInView> piecesInView(QScrollArea& page)
{
    std::vector<PieceInView> pieces;
    QWidget* column = page.widget();
    if (!column)
        return pieces;
    const QRect view = page.viewport()->rect().translated(-column->pos());
    for (QWidget* piece : column->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect shown = piece->geometry().intersected(view);
        if (!piece->isHidden() && !shown.isEmpty())
            pieces.push_back({piece, shown.translated(-piece->pos())});
    }
    return pieces;
}

namespace {

// The pieces are painted ahead into one buffer, kept, and written first in bands, as many a turn
// as its time allows.
struct Scratch {
    std::unique_ptr<uchar[]> bytes;
    std::size_t size = 0;
    std::size_t written = 0;
};

// The scratch when it has `bytes` written once; if not, writes the next band of them and gives
// none.
uchar* scratchFor(std::size_t bytes)
{
    static Scratch scratch;
    if (scratch.size < bytes) {
        scratch.bytes.reset(new uchar[bytes]);
        scratch.size = bytes;
        scratch.written = 0;
    }
    if (scratch.written >= bytes)
        return scratch.bytes.get();
    const std::size_t band = std::min(firstWriteBand, bytes - scratch.written);
    std::memset(scratch.bytes.get() + scratch.written, 0, band);
    scratch.written += band;
    return nullptr;
}

} // namespace

void paintAhead(std::vector<PieceInView>& pieces)
{
    timespec start{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    const auto spentMs = [&start] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec - start.tv_sec) * 1e3 + double(now.tv_nsec - start.tv_nsec) / 1e6;
    };
    bool first = true;
    while (!pieces.empty() && (first || spentMs() < 1.0)) {
        const PieceInView next = pieces.front();
        // A piece may have moved or shrunk since it was listed.
        const QRect shown = next.shown.intersected(next.piece ? next.piece->rect() : QRect());
        if (shown.isEmpty()) {
            pieces.erase(pieces.begin());
            continue;
        }
        const qreal ratio = next.piece->devicePixelRatioF();
        const QSize pixels = shown.size() * ratio;
        const auto bytesPerLine = std::size_t(pixels.width()) * 4;
        uchar* bytes = scratchFor(bytesPerLine * std::size_t(pixels.height()));
        while (!bytes && spentMs() < 1.0)
            bytes = scratchFor(bytesPerLine * std::size_t(pixels.height()));
        if (!bytes)
            return;
        pieces.erase(pieces.begin());
        first = false;
        // Each widget is painted on its own, its children after it: a card holding a chart and a
        // long list would otherwise take one turn as long as the paint it prepares.
        auto at = pieces.begin();
        for (QWidget* child : next.piece->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isHidden() || child->isWindow())
                continue;
            const QRect part = child->geometry().intersected(shown).translated(-child->pos());
            if (!part.isEmpty())
                at = std::next(pieces.insert(at, PieceInView{child, part}));
        }
        QImage scratch(bytes, pixels.width(), pixels.height(), qsizetype(bytesPerLine), QImage::Format_RGB32);
        scratch.setDevicePixelRatio(ratio);
        next.piece->render(&scratch, QPoint(), QRegion(shown), QWidget::DrawWindowBackground);
    }
}

bool RepaintAhead::step(QScrollArea& page)
{
    if (!std::exchange(m_listed, true))
        m_pieces = piecesInView(page);
    if (m_pieces.empty())
        return false;
    paintAhead(m_pieces);
    return true;
}

void PageSteps::becomeWhole()
{
    m_whole = true;
    m_timer.stop();
    for (auto& done : std::exchange(m_whenWhole, {}))
        done();
}

} // namespace tessellon::stats
