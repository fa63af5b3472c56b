// SPDX-License-Identifier: MIT
#include "Tessellon/App/Ideas/DraftPage.h"

#include "IslandSpec/FileBytes.h"
#include "IslandSpec/WidgetFile.h"
#include "Tessellon/Agent/AgentSettings.h"
#include "Tessellon/App/Authoring/ChatCard.h"
#include "Tessellon/App/Authoring/EditorSection.h"
#include "Tessellon/App/Authoring/PreviewStage.h"
#include "Tessellon/App/Authoring/WidgetChat.h"
#include "Tessellon/App/Ideas/BuildingSkeleton.h"
#include "Tessellon/App/Ideas/EvidenceTimes.h"
#include "Tessellon/App/Ideas/IdeaFacts.h"
#include "Tessellon/App/Ideas/IdeaPreview.h"
#include "Tessellon/App/Ideas/NotForMe.h"
#include "Tessellon/App/Ideas/NotForMePopover.h"
#include "Tessellon/App/Ideas/SuggestionsModel.h"
#include "Tessellon/App/MainWindow/AppModel.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/Settings/DesktopPicture.h"
#include "Tessellon/Base/HandOff.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"
#include "Tessellon/Widgets/Model/IslandModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace tessellon::app {

namespace {

struct Read {
    std::optional<spec::WidgetSpec> spec;
    QString error;
};

// The draft's widget.json, read and checked as the runtime would; a link in its place is refused
// (the folder is the agent's work).
Read readDraft(const std::filesystem::path& folder)
{
    Read read;
    try {
        read.spec = spec::WidgetSpec::fromJSON(spec::readFileBytes(folder / "widget.json", spec::maxWidgetFileBytes));
    } catch (const std::filesystem::filesystem_error& error) {
        read.error = QStringLiteral("widget.json: ") + QString::fromStdString(error.code().message());
    } catch (const std::exception& error) {
        read.error = QString::fromStdString(error.what());
    }
    return read;
}

// "Widgets" with a chevron, in the secondary colour: back to the Widgets page.
TessButton* makeBackButton(QWidget* parent)
{
    auto* back = new TessButton(QStringLiteral("\u2039 Widgets"), parent);
    back->setControlSize(TessButton::ControlSize::small);
    back->setLabelColor(secondaryColor(parent));
    back->setAccessibleName(QStringLiteral("Back to Widgets"));
    return back;
}

} // namespace

DraftPage::DraftPage(AppModel& app, widgets::WidgetController& widgets, AgentSettings& agents, SuggestionsModel& model,
                     WidgetChat& chat,
                     std::string run, std::string ideaID, const WidgetCard::Parts& parts,
                     platform::Applications* opener, QWidget* parent)
    : QScrollArea(parent)
    , m_app(app)
    , m_widgets(widgets)
    , m_agents(agents)
    , m_model(model)
    , m_chat(chat)
    , m_run(std::move(run))
    , m_ideaID(std::move(ideaID))
    , m_parts(parts)
    , m_preview(std::make_unique<IslandModel>(nullptr, parts.widths))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* outer = new QWidget;
    auto* outerRow = new QHBoxLayout(outer);
    outerRow->setContentsMargins(0, 0, 0, 0);
    setWidget(outer);

    const auto found = idea();
    if (!found)
        return; // the idea is gone: an empty page

    m_content = new QWidget(outer);
    m_content->setMaximumWidth(1400);
    outerRow->addWidget(m_content, 1);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(32, 34, 32, 32);
    column->setSpacing(18);

    m_back = makeBackButton(m_content);
    column->addWidget(m_back, 0, Qt::AlignLeft);

    auto* header = new QHBoxLayout;
    m_title = textLabel(QString::fromStdString(found->name), systemFont(26, QFont::DemiBold), primaryColor(this), m_content, false);
    m_title->setAccessibleName(m_title->text());
    header->addWidget(m_title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_notForMe = new TessButton(QStringLiteral("Not for Me"), m_content);
    m_notForMe->setControlSize(TessButton::ControlSize::large);
    m_notForMe->setAccessibleName(QStringLiteral("Not for Me"));
    header->addWidget(m_notForMe, 0, Qt::AlignVCenter);
    m_accept = new TessButton(QStringLiteral("Accept"), m_content);
    m_accept->setControlSize(TessButton::ControlSize::large);
    m_accept->setProminent(true);
    m_accept->setAccessibleName(QStringLiteral("Accept"));
    header->addWidget(m_accept, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_problem = textLabel(QString(), systemFont(13), tintColor(Tint::orange), m_content);
    m_problem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_problem->hide();
    column->addWidget(m_problem);

    auto* work = new QHBoxLayout;
    work->setSpacing(14);
    m_stage = new PreviewStage(*m_preview, parts.images, m_content);
    m_skeleton = new BuildingSkeleton(std::nullopt, {}, nullptr);
    m_stage->setOverlay(m_skeleton);
    m_stage->setShowsCard(m_form.showsCard());
    work->addWidget(m_stage, 1, Qt::AlignTop);
    m_chatCard = new ChatCard(chat, QStringLiteral("Ask for a change\u2026"), agents.selected(),
                              widgets.agentLogos(), QStringLiteral("Build"), opener, m_content);
    m_chatCard->setFixedSize(380, PreviewStage::stageHeight);
    work->addWidget(m_chatCard, 0, Qt::AlignTop);
    column->addLayout(work);

    auto* facts = new QHBoxLayout;
    facts->setSpacing(14);
    auto* does = new QWidget;
    auto* doesColumn = new QVBoxLayout(does);
    doesColumn->setContentsMargins(0, 0, 0, 0);
    doesColumn->setSpacing(10);
    doesColumn->addWidget(textLabel(QString::fromStdString(found->does), systemFont(13), primaryColor(this), does));
    doesColumn->addWidget(new IdeaFacts(*found, does));
    doesColumn->addWidget(textLabel(QStringLiteral("Accepting adds it to your widgets, turned on."), systemFont(11),
                                    secondaryColor(this), does));
    facts->addWidget(new EditorSection(QStringLiteral("What It Does"), does, m_content), 1, Qt::AlignTop);
    auto* spotted = new QWidget;
    auto* spottedColumn = new QVBoxLayout(spotted);
    spottedColumn->setContentsMargins(0, 0, 0, 0);
    spottedColumn->setSpacing(10);
    spottedColumn->addWidget(textLabel(QString::fromStdString(found->saw), systemFont(13), secondaryColor(this), spotted));
    if (!found->evidence.empty())
        spottedColumn->addWidget(new EvidenceTimes(found->evidence, spotted));
    auto* spottedSection = new EditorSection(QStringLiteral("Spotted in Your Activity"), spotted, m_content);
    spottedSection->setFixedWidth(380);
    facts->addWidget(spottedSection, 0, Qt::AlignTop);
    column->addLayout(facts);
    column->addStretch(1);

    connect(m_back, &QAbstractButton::clicked, this, [this] { m_app.setPage(AppModel::Page::widgets); });
    connect(m_accept, &QAbstractButton::clicked, this, &DraftPage::accept);
    connect(m_notForMe, &QAbstractButton::clicked, this, &DraftPage::startDismissing);
    for (auto signal : {&AgentSettings::selectedIDChanged, &AgentSettings::detectedChanged})
        connect(&m_agents, signal, this, [this] { m_chatCard->setAgent(m_agents.selected()); });
    connect(m_chatCard, &ChatCard::connectAgent, this, [this] { m_app.setPage(AppModel::Page::agent); });
    connect(m_stage, &PreviewStage::stateChosen, this, [this](const std::string& state) { m_form.setState(state); });
    connect(m_stage, &PreviewStage::showsCardToggled, &m_form, &DraftForm::setShowsCard);
    connect(&m_chat, &WidgetChat::conversationChanged, this, [this] {
        load();
        follow();
    });
    connect(&m_form, &DraftForm::stateChanged, this, [this] {
        m_stage->setState(m_form.state());
        showPreview();
    });
    connect(&m_form, &DraftForm::showsCardChanged, this, [this] {
        m_stage->setShowsCard(m_form.showsCard());
        showPreview();
    });
    connect(&m_form, &DraftForm::statesChanged, this, [this] { m_stage->setStates(m_form.states()); });
    connect(&m_form, &DraftForm::specChanged, this, &DraftPage::follow);
    connect(&m_form, &DraftForm::loadErrorChanged, this, &DraftPage::follow);
    connect(&m_form, &DraftForm::problemChanged, this, &DraftPage::follow);
    connect(&m_parts.picture, &DesktopPicture::imageChanged, this,
            [this] { m_stage->setDesktopPicture(m_parts.picture.image()); });
    m_stage->setDesktopPicture(m_parts.picture.image());
    follow();
}

DraftPage::~DraftPage()
{
    delete m_popover.data();
    if (m_viewing)
        m_parts.picture.removeViewer();
}

NotForMePopover* DraftPage::popover() const
{
    return m_popover.data();
}

std::optional<spec::Idea> DraftPage::idea() const
{
    return m_model.idea(m_ideaID, m_run);
}

void DraftPage::follow()
{
    if (!m_content)
        return;
    const bool hasSpec = m_form.spec().has_value();
    if (hasSpec && m_skeleton) {
        m_stage->setOverlay(nullptr);
        m_skeleton = nullptr;
    }
    if (m_skeleton)
        m_skeleton->setProblem(m_form.loadError());
    m_accept->setEnabled(hasSpec && !m_chat.conversation().isWorking() && !m_accepting);
    const auto& problem = m_form.problem();
    m_problem->setText(problem ? QStringLiteral("\u26a0 ") + *problem : QString());
    m_problem->setAccessibleName(problem.value_or(QString()));
    m_problem->setVisible(problem.has_value());
}

void DraftPage::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    if (!m_viewing) {
        m_viewing = true;
        m_parts.picture.addViewer();
    }
    if (!m_appeared) {
        m_appeared = true;
        appear();
    }
}

void DraftPage::hideEvent(QHideEvent* event)
{
    QScrollArea::hideEvent(event);
    if (m_viewing) {
        m_viewing = false;
        m_parts.picture.removeViewer();
    }
}

void DraftPage::appear()
{
    const auto found = idea();
    if (!found || !m_content)
        return;
    load();
    // The page has no Build button: this message starts the building, once.
    if (!found->draft && m_chat.conversation().messages.empty())
        m_chat.send(SuggestionsModel::buildRequest(*found));
}

void DraftPage::load()
{
    const auto found = idea();
    if (!found || !m_content)
        return;
    const auto folder = m_model.draftFolder(*found, m_run);
    if (!folder)
        return;
    if (m_reading) {
        // Reads never overlap: one more follows the one under way.
        m_readAgain = true;
        return;
    }
    m_reading = true;
    m_readAgain = false;
    const std::uint64_t generation = ++m_read;
    handOff(QtConcurrent::run([folder = *folder] { return readDraft(folder); }), this,
        [this, generation](Read read) { applyRead(generation, std::move(read.spec), read.error); });
}

void DraftPage::applyRead(std::uint64_t generation, std::optional<spec::WidgetSpec> spec, QString error)
{
    m_reading = false;
    if (generation == m_read) {
        if (spec)
            m_form.loaded(std::move(*spec));
        else
            m_form.failed(error);
        showPreview();
        emit draftRead();
    }
    if (m_readAgain)
        load();
}

void DraftPage::showPreview()
{
    const auto& spec = m_form.spec();
    const auto& state = m_form.state();
    if (!spec || !state)
        return;
    const auto found = idea();
    if (!found)
        return;
    const auto folder = m_model.draftFolder(*found, m_run);
    if (!folder)
        return;
    auto content = IdeaPreview::render(m_widgets.runtime(), *spec, *folder, *state);
    const IslandContent* shown = m_preview->content();
    const bool same = content ? shown && *shown == *content : !shown;
    const bool expands = m_form.showsCard() && content && content->hasCard();
    if (!same)
        m_preview->setContent(std::move(content));
    m_preview->setExpanded(expands);
}

void DraftPage::accept()
{
    const auto found = idea();
    if (!found)
        return;
    // One acceptance at a time: the button waits for the answer.
    m_accepting = true;
    follow();
    m_model.accept(*found, m_run, m_widgets, this, [this](SuggestionsModel::Acceptance accepted) {
        m_accepting = false;
        follow();
        if (accepted.failure) {
            m_form.setProblem(QStringLiteral("Couldn't install it: ") + QString::fromStdString(*accepted.failure));
            return;
        }
        m_app.setEditingWidget(QString::fromStdString(accepted.widget));
        m_app.setPage(AppModel::Page::widget);
    });
}

void DraftPage::startDismissing()
{
    if (!m_popover)
        m_popover = new NotForMePopover(m_reason, [this] { dismiss(); }, this);
    m_popover->form()->setProblem(std::nullopt);
    m_popover->open(m_notForMe);
}

void DraftPage::dismiss()
{
    const auto found = idea();
    if (!found)
        return;
    m_model.dismiss(*found, m_run, m_reason.value().toStdString(), this, [this](std::optional<std::string> failure) {
        if (failure) {
            // The idea stays open: say so here rather than leave as if it were gone.
            if (m_popover)
                m_popover->hide();
            m_form.setProblem(QStringLiteral("Couldn't dismiss it: ") + QString::fromStdString(*failure));
            return;
        }
        m_app.setPage(AppModel::Page::widgets);
    });
}

} // namespace tessellon::app

#include "moc_DraftPage.cpp"
