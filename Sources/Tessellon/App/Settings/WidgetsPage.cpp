// SPDX-License-Identifier: MIT
#include "Tessellon/App/Settings/WidgetsPage.h"

#include "IslandSpec/ReviewConcerns.h"
#include "IslandSpec/WidgetSearch.h"
#include "Tessellon/App/MainWindow/AppModel.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/Settings/AdaptiveGrid.h"
#include "Tessellon/Base/HandOff.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Model/SymbolSet.h"
#include "Tessellon/Widgets/Runtime/SharedWidgets.h"

#include <QFileDialog>
#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <atomic>
#include <mutex>
#include <set>
#include <limits>
#include <memory>

namespace tessellon::app {

namespace {

constexpr int cardColumn = 250;
constexpr int cardSpacing = 14;

// What the worker gives back: the unpacked and reviewed folder, or where it failed and why.
struct ImportResult {
    struct Reviewed {
        std::filesystem::path root;
        std::filesystem::path folder;
        spec::WidgetReview review;
        std::vector<spec::Concern> concerns;
    };
    std::optional<Reviewed> pending;
    bool unpacked = false;
    std::string problem;
};

constexpr std::string_view importPrefix = "import-";

void removeFolder(const std::filesystem::path& folder)
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// The "import-…" folder below the temporary root that holds `folder`.
std::filesystem::path importRoot(const std::filesystem::path& root, const std::filesystem::path& folder)
{
    const auto relative = folder.lexically_relative(root);
    return relative.empty() || *relative.begin() == ".." ? folder : root / *relative.begin();
}

void clearCards(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace

struct ImportFlow::Unclaimed {
    std::mutex lock;
    bool ended = false; // the flow is gone: a worker removes what it unpacked itself
    std::set<std::filesystem::path> roots;

    // On the worker, once its folder is made: false when the flow is gone, the folder then removed.
    bool hold(const std::filesystem::path& root)
    {
        const std::lock_guard locked(lock);
        if (ended) {
            removeFolder(root);
            return false;
        }
        roots.insert(root);
        return true;
    }
    // On the main thread, as the result arrives.
    void claim(const std::filesystem::path& root)
    {
        const std::lock_guard locked(lock);
        roots.erase(root);
    }
    void end()
    {
        const std::lock_guard locked(lock);
        ended = true;
        for (const auto& root : roots)
            removeFolder(root);
        roots.clear();
    }
};

ImportFlow::ImportFlow(std::filesystem::path temporaryRoot, QObject* parent)
    : QObject(parent)
    , m_root(std::move(temporaryRoot))
    , m_unclaimed(std::make_shared<Unclaimed>())
    , m_swept(QtConcurrent::run([root = m_root] { sweep(root); }))
{
}

ImportFlow::~ImportFlow()
{
    // A result still on its way never arrives now (its watcher goes with this object).
    m_unclaimed->end();
    discard();
}

void ImportFlow::setProblem(std::optional<QString> problem)
{
    if (problem == m_problem)
        return;
    m_problem = std::move(problem);
    emit problemChanged();
}

void ImportFlow::sweep(const std::filesystem::path& temporaryRoot)
{
    std::error_code error;
    for (std::filesystem::directory_iterator it(temporaryRoot, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code type;
        if (name.starts_with(importPrefix) && it->symlink_status(type).type() == std::filesystem::file_type::directory)
            removeFolder(it->path());
    }
}

void ImportFlow::discard()
{
    if (!m_pending)
        return;
    PendingImport* pending = m_pending;
    m_pending = nullptr;
    pending->discard();
    // The review page may still be on the way out; it lets go of it in this turn.
    pending->deleteLater();
    emit pendingChanged();
}

void ImportFlow::start(const std::filesystem::path& zip)
{
    setProblem(std::nullopt);
    const int request = ++m_request;
    m_busy = true;
    emit busyChanged();
    const QString name = QString::fromStdString(zip.filename().string());
    handOff(QtConcurrent::run([zip, root = m_root, swept = m_swept, unclaimed = m_unclaimed]() mutable -> ImportResult {
        swept.waitForFinished();
        ImportResult result;
        std::filesystem::path folder;
        try {
            folder = widgets::SharedWidgets::unpack(zip, root);
        } catch (const widgets::SharedWidgets::Error& error) {
            result.problem = error.description();
            return result;
        } catch (const std::exception&) {
            result.problem = widgets::SharedWidgets::cannotOpen;
            return result;
        }
        result.unpacked = true;
        const auto unpackedRoot = importRoot(root, folder);
        try {
            spec::WidgetReview review = spec::reviewWidget(folder);
            // A review of thousands of files takes milliseconds to sum up: the page gets it ready.
            std::vector<spec::Concern> concerns = spec::concernsOf(review);
            result.pending = ImportResult::Reviewed{unpackedRoot, folder, std::move(review), std::move(concerns)};
        } catch (const std::filesystem::filesystem_error&) {
            result.problem = "Its widget.json can't be read.";
        } catch (const std::exception& error) {
            result.problem = error.what();
        }
        if (!result.pending)
            removeFolder(unpackedRoot);
        else if (!unclaimed->hold(unpackedRoot))
            result.pending.reset();
        return result;
    }), this, [this, request, name](ImportResult result) {
        if (result.pending)
            m_unclaimed->claim(result.pending->root);
        if (request != m_request) {
            // A later import overtook this one: nothing of it stays.
            if (result.pending)
                removeFolder(result.pending->root);
            return;
        }
        m_busy = false;
        emit busyChanged();
        // Once a new zip unpacked, the import before it is gone, whatever its review says.
        if (result.unpacked)
            discard();
        if (!result.pending) {
            setProblem(QStringLiteral("Couldn't import ") + name + QStringLiteral(": ") + QString::fromStdString(result.problem));
            return;
        }
        m_pending = new PendingImport(std::move(result.pending->root), std::move(result.pending->folder),
            std::move(result.pending->review), std::move(result.pending->concerns), this);
        emit pendingChanged();
        emit ready();
    });
}

WidgetsPage::WidgetsPage(AppModel& app, widgets::WidgetController& widgets, ImportFlow& imports,
                         const WidgetCard::Parts& parts, QWidget* parent)
    : QScrollArea(parent)
    , m_app(app)
    , m_widgets(widgets)
    , m_imports(imports)
    , m_parts(parts)
    , m_search(new QLineEdit)
    , m_problem(textLabel(QString(), systemFont(13), tintColor(Tint::orange), nullptr))
{
    setFrameShape(QFrame::NoFrame);
    // The page is no stop of its own: Tab goes to its first control, and the page scrolls to
    // whichever control has the focus.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(32, 34, 32, 32);
    layout->setSpacing(20);

    auto* titleRow = new QHBoxLayout;
    auto* title = textLabel(QStringLiteral("Widgets"), systemFont(26, QFont::DemiBold), primaryColor(this), column, false);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setAccessibleName(QStringLiteral("Search widgets"));
    m_search->setClearButtonEnabled(true);
    keepPlaceholderReadable(m_search);
    // Drawn at twice the size, so the glass stays sharp on a scaled display.
    QImage glass(28, 28, QImage::Format_ARGB32_Premultiplied);
    glass.fill(Qt::transparent);
    {
        QPainter painter(&glass);
        SymbolSet::standard().paint(painter, QRectF(glass.rect()), "magnifyingglass", secondaryColor(this));
    }
    QAction* glassAction = m_search->addAction(QIcon(QPixmap::fromImage(glass)), QLineEdit::LeadingPosition);
    glassAction->setObjectName(QStringLiteral("searchGlass"));
    // The field shows its two symbols as buttons of its own, which a screen reader lists.
    for (QToolButton* button : m_search->findChildren<QToolButton*>())
        button->setAccessibleName(button->defaultAction() == glassAction ? QStringLiteral("Search widgets") : QStringLiteral("Clear search"));
    m_search->setFixedWidth(240);
    m_search->setFixedHeight(28);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-radius: 8px; padding: 0 10px 0 2px; background: %1; }")
                                .arg(primaryColor(this, 0.06).name(QColor::HexArgb)));
    titleRow->addWidget(m_search);
    auto* import = new TessButton(QStringLiteral("Import Widget…"), column);
    import->setAccessibleName(QStringLiteral("Import Widget…"));
    titleRow->addWidget(import);
    layout->addLayout(titleRow);

    m_problemRow = new QWidget(column);
    auto* problemLayout = new QHBoxLayout(m_problemRow);
    problemLayout->setContentsMargins(0, 0, 0, 0);
    problemLayout->setSpacing(6);
    problemLayout->addWidget(new SymbolMark(QStringLiteral("exclamationmark.triangle"), tintColor(Tint::orange), 16, 14),
                             0, Qt::AlignTop);
    problemLayout->addWidget(m_problem, 1);
    m_problemRow->hide();
    layout->addWidget(m_problemRow);

    m_yours = textLabel(QStringLiteral("Your Widgets"), systemFont(13, QFont::DemiBold), primaryColor(this), column);
    layout->addWidget(m_yours);
    m_mainGrid = new QWidget(column);
    new AdaptiveGrid(cardColumn, cardSpacing, m_mainGrid);
    layout->addWidget(m_mainGrid);

    m_library = new QWidget(column);
    auto* libraryText = new QVBoxLayout(m_library);
    libraryText->setContentsMargins(0, 8, 0, 0);
    libraryText->setSpacing(4);
    libraryText->addWidget(textLabel(QStringLiteral("Widget Library"), systemFont(13, QFont::DemiBold), primaryColor(this), m_library));
    libraryText->addWidget(textLabel(QStringLiteral("Widgets that come with Tessellon. Turn on the ones you want; edit one "
                                                    "and your copy moves up to your widgets."),
                                     systemFont(13), secondaryColor(this), m_library));
    layout->addWidget(m_library);
    m_libraryGrid = new QWidget(column);
    new AdaptiveGrid(cardColumn, cardSpacing, m_libraryGrid);
    layout->addWidget(m_libraryGrid);
    layout->addStretch(1);
    setWidget(column);

    connect(import, &QAbstractButton::clicked, this, &WidgetsPage::chooseImport);
    connect(m_search, &QLineEdit::textChanged, this, &WidgetsPage::rebuild);
    connect(&m_widgets, &widgets::WidgetController::willChange, this, &WidgetsPage::rebuild, Qt::QueuedConnection);
    connect(&m_imports, &ImportFlow::problemChanged, this, &WidgetsPage::showProblem);
    connect(&m_imports, &ImportFlow::ready, this, [this] { m_app.setPage(AppModel::Page::importReview); });
    rebuild();
    showProblem();
}

std::vector<std::string> WidgetsPage::matches() const
{
    const QString typed = m_search->text();
    const std::string text = typed.trimmed().toStdString();
    std::vector<std::string> ids;
    if (text.empty()) {
        for (const auto& row : m_widgets.allWidgets())
            ids.push_back(row.id);
    } else {
        const auto& loaded = m_widgets.runtime().widgets();
        std::vector<const spec::WidgetSpec*> specs;
        for (const auto& row : m_widgets.allWidgets())
            if (const auto found = loaded.find(row.id); found != loaded.end())
                specs.push_back(&found->second.spec);
        for (const auto& match : spec::searchWidgets(text, specs, {}, std::numeric_limits<std::size_t>::max()))
            if (!match.widget.empty() && !match.command && std::find(ids.begin(), ids.end(), match.widget) == ids.end())
                ids.push_back(match.widget);
    }
    std::stable_partition(ids.begin(), ids.end(), [this](const std::string& id) { return m_widgets.isOn(id); });
    if (typed.isEmpty()) {
        const auto library = m_widgets.libraryWidgets();
        std::erase_if(ids, [&](const std::string& id) { return std::find(library.begin(), library.end(), id) != library.end(); });
    }
    return ids;
}

void WidgetsPage::setIdeasRow(QWidget* row)
{
    delete m_ideasRow.data();
    m_ideasRow = row;
    if (row) {
        auto* column = static_cast<QVBoxLayout*>(m_yours->parentWidget()->layout());
        column->insertWidget(column->indexOf(m_yours), row);
        row->setVisible(m_search->text().isEmpty());
    }
}

void WidgetsPage::rebuild()
{
    const bool searching = !m_search->text().isEmpty();
    m_yours->setVisible(!searching);
    if (m_ideasRow)
        m_ideasRow->setVisible(!searching);
    const auto library = searching ? std::vector<std::string>{} : m_widgets.libraryWidgets();
    m_library->setVisible(!library.empty());
    m_libraryGrid->setVisible(!library.empty());
    const auto main = matches();
    if (main != m_shownMain || !m_newCard) {
        m_shownMain = main;
        clearCards(m_mainGrid->layout());
        m_newCard = new GridCard(QStringLiteral("New Widget"), std::nullopt, std::nullopt, std::nullopt, true,
                                 new SymbolMark(QStringLiteral("plus"), primaryColor(this), 18, 14), m_parts.picture,
                                 m_mainGrid);
        connect(m_newCard, &QAbstractButton::clicked, this, &WidgetsPage::newWidget);
        m_mainGrid->layout()->addWidget(m_newCard);
        for (const auto& id : main)
            m_mainGrid->layout()->addWidget(
                new WidgetCard(m_widgets, id, false, std::nullopt, [this, id] { open(id); }, m_parts, m_mainGrid));
    }
    if (library != m_shownLibrary) {
        m_shownLibrary = library;
        clearCards(m_libraryGrid->layout());
        for (const auto& id : library)
            m_libraryGrid->layout()->addWidget(
                new WidgetCard(m_widgets, id, true, std::nullopt, [this, id] { open(id); }, m_parts, m_libraryGrid));
    }
}

namespace {

template <typename Card>
QList<Card*> cardsOf(QWidget* grid)
{
    QList<Card*> result;
    for (int i = 0; i < grid->layout()->count(); ++i)
        if (auto* card = qobject_cast<Card*>(grid->layout()->itemAt(i)->widget()))
            result << card;
    return result;
}

} // namespace

QList<WidgetCard*> WidgetsPage::mainCards() const
{
    return cardsOf<WidgetCard>(m_mainGrid);
}

QList<WidgetCard*> WidgetsPage::libraryCards() const
{
    return m_libraryGrid->isVisible() || !m_library->isHidden() ? cardsOf<WidgetCard>(m_libraryGrid) : QList<WidgetCard*>{};
}

bool WidgetsPage::showsLibrary() const
{
    return !m_library->isHidden();
}

QString WidgetsPage::problem() const
{
    return m_problemRow->isHidden() ? QString() : m_problem->text();
}

void WidgetsPage::showProblem()
{
    const auto& text = m_imports.problem() ? m_imports.problem() : m_newProblem;
    m_problem->setText(text.value_or(QString()));
    m_problemRow->setVisible(text.has_value());
}

void WidgetsPage::open(const std::string& id)
{
    m_app.setEditingWidget(QString::fromStdString(id));
    m_app.setPage(AppModel::Page::widget);
}

void WidgetsPage::newWidget()
{
    std::string id;
    try {
        id = m_widgets.folders().create("New Widget").id;
    } catch (const std::exception&) {
        // Shown like an import's problem, in place.
        m_newProblem = QStringLiteral("Couldn't make a new widget: your widgets folder can't be written.");
        m_imports.setProblem(std::nullopt);
        showProblem();
        return;
    }
    m_newProblem.reset();
    showProblem();
    m_widgets.runtime().reloadIfChanged(true);
    open(id);
}

void WidgetsPage::chooseImport()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Choose a widget someone shared (a .zip)."),
                                                      QString(), QStringLiteral("Zip archives (*.zip)"));
    if (file.isEmpty())
        return;
    importFile(file.toStdString());
}

void WidgetsPage::importFile(const std::filesystem::path& zip)
{
    m_newProblem.reset();
    m_imports.start(zip);
}

} // namespace tessellon::app

#include "moc_WidgetsPage.cpp"
