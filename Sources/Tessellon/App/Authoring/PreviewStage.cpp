// SPDX-License-Identifier: MIT
#include "Tessellon/App/Authoring/PreviewStage.h"

#include "Tessellon/App/Authoring/EditorForm.h"
#include "Tessellon/App/Authoring/SegmentedPicker.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/Widgets/Model/ImageStore.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Island/IslandView.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <cmath>

namespace tessellon::app {

namespace {

constexpr double cornerRadius = 14;
constexpr int pickerBottom = 16;
constexpr int badgeMargin = 14;
// The hidden island view centres the island in this width; the stage draws around that centre.
constexpr QSize viewSize(4000, 2000);

// Over the island while its content has a card: a click asks for the card to open or close.
class CardToggle : public QAbstractButton {
public:
    explicit CardToggle(QWidget* parent)
        : QAbstractButton(parent)
    {
        // Set on the toggle's own widget, so Qt puts the cursor back when the pointer leaves.
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {}
};

// "87%" on a dark capsule at the stage's bottom right.
class ScaleBadge : public QWidget {
public:
    explicit ScaleBadge(QWidget* parent)
        : QWidget(parent)
    {
        setFont(systemFont(10, QFont::DemiBold));
        setToolTip(QStringLiteral("Shrunk to fit; on the notch it\u2019s full size."));
    }
    void setText(const QString& text)
    {
        m_text = text;
        setAccessibleName(QStringLiteral("Shrunk to ") + text);
        const QSize size(static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text))) + 14,
            fontMetrics().height() + 6);
        resize(size);
        update();
    }
    const QString& text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(capsule, QColor(0, 0, 0, 115));
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

} // namespace

QString PreviewStage::title(const std::string& state)
{
    QStringList pieces;
    QString piece;
    const QString name = QString::fromStdString(state);
    const auto close = [&] {
        if (!piece.isEmpty()) {
            // The first character (a whole surrogate pair when it is one) upper-cased.
            const qsizetype first = piece.at(0).isHighSurrogate() && piece.size() > 1 ? 2 : 1;
            pieces.push_back(piece.left(first).toUpper() + piece.mid(first));
        }
        piece.clear();
    };
    for (const QChar c : name) {
        if (c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char(' '))
            close();
        else
            piece += c;
    }
    close();
    return pieces.join(QLatin1Char(' '));
}

PreviewStage::PreviewStage(IslandModel& model, ImageStore& images, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_view(new IslandView(model, images, this))
    , m_picker(new SegmentedPicker({}, [](const std::string& state) { return title(state); }, this))
    , m_toggle(new CardToggle(this))
    , m_badge(new ScaleBadge(this))
{
    setAccessibleName(QStringLiteral("Preview"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(stageHeight);
    setMinimumWidth(0);

    // The view is never on screen; it keeps the island's items and motion, and the stage paints it.
    m_view->hide();
    m_view->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QSize before = m_view->size();
    m_view->resize(viewSize);
    QResizeEvent resized(viewSize, before);
    QCoreApplication::sendEvent(m_view, &resized);

    m_toggle->setAccessibleName(QStringLiteral("Show the card"));
    connect(m_toggle, &QAbstractButton::clicked, this, [this] { emit showsCardToggled(!m_showsCard); });
    connect(m_picker, &SegmentedPicker::chosen, this, &PreviewStage::stateChosen);

    m_frames.setTimerType(Qt::PreciseTimer);
    connect(&m_frames, &QTimer::timeout, this, &PreviewStage::tick);
    // After the view, which rebuilds first on the same signal.
    connect(&m_model, &IslandModel::changed, this, &PreviewStage::follow);
    connect(&images, &ImageStore::loaded, this, qOverload<>(&QWidget::update));
    follow();
}

PreviewStage::~PreviewStage() = default;

void PreviewStage::setStates(std::vector<std::string> states)
{
    m_states = std::move(states);
    m_picker->setOptions(m_states);
    arrange();
}

void PreviewStage::setState(std::optional<std::string> state)
{
    m_state = std::move(state);
    m_picker->setSelection(m_state);
}

void PreviewStage::setShowsCard(bool showsCard)
{
    m_showsCard = showsCard;
    m_toggle->setAccessibleName(showsCard ? QStringLiteral("Hide the card") : QStringLiteral("Show the card"));
}

void PreviewStage::setOverlay(QWidget* overlay)
{
    delete m_overlay;
    m_overlay = overlay;
    if (overlay) {
        overlay->setParent(this);
        overlay->show();
    }
    arrange();
}

void PreviewStage::setDesktopPicture(const QImage& picture)
{
    m_picture = picture;
    m_backdrop = QPixmap();
    update();
}

void PreviewStage::bind(EditorForm& form)
{
    connect(this, &PreviewStage::stateChosen, &form, [&form](const std::string& state) { form.setState(state); });
    connect(this, &PreviewStage::showsCardToggled, &form, &EditorForm::setShowsCard);
    connect(&form, &EditorForm::stateChanged, this, [this, &form] { setState(form.state()); });
    connect(&form, &EditorForm::showsCardChanged, this, [this, &form] { setShowsCard(form.showsCard()); });
    setState(form.state());
    setShowsCard(form.showsCard());
}

void PreviewStage::follow()
{
    measure();
    arrange();
    update();
    if (m_view->isAnimating() && isVisible() && !m_frames.isActive()) {
        m_frames.setInterval(m_view->frameInterval());
        m_frames.start();
    }
}

void PreviewStage::tick()
{
    measure();
    update();
    if (!m_view->isAnimating())
        m_frames.stop();
    else
        m_frames.setInterval(m_view->frameInterval());
}

void PreviewStage::measure()
{
    // The island's laid-out size, not its size in motion: a change of scale does not change it.
    const QSizeF island(m_model.size.width(), m_view->islandRect().top() + m_model.size.height());
    const QSizeF stage(size());
    if (island == m_fit.island && stage == m_fit.stage)
        return;
    m_fit.island = island;
    m_fit.stage = stage;
    arrange();
}

void PreviewStage::arrange()
{
    const double scale = m_fit.scale();
    m_toggle->setGeometry(islandArea().toAlignedRect());
    const IslandContent* content = m_model.content();
    m_toggle->setVisible(content && content->hasCard());

    if (m_overlay)
        m_overlay->setGeometry(rect());

    m_picker->setVisible(m_states.size() >= 2);
    m_picker->adjustSize();
    m_picker->move((width() - m_picker->width()) / 2, height() - pickerBottom - m_picker->height());

    auto* badge = static_cast<ScaleBadge*>(m_badge);
    badge->setVisible(StageFit::showsBadge(scale));
    badge->setText(StageFit::badgeText(scale));
    badge->move(width() - badgeMargin - badge->width(), height() - badgeMargin - badge->height());

    // The scene first, then the overlay, then the picker and the badge.
    m_toggle->raise();
    if (m_overlay)
        m_overlay->raise();
    m_picker->raise();
    m_badge->raise();
}

QRectF PreviewStage::islandArea() const
{
    const double scale = m_fit.scale();
    const double top = m_view->islandRect().top();
    const QSizeF size = m_model.size * scale;
    return {width() / 2.0 - size.width() / 2, top * scale, size.width(), size.height()};
}

void PreviewStage::resizeEvent(QResizeEvent*)
{
    measure();
    arrange();
}

void PreviewStage::showEvent(QShowEvent*)
{
    follow();
}

void PreviewStage::hideEvent(QHideEvent*)
{
    m_frames.stop();
}

void PreviewStage::paintWallpaper(QPainter& painter)
{
    const QRectF frame(rect());
    if (m_picture.isNull()) {
        QLinearGradient gradient(frame.topLeft(), frame.bottomLeft());
        gradient.setColorAt(0, QColor(0x8e, 0x92, 0x99));
        gradient.setColorAt(1, QColor(0x5c, 0x60, 0x67));
        painter.fillRect(frame, gradient);
        return;
    }
    // Filling the stage, enlarged about its top edge.
    QSizeF size = QSizeF(m_picture.size());
    size.scale(frame.size(), Qt::KeepAspectRatioByExpanding);
    size *= wallpaperZoom;
    painter.drawImage(QRectF(frame.center().x() - size.width() / 2, 0, size.width(), size.height()), m_picture);
}

const QPixmap& PreviewStage::backdrop()
{
    const double ratio = devicePixelRatioF();
    const double strip = m_model.menuBarHeight() * m_fit.scale();
    if (!m_backdrop.isNull() && m_backdrop.deviceIndependentSize() == QSizeF(size())
        && m_backdrop.devicePixelRatio() == ratio && m_backdropStrip == strip)
        return m_backdrop;
    if (size().isEmpty()) {
        m_backdrop = QPixmap();
        return m_backdrop;
    }
    m_backdrop = QPixmap(size() * ratio);
    m_backdrop.setDevicePixelRatio(ratio);
    m_backdrop.fill(Qt::transparent);
    m_backdropStrip = strip;
    QPainter painter(&m_backdrop);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.setClipPath(clip);
    paintWallpaper(painter);
    painter.fillRect(QRectF(0, 0, width(), strip), QColor(0, 0, 0, 64));
    return m_backdrop;
}

void PreviewStage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, backdrop());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double scale = m_fit.scale();
    // Only an island that comes near the rounded corners is cut by them: the clip is a mask made
    // at every paint.
    if (m_view->islandRect().width() * scale + 4 * cornerRadius > width()) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        painter.setClipPath(clip);
    }
    painter.save();
    painter.translate(width() / 2.0, 0);
    painter.scale(scale, scale);
    painter.translate(-m_view->width() / 2.0, 0);
    m_view->paintIsland(painter);
    painter.restore();
}

} // namespace tessellon::app

#include "moc_PreviewStage.cpp"
