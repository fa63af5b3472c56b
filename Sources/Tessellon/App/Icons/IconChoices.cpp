// SPDX-License-Identifier: MIT
#include "Tessellon/App/Icons/IconChoices.h"

#include "Tessellon/App/Icons/AuroraIcon.h"
#include "Tessellon/App/Icons/IconDraft.h"
#include "Tessellon/App/Icons/SymbolSearchField.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace tessellon::app {

namespace {

constexpr int previewSide = 56;
constexpr int swatchSide = 16;
constexpr int ringOutset = 3;
constexpr int swatchPitch = swatchSide + 5;
constexpr int gridHeight = 216;
constexpr int symbolPixels = 15;
constexpr int scrollBarWidth = 8;
const char* const nameProperty = "colorName";

Appearance appearanceOf(const QWidget* widget)
{
    return widget->palette().color(QPalette::Window).lightnessF() < 0.5 ? Appearance::dark : Appearance::light;
}

// The tile as the chosen symbol and gradient make it, at 7/12 of its size.
class TilePreview final : public QWidget {
public:
    TilePreview(IconDraft& draft, QWidget* parent)
        : QWidget(parent)
        , m_draft(draft)
    {
        setFixedSize(previewSide, previewSide);
        setAccessibleName(QStringLiteral("Icon preview"));
        connect(&draft, &IconDraft::symbolChanged, this, &TilePreview::refresh);
        connect(&draft, &IconDraft::colorNameChanged, this, &TilePreview::refresh);
        refresh();
    }

    void refresh()
    {
        m_picture = QImage();
        setAccessibleDescription(m_draft.symbol() + QStringLiteral(" on ") + m_draft.colorName());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Drawn once per choice, not once per paint: the shadow's blur is the costly part.
        const qreal ratio = devicePixelRatioF();
        if (m_picture.isNull() || m_picture.devicePixelRatio() != ratio) {
            const IconGradient& gradient = m_draft.color(appearanceOf(this));
            const AuroraIcon tile{m_draft.symbol().toStdString(), toQColor(gradient.from), toQColor(gradient.to)};
            m_picture = tile.image(previewSide / AuroraIcon::side * ratio);
            m_picture.setDevicePixelRatio(ratio);
        }
        QPainter painter(this);
        painter.drawImage(QPointF(0, 0), m_picture);
    }
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange)
            refresh();
        QWidget::changeEvent(event);
    }

private:
    IconDraft& m_draft;
    QImage m_picture;
};

// A round swatch of one gradient; the chosen one is ringed.
class Swatch final : public QAbstractButton {
public:
    Swatch(const IconGradient& gradient, QWidget* parent)
        : QAbstractButton(parent)
        , m_name(QString::fromStdString(gradient.name))
    {
        setCheckable(true);
        setFixedSize(swatchSide + 2 * ringOutset, swatchSide + 2 * ringOutset);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::ArrowCursor);
        QString title = m_name;
        title[0] = title[0].toUpper();
        setToolTip(title);
        setAccessibleName(title);
        setProperty(nameProperty, m_name);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const IconGradient* gradient = findIconGradient(m_name.toStdString(), appearanceOf(this));
        if (!gradient)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(ringOutset, ringOutset, swatchSide, swatchSide);
        QLinearGradient fill(circle.topLeft(), circle.bottomRight());
        fill.setColorAt(0, toQColor(gradient->from));
        fill.setColorAt(1, toQColor(gradient->to));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(circle);
        if (isChecked() || hasFocus()) {
            painter.setPen(QPen(primaryColor(this, isChecked() ? 0.9 : 0.35), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
    }

private:
    QString m_name;
};

class SymbolModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void setNames(const QStringList& names)
    {
        beginResetModel();
        m_names = names;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(m_names.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_names.size())
            return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
        case Qt::AccessibleTextRole:
            return m_names[index.row()];
        default:
            return {};
        }
    }

private:
    QStringList m_names;
};

// One cell: the symbol on a rounded square, stronger for the chosen symbol.
class SymbolDelegate final : public QStyledItemDelegate {
public:
    SymbolDelegate(const IconDraft& draft, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_draft(draft)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {IconChoices::cell + IconChoices::gap, IconChoices::cell + IconChoices::gap};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString name = index.data(Qt::DisplayRole).toString();
        const QWidget* view = option.widget;
        const QRectF box(option.rect.x() + IconChoices::gap / 2.0, option.rect.y() + IconChoices::gap / 2.0, IconChoices::cell,
            IconChoices::cell);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(primaryColor(view, name == m_draft.symbol() ? 0.18 : 0.05));
        painter->drawRoundedRect(box, 7, 7);
        if ((option.state & QStyle::State_HasFocus) && view && view->hasFocus()) {
            painter->setPen(QPen(primaryColor(view, 0.45), 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6.5, 6.5);
        }
        const QRectF glyph(box.center() - QPointF(symbolPixels / 2.0, symbolPixels / 2.0), QSizeF(symbolPixels, symbolPixels));
        SymbolSet::standard().paint(*painter, glyph, name.toStdString(), primaryColor(view));
        painter->restore();
    }

private:
    const IconDraft& m_draft;
};

// The grid of symbols; Space picks the cell with the keyboard focus, as a click does.
class SymbolGrid final : public QListView {
public:
    using QListView::QListView;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Space && currentIndex().isValid()) {
            emit clicked(currentIndex());
            return;
        }
        QListView::keyPressEvent(event);
    }
};

} // namespace

IconChoices::IconChoices(IconDraft& draft, QWidget* parent)
    : QFrame(parent, Qt::Popup)
    , m_draft(draft)
    , m_preview(new TilePreview(draft, this))
    , m_search(new SymbolSearchField(this))
    , m_swatches(new QWidget(this))
    , m_grid(new SymbolGrid(this))
    , m_empty(new QLabel(QStringLiteral("No symbols match"), this))
    , m_chooseImage(new TessButton(QStringLiteral("Choose Image…"), this))
    , m_remove(new TessButton(QStringLiteral("Remove"), this))
    , m_use(new TessButton(QStringLiteral("Use Icon"), this))
{
    setAccessibleName(QStringLiteral("Choose an icon"));
    setAutoFillBackground(true);
    setFrameShape(QFrame::NoFrame);

    // The swatches, placed by hand: each ring reaches 1 point short of its neighbours.
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    const auto& gradients = AuroraIcon::colors();
    int x = 0;
    for (const auto& gradient : gradients) {
        auto* swatch = new Swatch(gradient, m_swatches);
        swatch->move(x, 0);
        x += swatchPitch;
        group->addButton(swatch);
        connect(swatch, &QAbstractButton::clicked, this,
            [this, name = QString::fromStdString(gradient.name)] { m_draft.setColorName(name); });
    }
    m_swatches->setFixedSize(x - swatchPitch + swatchSide + 2 * ringOutset, swatchSide + 2 * ringOutset);
    m_swatches->setAccessibleName(QStringLiteral("Colours"));

    auto* model = new SymbolModel(m_grid);
    m_grid->setModel(model);
    m_grid->setItemDelegate(new SymbolDelegate(m_draft, m_grid));
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setFlow(QListView::LeftToRight);
    m_grid->setWrapping(true);
    m_grid->setMovement(QListView::Static);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setUniformItemSizes(true);
    m_grid->setGridSize(QSize(cell + gap, cell + gap));
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setDragEnabled(false);
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleScrollBar();
    m_grid->viewport()->setAutoFillBackground(false);
    m_grid->setAutoFillBackground(false);
    m_grid->setAccessibleName(QStringLiteral("Symbols"));
    // Room for the twelve columns and the scroll bar beside them, so a bar that comes and goes
    // never changes the number of columns. WORKAROUND (Qt 6.4): a list that may show its bar
    // lays out in its width less the style's full bar width, whatever the bar's own style, and
    // wraps a row that would end exactly on its last pixel.
    const int reserved = m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_grid->verticalScrollBar());
    m_grid->setFixedSize(columns * (cell + gap) + std::max(reserved, scrollBarWidth) + 2 * m_grid->frameWidth() + 1, gridHeight);
    const auto pick = [this](const QModelIndex& index) {
        if (index.isValid())
            m_draft.setSymbol(index.data(Qt::DisplayRole).toString());
    };
    connect(m_grid, &QListView::clicked, this, pick);
    connect(m_grid, &QListView::activated, this, pick);

    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    dimEmptyNote();

    m_use->setProminent(true);
    m_use->setAccessibleDescription(QStringLiteral("Return"));

    auto* side = new QVBoxLayout;
    side->setSpacing(8);
    side->addWidget(m_search);
    side->addWidget(m_swatches);
    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(m_preview, 0, Qt::AlignVCenter);
    top->addLayout(side, 1);

    auto* results = new QGridLayout;
    results->addWidget(m_grid, 0, 0);
    results->addWidget(m_empty, 0, 0, Qt::AlignCenter);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_chooseImage);
    bottom->addWidget(m_remove);
    bottom->addStretch(1);
    bottom->addWidget(m_use);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    layout->addLayout(top);
    layout->addLayout(results);
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_chooseImage, &QAbstractButton::clicked, this, &IconChoices::chooseImage);
    connect(m_remove, &QAbstractButton::clicked, this, &IconChoices::remove);
    connect(m_use, &QAbstractButton::clicked, this, &IconChoices::use);

    connect(m_search, &SymbolSearchField::textEdited, &m_draft, &IconDraft::setQuery);
    connect(&m_draft, &IconDraft::queryChanged, this, [this] { m_search->setText(m_draft.query()); });
    connect(&m_draft, &IconDraft::resultsChanged, this, &IconChoices::showResults);
    connect(&m_draft, &IconDraft::symbolChanged, m_grid->viewport(), qOverload<>(&QWidget::update));
    connect(&m_draft, &IconDraft::colorNameChanged, this, &IconChoices::showColor);
    m_search->setText(m_draft.query());
    showResults();
    showColor();
}

void IconChoices::showResults()
{
    static_cast<SymbolModel*>(m_grid->model())->setNames(m_draft.results());
    m_grid->scrollToTop();
    m_empty->setVisible(m_draft.results().isEmpty());
}

void IconChoices::showColor()
{
    for (auto* button : m_swatches->findChildren<QAbstractButton*>())
        button->setChecked(button->property(nameProperty).toString() == m_draft.colorName());
}

QAbstractButton* IconChoices::swatch(const QString& colorName) const
{
    for (auto* button : m_swatches->findChildren<QAbstractButton*>())
        if (button->property(nameProperty).toString() == colorName)
            return button;
    return nullptr;
}

QAbstractButton* IconChoices::chooseImageButton() const
{
    return m_chooseImage;
}

QAbstractButton* IconChoices::removeButton() const
{
    return m_remove;
}

QAbstractButton* IconChoices::useButton() const
{
    return m_use;
}

void IconChoices::setRemovable(bool removable)
{
    m_remove->setEnabled(removable);
}

Appearance IconChoices::appearance() const
{
    return appearanceOf(this);
}

void IconChoices::popUp(const QWidget& anchor)
{
    adjustSize();
    QPoint at = anchor.mapToGlobal(QPoint(anchor.width() / 2 - width() / 2, anchor.height() + 6));
    if (const QScreen* screen = anchor.screen()) {
        const QRect room = screen->availableGeometry();
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width() + 1)));
        if (at.y() + height() > room.bottom() + 1)
            at.setY(std::max(room.top(), anchor.mapToGlobal(QPoint(0, 0)).y() - height() - 6));
    }
    move(at);
    show();
}

void IconChoices::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit use();
        return;
    case Qt::Key_Escape:
        close();
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}

void IconChoices::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    emit closed();
}

void IconChoices::dimEmptyNote()
{
    QPalette dim = palette();
    dim.setColor(QPalette::WindowText, secondaryColor(this));
    m_empty->setPalette(dim);
}

// A thin bar without arrows, in the text colour, as the rest of the chooser is drawn.
void IconChoices::styleScrollBar()
{
    const QColor handle = primaryColor(this, 0.3);
    m_grid->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: %1px; background: transparent; margin: 0; border: none; }"
        "QScrollBar::handle:vertical { background: rgba(%2, %3, %4, %5); border-radius: 3px; min-height: 24px; margin: 0 1px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; background: none; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(scrollBarWidth)
            .arg(handle.red())
            .arg(handle.green())
            .arg(handle.blue())
            .arg(handle.alpha()));
}

void IconChoices::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        dimEmptyNote();
        styleScrollBar();
    }
    QFrame::changeEvent(event);
}

void IconChoices::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(primaryColor(this, 0.18));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace tessellon::app

#include "moc_IconChoices.cpp"
