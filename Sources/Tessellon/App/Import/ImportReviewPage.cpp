// SPDX-License-Identifier: MIT
#include "Tessellon/App/Import/ImportReviewPage.h"

#include "IslandSpec/ReviewConcerns.h"
#include "IslandSpec/WidgetFolders.h"
#include "Tessellon/App/Import/ConcernTile.h"
#include "Tessellon/App/Import/FileList.h"
#include "Tessellon/App/Import/FileRow.h"
#include "Tessellon/App/Import/ImportPieces.h"
#include "Tessellon/App/Import/PendingImport.h"
#include "Tessellon/App/Import/SummaryCard.h"
#include "Tessellon/App/MainWindow/AppModel.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/Settings/AdaptiveGrid.h"
#include "Tessellon/App/Settings/WidgetsPage.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Runtime/SharedWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QShortcut>
#include <QVBoxLayout>

#include <filesystem>

namespace tessellon::app {

namespace {

constexpr int maxWidth = 1400;
constexpr int tileColumn = 210;
constexpr int tileSpacing = 12;

const QString trustWarning = QStringLiteral(
    "A widget can run any code on your computer, with your permissions: read your files, reach the internet, control "
    "other apps. Install it only if you're sure where it came from. It's installed turned off, so nothing runs until "
    "you turn it on.");

WrappedText* selectable(WrappedText* label)
{
    label->setSelectable(true);
    return label;
}

// The back link: a chevron and "Widgets" in the secondary colour, clickable 4 pixels around.
class BackLink : public QAbstractButton {
public:
    explicit BackLink(QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(QStringLiteral("Widgets"));
        setAccessibleName(QStringLiteral("Back to Widgets"));
        setFont(systemFont(13, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {4 + 10 + 4 + metrics.horizontalAdvance(text()) + 4, metrics.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = secondaryColor(this);
        const double middle = height() / 2.0;
        paintSymbol(painter, QRectF(4, middle - 5, 10, 10), QStringLiteral("chevron.left"), color);
        painter.setPen(color);
        painter.setFont(font());
        painter.drawText(QRect(18, 0, width() - 18, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// Red at 10 % with a 1-pixel red outline at 30 %.
class WarningCard : public QWidget {
public:
    explicit WarningCard(QWidget* parent)
        : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(12);
        row->addWidget(new SymbolMark(QStringLiteral("exclamationmark.shield.fill"), tintColor(Tint::red), 26, 22, this), 0,
            Qt::AlignTop);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(4);
        lines->addWidget(selectable(new WrappedText(QStringLiteral("Only install widgets from people you trust"),
            systemFont(13, QFont::DemiBold), primaryColor(this), this)));
        lines->addWidget(selectable(new WrappedText(trustWarning, systemFont(13), secondaryColor(this), this)));
        row->addLayout(lines, 1);
        setAccessibleName(QStringLiteral("Only install widgets from people you trust"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor red = tintColor(Tint::red);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        red.setAlphaF(0.10f);
        painter.fillPath(card, red);
        red.setAlphaF(0.30f);
        painter.setPen(QPen(red, 1));
        painter.drawPath(card);
    }
};

// A row of a detail card: a symbol and a text.
QWidget* symbolRow(const QString& symbol, const QString& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new SymbolMark(symbol, QColor(), 16, 13, row), 0, Qt::AlignTop);
    layout->addWidget(selectable(new WrappedText(text, systemFont(13), primaryColor(row), row)), 1);
    row->setAccessibleName(text);
    return row;
}

QWidget* monospacedRow(const QString& text, double pixels, QWidget* parent)
{
    auto* label = selectable(new WrappedText(text, monospacedFont(pixels), primaryColor(parent), parent));
    label->setAccessibleName(text);
    return label;
}

} // namespace

ImportReviewPage::ImportReviewPage(AppModel& app, ImportFlow& imports, widgets::WidgetController& widgets,
    const AgentSettings& agents, platform::Applications* opener, QWidget* parent)
    : QScrollArea(parent)
    , m_app(app)
    , m_imports(imports)
    , m_widgets(widgets)
    , m_agents(agents)
    , m_pending(imports.pending())
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAccessibleName(QStringLiteral("Import Review"));
    auto* area = new QWidget;
    setWidget(area);
    // The content is never smaller than the view and fills its own background: filling the view's
    // too painted every pixel twice.
    viewport()->setAutoFillBackground(false);
    if (!m_pending)
        return;
    const spec::WidgetReview& review = m_pending->review;

    auto* outer = new QHBoxLayout(area);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(area);
    column->setMaximumWidth(maxWidth);
    outer->addWidget(column, 1);
    outer->addStretch(0);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(32, 34, 32, 32);
    layout->setSpacing(22);

    m_back = new BackLink(column);
    layout->addWidget(m_back, 0, Qt::AlignLeft);

    auto* titleRow = new QHBoxLayout;
    auto* titleLines = new QVBoxLayout;
    titleLines->setSpacing(6);
    m_title = selectable(new WrappedText(QStringLiteral("Install \u201C") + visibleLine(review.name)
            + QStringLiteral("\u201D?"),
        systemFont(26, QFont::DemiBold), primaryColor(this), column));
    titleLines->addWidget(m_title);
    if (review.description) {
        m_description
            = selectable(new WrappedText(fromUTF8(*review.description), systemFont(15), secondaryColor(this), column));
        titleLines->addWidget(m_description);
    }
    titleRow->addLayout(titleLines, 1);
    auto* cancelButton = new TessButton(QStringLiteral("Cancel"), column);
    cancelButton->setControlSize(TessButton::ControlSize::large);
    cancelButton->setAccessibleName(QStringLiteral("Cancel"));
    auto* installButton = new TessButton(QStringLiteral("Install"), column);
    installButton->setControlSize(TessButton::ControlSize::large);
    installButton->setProminent(true);
    installButton->setAccessibleName(QStringLiteral("Install"));
    m_cancel = cancelButton;
    m_install = installButton;
    titleRow->addWidget(m_cancel, 0, Qt::AlignTop);
    titleRow->addWidget(m_install, 0, Qt::AlignTop);
    layout->addLayout(titleRow);

    m_problemRow = new QWidget(column);
    auto* problemLayout = new QHBoxLayout(m_problemRow);
    problemLayout->setContentsMargins(0, 0, 0, 0);
    problemLayout->setSpacing(6);
    problemLayout->addWidget(
        new SymbolMark(QStringLiteral("exclamationmark.triangle"), tintColor(Tint::orange), 16, 13, m_problemRow), 0, Qt::AlignTop);
    m_problem = selectable(new WrappedText(QString(), systemFont(13), tintColor(Tint::orange), m_problemRow));
    problemLayout->addWidget(m_problem, 1);
    m_problemRow->hide();
    layout->addWidget(m_problemRow);

    layout->addWidget(new WarningCard(column));

    m_glance = new QWidget(column);
    m_glance->setAccessibleName(QStringLiteral("At a glance"));
    auto* grid = new AdaptiveGrid(tileColumn, tileSpacing, m_glance);
    for (const auto& concern : m_pending->concerns)
        grid->addWidget(new ConcernTile(concern, m_glance));
    layout->addWidget(m_glance);

    m_summary = new SummaryCard(*m_pending, agents, opener, column);
    layout->addWidget(m_summary);

    m_details = column;
    if (!review.runsOnItsOwn.empty()) {
        auto* card = new ReviewCard(QStringLiteral("Runs on its own"), column);
        for (const auto& sentence : review.runsOnItsOwn)
            card->addRow(symbolRow(QStringLiteral("bolt.fill"), visibleLine(sentence), card));
        layout->addWidget(card);
    }
    // Opening by a shortcut is the user's doing: under "Runs on its own" it would contradict the
    // glance's "Runs only when opened". What it takes is a key of the desktop's.
    if (review.shortcut) {
        auto* card = new ReviewCard(QStringLiteral("Takes a shortcut"), column);
        card->addRow(symbolRow(QStringLiteral("keyboard"), QStringLiteral("Opens with ") + fromUTF8(*review.shortcut), card));
        layout->addWidget(card);
    }
    if (!review.agentPrompts.empty()) {
        auto* card = new ReviewCard(QStringLiteral("Asks your agent"), column);
        for (const auto& prompt : review.agentPrompts)
            card->addRow(monospacedRow(fromUTF8(prompt), 12, card));
        layout->addWidget(card);
    }
    if (!review.links.empty()) {
        auto* card = new ReviewCard(QStringLiteral("Opens links"), column);
        for (const auto& link : review.links)
            card->addRow(monospacedRow(visibleLine(link), 12, card));
        layout->addWidget(card);
    }
    auto* files = new ReviewCard(QStringLiteral("Files"), column);
    auto* widgetFile = new QWidget(files);
    auto* widgetFileRow = new QHBoxLayout(widgetFile);
    widgetFileRow->setContentsMargins(0, 0, 0, 0);
    widgetFileRow->setSpacing(6);
    widgetFileRow->addWidget(new SymbolMark(QStringLiteral("doc.text"), QColor(), 12, 12, widgetFile), 0, Qt::AlignVCenter);
    widgetFileRow->addWidget(
        selectable(new WrappedText(QStringLiteral("widget.json"), monospacedFont(13), primaryColor(this), widgetFile)));
    widgetFileRow->addStretch(1);
    widgetFile->setAccessibleName(QStringLiteral("widget.json"));
    files->addRow(widgetFile);
    m_files = new FileList(*m_pending, files);
    files->addRow(m_files);
    layout->addWidget(files);
    layout->addStretch(1);

    connect(m_back, &QAbstractButton::clicked, this, &ImportReviewPage::cancel);
    connect(m_cancel, &QAbstractButton::clicked, this, &ImportReviewPage::cancel);
    connect(m_install, &QAbstractButton::clicked, this, [this] { finish(true); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &ImportReviewPage::cancel);
}

// The page fills the area it is given and its content is larger than a scroll area ever asks for:
// its hint is that cap, without laying out the whole content to find it.
QSize ImportReviewPage::sizeHint() const
{
    const int line = fontMetrics().height();
    return QSize(36 * line, 24 * line) + QSize(2 * frameWidth(), 2 * frameWidth());
}

bool ImportReviewPage::event(QEvent* event)
{
    // A list of files taller than the view needs the scroll bar: shown before the page is laid out,
    // the page is laid out once at its width instead of again when the bar turns up a turn later.
    if (event->type() == QEvent::Resize && m_files) {
        const int shown = static_cast<QResizeEvent*>(event)->size().height() - 2 * frameWidth();
        const auto policy = m_files->sizeHint().height() > shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded;
        if (policy != verticalScrollBarPolicy())
            setVerticalScrollBarPolicy(policy);
    }
    return QScrollArea::event(event);
}

void ImportReviewPage::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    if (m_pending)
        m_pending->summarize(m_agents);
}

void ImportReviewPage::cancel()
{
    finish(false);
}

void ImportReviewPage::finish(bool install)
{
    if (!m_pending)
        return;
    if (install) {
        std::string id;
        try {
            id = widgets::SharedWidgets::install(m_pending->folder, m_widgets.folders(), m_app.defaults(), m_widgets.runtime());
        } catch (const spec::WidgetFolderError& error) {
            m_problem->setText(QStringLiteral("Couldn't install it: ") + fromUTF8(error.description()));
        } catch (const std::filesystem::filesystem_error& error) {
            m_problem->setText(QStringLiteral("Couldn't install it: ") + fromUTF8(error.code().message()));
        } catch (const std::exception& error) {
            m_problem->setText(QStringLiteral("Couldn't install it: ") + fromUTF8(error.what()));
        }
        if (id.empty()) {
            m_problemRow->setAccessibleName(m_problem->text());
            m_problemRow->show();
            return;
        }
        m_imports.discard();
        m_app.setEditingWidget(fromUTF8(id));
        m_app.setPage(AppModel::Page::widget);
        return;
    }
    m_imports.discard();
    m_app.setPage(AppModel::Page::widgets);
}

QString ImportReviewPage::title() const
{
    return m_title ? m_title->text() : QString();
}

QString ImportReviewPage::description() const
{
    return m_description ? m_description->text() : QString();
}

QString ImportReviewPage::problem() const
{
    return m_problemRow && !m_problemRow->isHidden() ? m_problem->text() : QString();
}

QList<ConcernTile*> ImportReviewPage::tiles() const
{
    QList<ConcernTile*> found;
    if (!m_glance)
        return found;
    for (int i = 0; i < m_glance->layout()->count(); ++i)
        if (auto* tile = qobject_cast<ConcernTile*>(m_glance->layout()->itemAt(i)->widget()))
            found << tile;
    return found;
}

QStringList ImportReviewPage::detailCards() const
{
    QStringList titles;
    if (!m_details)
        return titles;
    for (int i = 0; i < m_details->layout()->count(); ++i)
        if (auto* card = dynamic_cast<ReviewCard*>(m_details->layout()->itemAt(i)->widget()))
            titles << card->title();
    return titles;
}

QList<FileRow*> ImportReviewPage::fileRows() const
{
    return m_files ? m_files->rows() : QList<FileRow*>{};
}

} // namespace tessellon::app

#include "moc_ImportReviewPage.cpp"
