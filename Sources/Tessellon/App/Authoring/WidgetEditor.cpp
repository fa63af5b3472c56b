// SPDX-License-Identifier: MIT
#include "Tessellon/App/Authoring/WidgetEditor.h"
#include "Tessellon/Widgets/Runtime/SharedWidgets.h"

#include "IslandSpec/WidgetSpec.h"
#include "Platform/Applications.h"
#include "Platform/FileManager.h"
#include "Tessellon/Agent/AgentSettings.h"
#include "Tessellon/App/Authoring/AppName.h"
#include "Tessellon/App/Authoring/BehaviorSection.h"
#include "Tessellon/App/Authoring/ChatCard.h"
#include "Tessellon/App/Authoring/CommandRow.h"
#include "Tessellon/App/Authoring/EditorChats.h"
#include "Tessellon/App/Authoring/EditorSection.h"
#include "Tessellon/App/Authoring/FieldBackground.h"
#include "Tessellon/App/Authoring/GrowingTextEdit.h"
#include "Tessellon/App/Authoring/MessageField.h"
#include "Tessellon/App/Authoring/OrderSection.h"
#include "Tessellon/App/Authoring/PreviewStage.h"
#include "Tessellon/App/Authoring/WidgetChat.h"
#include "Tessellon/App/Authoring/WidgetZip.h"
#include "Tessellon/App/Icons/IconPicker.h"
#include "Tessellon/App/MainWindow/AppModel.h"
#include "Tessellon/App/MainWindow/SettingsBlocks.h"
#include "Tessellon/App/MainWindow/ShortcutButton.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Controller/WidgetEditing.h"
#include "Tessellon/Widgets/Model/IslandModel.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>

namespace tessellon::app {

namespace {

using Kind = spec::WidgetBehavior::Kind;

const QString deleteItem = QStringLiteral("Delete Widget\u2026");
const QString revertItem = QStringLiteral("Revert to Library Version\u2026");

QString trimmed(const QString& text)
{
    // White space and line breaks at both ends, as the platform counts them.
    return text.trimmed();
}

QLabel* caption(const QString& text, const QWidget* colours)
{
    return plainTextLabel(text, systemFont(12), secondaryColor(colours));
}

QWidget* labelled(const QString& label, QWidget* control, const QWidget* colours, Qt::Alignment alignment = {})
{
    auto* item = new QWidget;
    auto* column = new QVBoxLayout(item);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* title = caption(label, colours);
    title->setBuddy(control);
    column->addWidget(title);
    column->addWidget(control, 0, alignment);
    return item;
}

std::string describe(const std::exception& error)
{
    if (const auto* fileError = dynamic_cast<const std::filesystem::filesystem_error*>(&error))
        return fileError->code().message() + ": " + fileError->path1().string();
    return error.what();
}

} // namespace

WidgetEditor::WidgetEditor(AppModel& app, widgets::WidgetController& widgets, WidgetChat& chat, std::string id,
    Parts parts, QWidget* parent)
    : QScrollArea(parent)
    , m_app(app)
    , m_widgets(widgets)
    , m_chat(chat)
    , m_id(std::move(id))
    , m_parts(std::move(parts))
    , m_preview(std::make_unique<IslandModel>(nullptr, m_parts.widths))
{
    setAccessibleName(QStringLiteral("Widget editor"));
    setFrameShape(QFrame::NoFrame);
    // The page is no stop of its own, nothing being drawn for it: Tab goes to its first control,
    // and the page scrolls to whichever control has the focus.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    build();

    // Reloads and setting changes arrive in bursts while the agent writes: one read per turn.
    connect(&m_widgets, &widgets::WidgetController::willChange, this, &WidgetEditor::schedule);
    connect(&m_widgets.runtime(), &widgets::WidgetRuntime::reloaded, this, &WidgetEditor::schedule);
    connect(&m_form, &EditorForm::stateChanged, this, &WidgetEditor::showPreview);
    connect(&m_form, &EditorForm::showsCardChanged, this, &WidgetEditor::showPreview);
    connect(&m_form, &EditorForm::problemChanged, this, &WidgetEditor::refreshDetails);
    connect(&m_form, &EditorForm::confirmingChanged, this, &WidgetEditor::showConfirmation);
    connect(&m_form, &EditorForm::nameChanged, this, [this] {
        if (m_name->text() != m_form.name())
            m_name->setText(m_form.name());
    });
    connect(&m_form, &EditorForm::descriptionChanged, this, [this] {
        if (m_description->toPlainText() != m_form.description())
            m_description->setPlainText(m_form.description());
    });
    // A page opened while detection still runs gets its agent when detection ends.
    if (m_parts.agents)
        for (auto signal : {&AgentSettings::selectedIDChanged, &AgentSettings::detectedChanged})
            connect(m_parts.agents, signal, this, [this] { m_chatCard->setAgent(m_parts.agents->selected()); });
}

WidgetEditor::~WidgetEditor()
{
    // The stage draws the model: it goes first.
    delete m_stage;
}

BehaviorSection* WidgetEditor::behaviorSection() const
{
    return m_behavior;
}

OrderSection* WidgetEditor::orderSection() const
{
    return m_order;
}

EditorSection* WidgetEditor::agentSection() const
{
    return m_agentSection;
}

std::optional<spec::WidgetSpec> WidgetEditor::spec() const
{
    return widgets::WidgetEditing(m_widgets).spec(m_id);
}

void WidgetEditor::build()
{
    auto* page = new QWidget;
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(32, 34, 32, 32);
    auto* holder = new QWidget;
    holder->setMaximumWidth(contentWidth);
    outer->addWidget(holder, 1);
    outer->addStretch(0);
    m_column = new QVBoxLayout(holder);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(18);

    auto* back = new TessButton(QStringLiteral("\u2039 Widgets"));
    back->setAccessibleName(QStringLiteral("Back to Widgets"));
    back->setLabelColor(secondaryColor(this));
    back->setControlSize(TessButton::ControlSize::small);
    connect(back, &QAbstractButton::clicked, this, [this] { m_app.setPage(AppModel::Page::widgets); });
    m_column->addWidget(back, 0, Qt::AlignLeft);
    m_column->addWidget(buildHeader());

    m_loadError = plainTextLabel(QString(), systemFont(12), tintColor(Tint::orange));
    m_loadError->setWordWrap(true);
    m_loadError->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_loadError->hide();
    m_column->addWidget(m_loadError);

    m_untrusted = plainTextLabel(QStringLiteral("\u26A0 Someone else made it: Preview shows it without running its actions or "
                                                "scripts until you turn it on or change it."),
        systemFont(12), tintColor(Tint::orange));
    m_untrusted->setWordWrap(true);
    m_untrusted->hide();
    m_column->addWidget(m_untrusted);

    auto* work = m_work = new QHBoxLayout;
    work->setSpacing(14);
    m_stage = new PreviewStage(*m_preview, m_parts.images);
    m_stage->setDesktopPicture(m_parts.desktop);
    // The editor's preview opens the card unless the stage closes it.
    m_form.setShowsCard(true);
    m_stage->bind(m_form);
    work->addWidget(m_stage, 1, Qt::AlignTop);
    const auto loaded = spec();
    m_chatCard = new ChatCard(m_chat,
        loaded && loaded->states.size() >= 2 ? QStringLiteral("Ask for a change\u2026") : QStringLiteral("Describe your widget\u2026"),
        m_parts.agents ? m_parts.agents->selected() : std::nullopt, m_widgets.agentLogos(), QStringLiteral("Edit"),
        m_parts.applications);
    m_chatCard->setFixedWidth(chatWidth);
    m_chatCard->setFixedHeight(PreviewStage::stageHeight);
    connect(m_chatCard, &ChatCard::connectAgent, this, [this] { m_app.setPage(AppModel::Page::agent); });
    work->addWidget(m_chatCard, 0, Qt::AlignTop);
    m_column->addLayout(work);

    auto* settings = new QHBoxLayout;
    settings->setSpacing(14);
    settings->addWidget(new EditorSection(QStringLiteral("Details"), buildDetails()), 1, Qt::AlignTop);
    m_side = new QWidget;
    m_side->setFixedWidth(chatWidth);
    m_sideLayout = new QVBoxLayout(m_side);
    m_sideLayout->setContentsMargins(0, 0, 0, 0);
    m_sideLayout->setSpacing(14);
    settings->addWidget(m_side, 0, Qt::AlignTop);
    m_column->addLayout(settings);
    m_column->addStretch(1);
    setWidget(page);
    arrangeWork();
}

void WidgetEditor::arrangeWork()
{
    if (!m_work)
        return;
    // Measured as if the scroll bar showed: the taller stacked page brings it, and a choice that
    // took its room would not stay made.
    const QMargins margins = widget()->layout()->contentsMargins();
    const int inside = width() - 2 * frameWidth() - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int column = std::min(inside - margins.left() - margins.right(), contentWidth);
    const bool beside = column - chatWidth - m_work->spacing() >= minimumStageWidth;
    const auto direction = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_work->direction() == direction)
        return;
    m_work->setDirection(direction);
    // Under the stage the chat takes the column's width.
    m_chatCard->setMinimumWidth(beside ? chatWidth : 0);
    m_chatCard->setMaximumWidth(beside ? chatWidth : QWIDGETSIZE_MAX);
}

void WidgetEditor::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    arrangeWork();
}

QWidget* WidgetEditor::buildHeader()
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_title = plainTextLabel(QString(), systemFont(26, QFont::DemiBold));
    row->addWidget(m_title);
    row->addStretch(1);

    auto* on = new Switch(QStringLiteral("On"));
    m_switch = on;
    connect(on, &QAbstractButton::clicked, this, [this](bool checked) { m_widgets.setEnabled(m_id, checked); });
    row->addWidget(on);
    row->addSpacing(6);

    auto* preview = new TessButton(QStringLiteral("\u25B6 Preview"));
    preview->setAccessibleName(QStringLiteral("Preview"));
    preview->setControlSize(TessButton::ControlSize::large);
    m_previewButton = preview;
    connect(preview, &QAbstractButton::clicked, this, &WidgetEditor::openPreview);
    row->addWidget(preview);

    auto* more = new TessButton(QStringLiteral("\u2026"));
    more->setAccessibleName(QStringLiteral("More"));
    more->setToolTip(QStringLiteral("More"));
    more->setControlSize(TessButton::ControlSize::large);
    m_more = more;
    m_menu = new QMenu(more);
    // Whether the widget is an edited copy is asked each time the menu opens.
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        m_menu->clear();
        for (const QString& item : menuItems()) {
            QAction* action = m_menu->addAction(item);
            connect(action, &QAction::triggered, this, [this, item] { chooseMenuItem(item); });
        }
    });
    connect(more, &QAbstractButton::clicked, this, [this] { m_menu->popup(m_more->mapToGlobal(QPoint(0, m_more->height()))); });
    row->addWidget(more);
    return header;
}

QWidget* WidgetEditor::buildDetails()
{
    auto* details = new QWidget;
    auto* column = new QVBoxLayout(details);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_name = new QLineEdit;
    m_name->setPlaceholderText(QStringLiteral("Name"));
    m_name->setAccessibleName(QStringLiteral("Name"));
    m_name->setFont(systemFont(13));
    m_name->installEventFilter(this);
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) { m_form.setName(text); });
    // Return gives up the focus, and losing the focus stores the name.
    connect(m_name, &QLineEdit::returnPressed, m_name, [this] { m_name->clearFocus(); });
    auto* nameBox = new FieldBackground(m_name);
    nameBox->setMaximumWidth(fieldWidth);
    column->addWidget(labelled(QStringLiteral("Name"), nameBox, this));

    m_description = new GrowingTextEdit(2, 8);
    m_description->setPlaceholderText(QStringLiteral("What it does, for you and your agent"));
    m_description->setAccessibleName(QStringLiteral("Description"));
    m_description->installEventFilter(this);
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        if (m_description->hasFocus())
            m_form.setDescription(m_description->toPlainText());
    });
    connect(m_description, &GrowingTextEdit::submitted, m_description, [this] { m_description->clearFocus(); });
    auto* descriptionBox = new FieldBackground(m_description);
    descriptionBox->setMaximumWidth(fieldWidth);
    column->addWidget(labelled(QStringLiteral("Description"), descriptionBox, this));

    auto* icon = new IconPicker(m_widgets, m_id, [this](const QString& text) { m_form.setProblem(text); });
    connect(icon, &IconPicker::changed, this, &WidgetEditor::edited);
    column->addWidget(labelled(QStringLiteral("Icon"), icon, this, Qt::AlignLeft));
    auto* shortcut = new ShortcutButton(m_widgets, m_id);
    shortcut->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const auto nameShortcut = [this, shortcut] {
        const QString name = m_form.name().trimmed();
        shortcut->setSubject(name.isEmpty() ? QString::fromStdString(m_id) : name);
    };
    nameShortcut();
    connect(&m_form, &EditorForm::nameChanged, shortcut, nameShortcut);
    column->addWidget(labelled(QStringLiteral("Shortcut"), shortcut, this, Qt::AlignLeft));
    m_shortcutClash = plainTextLabel(QString(), systemFont(12), tintColor(Tint::orange));
    m_shortcutClash->setWordWrap(true);
    m_shortcutClash->setMaximumWidth(fieldWidth);
    m_shortcutClash->hide();
    column->addWidget(m_shortcutClash);

    m_offNotice = plainTextLabel(
        QStringLiteral("\u263D Turned off: it doesn't show up, answer its shortcut, or appear in search or to your agent."),
        systemFont(12), tintColor(Tint::orange));
    m_offNotice->setWordWrap(true);
    m_offNotice->setMaximumWidth(fieldWidth);
    column->addWidget(m_offNotice);

    m_problem = plainTextLabel(QString(), systemFont(11), tintColor(Tint::orange));
    m_problem->setWordWrap(true);
    m_problem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_problem->setMaximumWidth(fieldWidth);
    m_problem->hide();
    column->addWidget(m_problem);

    auto* exportButton = new TessButton(QStringLiteral("Export\u2026"));
    exportButton->setControlSize(TessButton::ControlSize::large);
    exportButton->setToolTip(QStringLiteral("Save it as a .zip someone else can import."));
    exportButton->setMaximumWidth(fieldWidth);
    exportButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_export = exportButton;
    connect(exportButton, &QAbstractButton::clicked, this, &WidgetEditor::exportWidget);
    column->addWidget(exportButton);
    return details;
}

bool WidgetEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_name)
            saveName();
        else if (watched == m_description)
            saveDescription();
    }
    return QScrollArea::eventFilter(watched, event);
}

void WidgetEditor::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    const auto loaded = spec();
    m_form.setName(loaded && loaded->name ? QString::fromStdString(*loaded->name) : QString());
    m_form.setDescription(loaded && loaded->description ? QString::fromStdString(*loaded->description) : QString());
    if (!m_form.state() && loaded) {
        if (loaded->preview && loaded->preview->states && !loaded->preview->states->empty())
            m_form.setState(loaded->preview->states->front());
        else
            m_form.setState(loaded->initial);
    }
    refresh();
}

void WidgetEditor::schedule()
{
    if (m_pending)
        return;
    m_pending = true;
    QPointer<WidgetEditor> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->m_pending = false;
        self->refresh();
    });
}

void WidgetEditor::refresh()
{
    showPreview();
    syncFields();
    refreshHeader();
    refreshDetails();
    refreshSide();
}

void WidgetEditor::showPreview()
{
    const auto loaded = spec();
    // A widget.json that does not load keeps the last good rendering; the load error says why.
    if (!loaded)
        return;
    auto states = widgets::WidgetEditing(m_widgets).previewStates(m_id);
    // The state shown went away (renamed in the file): the widget's first state takes its place,
    // and the form's change shows it.
    if (!m_form.state() || !loaded->states.count(*m_form.state())) {
        std::string first = states.empty() || !loaded->states.count(states.front()) ? loaded->initial : states.front();
        if (m_form.state() != first) {
            m_stage->setStates(std::move(states));
            m_form.setState(std::move(first));
            return;
        }
    }
    m_stage->setStates(std::move(states));
    const std::string state = *m_form.state();
    std::optional<IslandContent> content = m_widgets.runtime().previewContent(m_id, state);
    const IslandContent* now = m_preview->content();
    const bool same = content ? now && *now == *content : now == nullptr;
    const bool expanded = m_form.showsCard() && content && content->hasCard();
    if (!same) {
        m_preview->setContent(std::move(content));
        ++m_previewUpdates;
    }
    m_preview->setExpanded(expanded);
}

void WidgetEditor::syncFields()
{
    const auto& loaded = m_widgets.runtime().widgets();
    const auto found = loaded.find(m_id);
    if (found == loaded.end())
        return;
    const spec::WidgetSpec& widget = found->second.spec;
    const QString name = widget.name ? QString::fromStdString(*widget.name) : QString();
    const QString description = widget.description ? QString::fromStdString(*widget.description) : QString();
    if (!m_name->hasFocus() && m_form.name() != name)
        m_form.setName(name);
    if (!m_description->hasFocus() && m_form.description() != description)
        m_form.setDescription(description);
}

void WidgetEditor::refreshHeader()
{
    const auto loaded = spec();
    m_title->setText(loaded && loaded->name ? QString::fromStdString(*loaded->name) : QString::fromStdString(m_id));
    const bool on = m_widgets.isOn(m_id);
    m_switch->setChecked(on);
    m_switch->setToolTip(on ? QStringLiteral("Turn it off") : QStringLiteral("Turn it on"));
    // Named as the Widgets page names the same switch: "On" alone says nothing of what it turns on.
    m_switch->setAccessibleName(QStringLiteral("Turn ") + m_title->text() + QStringLiteral(" on or off"));
    const auto error = widgets::WidgetEditing(m_widgets).loadError(m_id);
    m_loadError->setText(error ? QStringLiteral("\u26A0 ") + QString::fromStdString(*error) : QString());
    m_loadError->setVisible(error.has_value());
    m_untrusted->setVisible(!widgets::SharedWidgets::isTrusted(m_app.defaults(), m_id, on));
    m_chatCard->field()->editor()->setPlaceholderText(loaded && loaded->states.size() >= 2
            ? QStringLiteral("Ask for a change\u2026")
            : QStringLiteral("Describe your widget\u2026"));
}

void WidgetEditor::refreshDetails()
{
    m_offNotice->setVisible(!m_widgets.isOn(m_id));
    const QString clash = ShortcutButton::clashText(m_widgets, m_id);
    m_shortcutClash->setText(clash.isEmpty() ? QString() : QString(QStringLiteral("\u26A0 ") + clash));
    m_shortcutClash->setVisible(!clash.isEmpty());
    m_problem->setText(m_form.problem().value_or(QString()));
    m_problem->setVisible(m_form.problem().has_value());
}

void WidgetEditor::refreshSide()
{
    const auto loaded = spec();
    // Rebuilt only when what it shows changed, so a reload that changed nothing elsewhere leaves
    // the tiles (and the pointer over them) alone.
    std::string key;
    std::optional<spec::WidgetBehavior> behavior;
    std::vector<OrderSection::Entry> order;
    const bool on = m_widgets.isOn(m_id);
    if (loaded) {
        behavior = shownBehavior(*loaded);
        // The two tiles show a new choice (and its sentence) in place, so the keyboard stays on
        // the tile it chose.
        if (!loaded->showWhen)
            key += std::to_string(int(behavior->kind)) + "|";
        key += std::string(loaded->showWhen ? "w" : "-") + (loaded->startsAsTask() ? "t" : "-") + (on ? "on|" : "off|");
        for (const auto& trigger : behavior->comesBack) {
            key += "\x1e" + trigger.state;
            for (const auto& phrase : trigger.when)
                key += "\x1f" + phrase;
        }
        for (const auto& row : m_widgets.ordered()) {
            order.push_back({row.id, row.name});
            key += "\x1d" + row.id + "\x1f" + row.name;
        }
        for (const auto& [name, command] : loaded->commands)
            key += "\x1c" + name + "\x1f" + command.description.value_or("\x01");
    }
    if (key == m_sideKey && (m_behavior || !loaded)) {
        if (m_behavior && behavior)
            m_behavior->setBehavior(*behavior);
        return;
    }
    m_sideKey = key;
    while (QLayoutItem* item = m_sideLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (!loaded)
        return;

    auto* behaviorSection = new BehaviorSection(*behavior, *loaded, [this](bool byItself) { choose(byItself); });
    // Switched off it stays usable, only dimmed.
    if (!on) {
        auto* dim = new QGraphicsOpacityEffect(behaviorSection);
        dim->setOpacity(0.5);
        behaviorSection->setGraphicsEffect(dim);
    }
    m_behavior = behaviorSection;
    m_sideLayout->addWidget(behaviorSection);

    m_order = OrderSection::make(order, m_id);
    if (m_order) {
        connect(m_order, &OrderSection::changeOrder, this, [this] { m_app.setPage(AppModel::Page::island); });
        m_sideLayout->addWidget(m_order);
    }

    m_agentSection = nullptr;
    if (!loaded->commands.empty()) {
        auto* rows = new QWidget;
        auto* column = new QVBoxLayout(rows);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        // The map is ordered by name, byte by byte: upper case before lower case.
        for (const auto& [name, command] : loaded->commands)
            column->addWidget(new CommandRow(name, command));
        m_agentSection = new EditorSection(QStringLiteral("Your agent can"), rows);
        m_sideLayout->addWidget(m_agentSection);
    }
}

spec::WidgetBehavior WidgetEditor::shownBehavior(const spec::WidgetSpec& spec) const
{
    platform::Applications* applications = m_parts.applications;
    spec::WidgetBehavior shown = spec::behavior(spec, [applications](const std::string& app) -> std::optional<std::string> {
        return applications ? appName(*applications, app) : std::nullopt;
    });
    if (!spec.showWhen)
        shown.kind = m_widgets.fallbackID() == m_id ? Kind::alwaysOn : Kind::onDemand;
    return shown;
}

void WidgetEditor::fail(const QString& what, const std::string& why)
{
    m_form.setProblem(what + QString::fromStdString(why));
}

void WidgetEditor::edited()
{
    // A widget the user has changed by hand is the user's: its next chat trusts it.
    widgets::SharedWidgets::setImported(m_app.defaults(), m_id, false);
    refreshHeader();
}

void WidgetEditor::saveName()
{
    const QString name = trimmed(m_form.name());
    if (name.isEmpty())
        return;
    const auto loaded = spec();
    if (loaded && loaded->name && QString::fromStdString(*loaded->name) == name)
        return;
    try {
        widgets::WidgetEditing(m_widgets).setField("name", m_id, core::JSONValue(name.toStdString()));
        edited();
    } catch (const std::exception& error) {
        fail(QStringLiteral("Couldn't save the name: "), describe(error));
    }
}

void WidgetEditor::saveDescription()
{
    const QString description = trimmed(m_form.description());
    const auto loaded = spec();
    const QString current = loaded && loaded->description ? QString::fromStdString(*loaded->description) : QString();
    if (description == current)
        return;
    try {
        widgets::WidgetEditing(m_widgets).setField("description", m_id, core::JSONValue(description.toStdString()));
        edited();
    } catch (const std::exception& error) {
        fail(QStringLiteral("Couldn't save the description: "), describe(error));
    }
}

void WidgetEditor::choose(bool byItself)
{
    try {
        widgets::WidgetEditing(m_widgets).setField("only_when_opened", m_id, core::JSONValue(!byItself));
        edited();
    } catch (const std::exception& error) {
        fail(QStringLiteral("Couldn't change it: "), describe(error));
    }
}

void WidgetEditor::openPreview()
{
    m_widgets.setPreviewID(m_id);
    widgets::WidgetRuntime::Opening how;
    how.state = m_form.state().value_or(std::string());
    how.preview = true;
    how.asTask = false;
    how.replacing = false;
    how.enter = true;
    how.opensCard = true;
    m_widgets.runtime().open(m_id, how);
}

QStringList WidgetEditor::menuItems() const
{
    if (m_widgets.folders().isCopyOfBuiltIn(m_id))
        return {revertItem, deleteItem};
    return {deleteItem};
}

void WidgetEditor::chooseMenuItem(const QString& item)
{
    if (item == revertItem)
        m_form.setConfirming(EditorForm::Confirming::revert);
    else if (item == deleteItem)
        m_form.setConfirming(EditorForm::Confirming::remove);
}

WidgetEditor::Confirmation WidgetEditor::confirmation(EditorForm::Confirming confirming) const
{
    if (confirming == EditorForm::Confirming::revert)
        return {QStringLiteral("Revert to the library version?"),
            QStringLiteral("Your copy goes to the Trash and it's the widget that came with Tessellon again."),
            QStringLiteral("Revert")};
    const auto loaded = spec();
    const QString title = QStringLiteral("Delete ")
        + (loaded && loaded->name ? QString::fromStdString(*loaded->name) : QString::fromStdString(m_id)) + QLatin1Char('?');
    const spec::WidgetFolders folders = m_widgets.folders();
    if (folders.isUsersOwn(m_id))
        return {title, QStringLiteral("Its folder goes to the Trash, so you can get it back from there."),
            QStringLiteral("Move to Trash")};
    if (folders.isCopyOfBuiltIn(m_id))
        return {title,
            QStringLiteral("Your copy goes to the Trash and it's turned off. The original stays in the Widget Library."),
            QStringLiteral("Turn Off")};
    return {title, QStringLiteral("It's turned off. It stays in the Widget Library, to turn on again."),
        QStringLiteral("Turn Off")};
}

void WidgetEditor::showConfirmation()
{
    const auto confirming = m_form.confirming();
    if (!confirming) {
        if (m_confirmBox)
            m_confirmBox->close();
        return;
    }
    if (m_confirmBox)
        return;
    const Confirmation text = confirmation(*confirming);
    auto* box = new QMessageBox(QMessageBox::Warning, text.title, text.title, QMessageBox::Cancel, this);
    box->setInformativeText(text.message);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* act = box->addButton(text.button, QMessageBox::DestructiveRole);
    m_confirmBox = box;
    // The box closes itself on any of its buttons; what was clicked decides afterwards.
    connect(box, &QDialog::finished, this, [this, box, act] {
        if (box->clickedButton() == act)
            confirm();
        else if (m_form.confirming())
            m_form.setConfirming(std::nullopt);
    });
    box->open();
}

void WidgetEditor::trash(const std::filesystem::path& folder) const
{
    if (m_parts.moveToTrash) {
        m_parts.moveToTrash(folder);
        return;
    }
    QFile file(QString::fromStdString(folder.string()));
    if (!file.moveToTrash())
        throw std::runtime_error(file.errorString().isEmpty() ? "It couldn't be moved to the Trash."
                                                              : file.errorString().toStdString());
}

void WidgetEditor::confirm()
{
    const auto confirming = m_form.confirming();
    if (!confirming)
        return;
    const spec::WidgetFolders folders = m_widgets.folders();
    const auto moveToTrash = [this](const std::filesystem::path& folder) { trash(folder); };
    // Delete of the user's own widget, decided again now.
    const bool own = *confirming == EditorForm::Confirming::remove && folders.isUsersOwn(m_id);
    const QString failure = *confirming == EditorForm::Confirming::revert ? QStringLiteral("Couldn't revert it: ")
        : own                                                             ? QStringLiteral("Couldn't delete it: ")
                                                                          : QStringLiteral("Couldn't turn it off: ");
    try {
        if (own)
            folders.remove(m_id, moveToTrash);
        else
            folders.revert(m_id, moveToTrash);
    } catch (const std::exception& error) {
        // Nothing moved: the agent may keep working where it is, and nothing is reloaded.
        fail(failure, describe(error));
        m_form.setConfirming(std::nullopt);
        return;
    }
    // The folder the agent worked in is gone (or was never the one in use): the next message
    // starts over on the widget now in use.
    m_chat.reset();
    m_form.setConfirming(std::nullopt);
    AppModel& app = m_app;
    widgets::WidgetController& controller = m_widgets;
    const std::string id = m_id;
    controller.runtime().reloadIfChanged(true);
    if (*confirming == EditorForm::Confirming::revert)
        return;
    if (!own)
        controller.setEnabled(id, false);
    // Leaving the page deletes it: nothing of `this` after this line.
    app.setPage(AppModel::Page::widgets);
}

void WidgetEditor::exportWidget()
{
    if (m_savePanel)
        return;
    auto* panel = new QFileDialog(this, QStringLiteral("Export"));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setNameFilter(QStringLiteral("Zip archives (*.zip)"));
    panel->setDefaultSuffix(QStringLiteral("zip"));
    panel->setDirectory(QDir::homePath());
    panel->selectFile(QString::fromStdString(m_id) + QStringLiteral(".zip"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    m_savePanel = panel;
    connect(panel, &QFileDialog::fileSelected, this, [this](const QString& file) {
        if (!file.isEmpty())
            exportTo(file.toStdString());
    });
    panel->open();
}

void WidgetEditor::exportTo(const std::filesystem::path& file)
{
    const auto folder = widgets::WidgetEditing(m_widgets).folder(m_id);
    if (!folder) {
        fail(QStringLiteral("Couldn't export it: "), "It isn't loaded, so there is nothing to export.");
        emit exported();
        return;
    }
    const std::uint64_t generation = ++m_exportGeneration;
    auto* watcher = new QFutureWatcher<std::string>(this);
    connect(watcher, &QFutureWatcher<std::string>::finished, this, [this, watcher, generation, file] {
        watcher->deleteLater();
        if (generation != m_exportGeneration)
            return;
        const std::string failure = watcher->result();
        if (failure.empty())
            reveal(file);
        else
            fail(QStringLiteral("Couldn't export it: "), failure);
        emit exported();
    });
    const std::filesystem::path from = *folder;
    watcher->setFuture(QtConcurrent::run([from, file]() -> std::string {
        try {
            WidgetZip::write(from, file);
            return {};
        } catch (const std::exception& error) {
            return error.what();
        }
    }));
}

void WidgetEditor::reveal(const std::filesystem::path& file) const
{
    if (m_parts.files)
        m_parts.files->showItem(QString::fromStdString(file.string()));
}

} // namespace tessellon::app

#include "moc_WidgetEditor.cpp"
