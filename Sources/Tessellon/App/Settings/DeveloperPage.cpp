// SPDX-License-Identifier: MIT
#include "Tessellon/App/Settings/DeveloperPage.h"

#include "Tessellon/Agent/AgentSettings.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/Settings/PageActions.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Controller/WidgetEditing.h"
#include "Tessellon/Widgets/Model/IslandDebug.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Window/IslandSettings.h"
#include "TessellonCore/DataPaths.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tessellon::app {

namespace {

QLabel* secondaryLabel(const QString& text, const QFont& font)
{
    auto* label = plainTextLabel(text, font);
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, secondaryColor(label));
    label->setPalette(colors);
    return label;
}

class WarningMark : public QWidget {
public:
    explicit WarningMark(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSymbol(painter, QRectF(1, 1, 14, 14), QStringLiteral("exclamationmark.triangle"), tintColor(Tint::orange));
    }
};

const std::vector<ChoiceMenu<double>::Option>& slowOptions()
{
    static const std::vector<ChoiceMenu<double>::Option> options{
        {QStringLiteral("Off"), 1.0},
        {QStringLiteral("2× slower"), 2.0},
        {QStringLiteral("4× slower"), 4.0},
        {QStringLiteral("10× slower"), 10.0},
    };
    return options;
}

} // namespace

FormSection::FormSection(const QString& header, const QString& footer, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* title = plainTextLabel(header, systemFont(13, QFont::DemiBold));
    title->setContentsMargins(4, 0, 0, 0);
    layout->addWidget(title);
    auto* card = new Surface;
    m_card = card->rows();
    m_card->setSpacing(0);
    layout->addWidget(card);
    if (!footer.isEmpty()) {
        auto* note = secondaryLabel(footer, systemFont(11));
        note->setWordWrap(true);
        note->setContentsMargins(4, 0, 0, 0);
        layout->addWidget(note);
    }
}

void FormSection::clear()
{
    while (QLayoutItem* item = m_card->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_rows.clear();
}

void FormSection::addRow(QWidget* row)
{
    if (!m_rows.empty())
        m_card->addWidget(new Divider);
    m_card->addWidget(row);
    m_rows.push_back(row);
}

DeveloperPage::DeveloperPage(widgets::WidgetController& widgets, DeveloperParts parts, QWidget* parent)
    : SettingsPage(QStringLiteral("Developer"), 900, parent)
    , m_widgets(widgets)
    , m_parts(parts)
{
    m_preview = new FormSection(QStringLiteral("Preview Widget"));
    addContent(m_preview);

    m_tester = new FormSection(QStringLiteral("State Tester"), QString::fromUtf8(testerFooter));
    addContent(m_tester);
    m_testerSwitch = new Switch(QStringLiteral("State Tester"));
    connect(m_testerSwitch, &QAbstractButton::clicked, this, [this](bool on) { m_widgets.setTestingStates(on); });

    m_debug = new FormSection(QStringLiteral("Island Debugging"));
    m_slow = new ChoiceMenu<double>([this] { return m_parts.island.debug().slowdown; },
        [this](const double& factor) { setSlowdown(factor); }, slowOptions(), false);
    m_slow->setAccessibleName(QStringLiteral("Slow Animations"));
    m_debug->addRow(new OptionRow(QStringLiteral("Slow Animations"), m_slow));
    if (AgentSettings* agents = m_parts.agents) {
        m_noAgents = new Switch(QStringLiteral("Pretend No Agent Is Installed"));
        connect(m_noAgents, &QAbstractButton::clicked, this, [agents](bool on) { agents->setPretendsNoneInstalled(on); });
        m_debug->addRow(new OptionRow(QStringLiteral("Pretend No Agent Is Installed"), m_noAgents));
        connect(agents, &AgentSettings::pretendsNoneInstalledChanged, this, &DeveloperPage::evaluate);
    }
    for (std::size_t i = 0; i < IslandDebug::keys.size(); ++i) {
        const QString label = QString::fromUtf8(IslandDebug::keys[i].label);
        auto* toggle = new Switch(label);
        connect(toggle, &QAbstractButton::clicked, this, [this, i](bool on) { setDebugSwitch(i, on); });
        m_debugSwitches.push_back(toggle);
        m_debug->addRow(new OptionRow(label, toggle));
    }
    addContent(m_debug);

    m_errors = new FormSection(QStringLiteral("Widget Errors"));
    m_errorList = new QWidget;
    auto* list = new QVBoxLayout(m_errorList);
    list->setContentsMargins(16, 12, 16, 12);
    list->setSpacing(8);
    m_errors->addRow(m_errorList);
    auto* folderRow = new QWidget;
    auto* folderLayout = new QHBoxLayout(folderRow);
    folderLayout->setContentsMargins(16, 10, 16, 10);
    m_folder = new TessButton(QStringLiteral("Open Widgets Folder"));
    connect(m_folder, &QAbstractButton::clicked, this,
        [this] { openFolder(m_parts.opener, QString::fromStdString(core::DataPaths::widgets().string())); });
    folderLayout->addWidget(m_folder);
    folderLayout->addStretch(1);
    m_errors->addRow(folderRow);
    addContent(m_errors);

    // Owners announce before they change: read them once the change is made.
    connect(&m_widgets, &widgets::WidgetController::willChange, this, &DeveloperPage::evaluate, Qt::QueuedConnection);
    if (auto* window = m_parts.islandWindow)
        connect(window, &widgets::IslandSettings::willChange, this, &DeveloperPage::evaluate, Qt::QueuedConnection);
    connect(&m_parts.island, &IslandModel::debugChanged, this, &DeveloperPage::evaluate);
    evaluate();
}

void DeveloperPage::evaluate()
{
    rebuildPreview();
    rebuildTester();
    rebuildErrors();
    m_built = true;
    m_testerSwitch->setChecked(m_widgets.testingStates());
    m_slow->refresh();
    if (m_noAgents)
        m_noAgents->setChecked(m_parts.agents->pretendsNoneInstalled());
    const IslandDebug& debug = m_parts.island.debug();
    for (std::size_t i = 0; i < m_debugSwitches.size(); ++i)
        m_debugSwitches[i]->setChecked(debug.*IslandDebug::keys[i].field);
}

void DeveloperPage::rebuildPreview()
{
    const auto previewable = widgets::WidgetEditing(m_widgets).previewable();
    std::vector<std::pair<std::string, std::vector<std::string>>> signature;
    for (const auto& entry : previewable)
        signature.emplace_back(entry.id + '\n' + entry.name, entry.states);
    if (m_built && signature == m_builtPreview)
        return;
    m_builtPreview = std::move(signature);
    m_preview->clear();
    for (const auto& entry : previewable) {
        auto* buttons = new QWidget;
        auto* layout = new QHBoxLayout(buttons);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        for (const auto& state : entry.states) {
            auto* button = new TessButton(QString::fromStdString(state));
            button->setControlSize(TessButton::ControlSize::small);
            button->setAccessibleName(QString::fromStdString(entry.name + " " + state));
            connect(button, &QAbstractButton::clicked, this, [this, id = entry.id, state] { showState(id, state); });
            layout->addWidget(button);
        }
        m_preview->addRow(new OptionRow(QString::fromStdString(entry.name), buttons));
    }
}

void DeveloperPage::rebuildTester()
{
    std::vector<std::string> signature{m_widgets.testingStates() ? "on" : "off"};
    std::optional<widgets::WidgetEditing::Previewable> tested;
    if (m_widgets.testingStates()) {
        const widgets::WidgetEditing editing(m_widgets);
        if (const auto id = editing.testedWidget()) {
            for (auto& entry : editing.previewable())
                if (entry.id == *id)
                    tested = std::move(entry);
        }
    }
    if (tested) {
        signature.push_back(tested->id);
        signature.insert(signature.end(), tested->states.begin(), tested->states.end());
    }
    if (m_built && signature == m_builtTester)
        return;
    m_builtTester = std::move(signature);

    // The switch stays; the rows under it are made again.
    m_testerSwitch->setParent(nullptr);
    m_tester->clear();
    m_tester->addRow(new OptionRow(QStringLiteral("State Tester"), m_testerSwitch));
    m_testerLines.clear();
    if (tested) {
        const auto font = systemFont(13);
        for (std::size_t i = 0; i < tested->states.size() && i < std::size_t(testerRows); ++i)
            m_testerLines.emplace_back(QStringLiteral("Super+%1").arg(i + 1),
                QString::fromStdString(tested->id + " · " + tested->states[i]));
        m_testerLines.emplace_back(QStringLiteral("Super+0"), QStringLiteral("Hide"));
        for (const auto& [label, value] : m_testerLines)
            m_tester->addRow(new OptionRow(label, secondaryLabel(value, font)));
    }
}

void DeveloperPage::rebuildErrors()
{
    const auto& errors = m_widgets.runtime().errors();
    if (m_built && errors == m_builtErrors)
        return;
    m_builtErrors = errors;
    auto* list = static_cast<QVBoxLayout*>(m_errorList->layout());
    while (QLayoutItem* item = list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_errorLabels.clear();
    if (errors.empty()) {
        list->addWidget(secondaryLabel(QStringLiteral("None"), systemFont(13)));
        return;
    }
    const QColor orange = tintColor(Tint::orange);
    for (const auto& error : errors) {
        auto* line = new QWidget;
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        layout->addWidget(new WarningMark, 0, Qt::AlignTop);
        auto* text = plainTextLabel(QString::fromStdString(error), systemFont(12), orange);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        layout->addWidget(text, 1);
        m_errorLabels.push_back(text);
        list->addWidget(line);
    }
}

std::vector<QString> DeveloperPage::testerLines() const
{
    std::vector<QString> lines;
    for (const auto& [label, value] : m_testerLines)
        lines.push_back(label + QStringLiteral(" · ") + value);
    return lines;
}

std::vector<QString> DeveloperPage::errorLines() const
{
    std::vector<QString> lines;
    for (const QLabel* label : m_errorLabels)
        lines.push_back(label->text());
    return lines;
}

void DeveloperPage::showState(const std::string& id, const std::string& state)
{
    m_widgets.setPreviewID(id);
    widgets::WidgetRuntime::Opening how;
    how.state = state;
    how.preview = true;
    how.asTask = false;
    how.replacing = false;
    how.enter = true;
    how.opensCard = true;
    m_widgets.runtime().open(id, how);
    // The tester follows the widget last previewed.
    evaluate();
}

void DeveloperPage::setDebugSwitch(std::size_t index, bool on)
{
    IslandDebug debug = m_parts.island.debug();
    debug.*IslandDebug::keys[index].field = on;
    if (auto* window = m_parts.islandWindow)
        window->setDebug(debug);
    else
        m_parts.island.setDebug(debug);
}

void DeveloperPage::setSlowdown(double factor)
{
    IslandDebug debug = m_parts.island.debug();
    debug.slowdown = factor;
    if (auto* window = m_parts.islandWindow)
        window->setDebug(debug);
    else
        m_parts.island.setDebug(debug);
}

} // namespace tessellon::app

#include "moc_DeveloperPage.cpp"
