// SPDX-License-Identifier: MIT
#include "Tessellon/App/Import/SummaryCard.h"

#include "IslandSpec/InlineMarkdown.h"
#include "Platform/Applications.h"
#include "Tessellon/Agent/AgentSettings.h"
#include "Tessellon/App/Import/ImportPieces.h"
#include "Tessellon/App/Import/PendingImport.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/Stats/PageBlocks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace tessellon::app {

namespace {

const QString noAgent = QStringLiteral("Pick a coding agent under Agent to get a summary.");
const QString onlyClaude = QStringLiteral("Only Claude Code can be asked safely: it can be started with no tools, so "
                                          "the widget's files can't talk it into doing anything.");
const QString caution = QStringLiteral("A model's read, which the files themselves could try to sway. The facts on this "
                                       "page come straight from the files.");

struct VerdictLook {
    const char* text;
    const char* symbol;
    Tint tint;
};

VerdictLook lookOf(spec::Verdict verdict)
{
    switch (verdict) {
    case spec::Verdict::looksFine: return {"Looks fine", "checkmark.circle.fill", Tint::green};
    case spec::Verdict::checkBeforeInstalling: return {"Check before installing", "exclamationmark.circle.fill", Tint::orange};
    case spec::Verdict::dontInstall: return {"Don't install", "xmark.octagon.fill", Tint::red};
    }
    return {"", "", Tint::orange};
}

} // namespace

SummaryCard::SummaryCard(PendingImport& pending, const AgentSettings& agents, platform::Applications* opener, QWidget* parent)
    : QWidget(parent)
    , m_pending(&pending)
    , m_agents(agents)
    , m_opener(opener)
    , m_header(textLabel(QString(), systemFont(13, QFont::DemiBold), primaryColor(this), this, false))
    , m_badgeSlot(new QWidget(this))
    , m_explanation(new WrappedText(QString(), systemFont(13), secondaryColor(this), this))
    , m_summary(new QLabel(this))
    , m_progress(new QWidget(this))
    , m_failure(new QWidget(this))
    , m_failureText(new WrappedText(QString(), systemFont(13), tintColor(Tint::orange), m_failure))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new SymbolMark(QStringLiteral("sparkles"), primaryColor(this), 16, 14, this), 0, Qt::AlignVCenter);
    header->addWidget(m_header, 0, Qt::AlignVCenter);
    header->addStretch(1);
    auto* slot = new QHBoxLayout(m_badgeSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    header->addWidget(m_badgeSlot, 0, Qt::AlignVCenter);
    column->addLayout(header);

    column->addWidget(m_explanation);

    m_summary->setFont(systemFont(13));
    m_summary->setWordWrap(true);
    m_summary->setTextFormat(Qt::RichText);
    m_summary->setOpenExternalLinks(false);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
        | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    QPalette colors = m_summary->palette();
    colors.setColor(QPalette::WindowText, primaryColor(this));
    m_summary->setPalette(colors);
    connect(m_summary, &QLabel::linkActivated, this, [this](const QString& address) { openLink(address); });
    connect(m_summary, &QLabel::linkHovered, this, [this](const QString& address) { m_summary->setToolTip(address); });
    column->addWidget(m_summary);

    auto* progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(6);
    progress->addWidget(new stats::Spinner(14, QStringLiteral("Working"), m_progress), 0, Qt::AlignVCenter);
    progress->addWidget(textLabel(QStringLiteral("Reading the files\u2026"), systemFont(12), secondaryColor(this), m_progress,
                            false),
        0, Qt::AlignVCenter);
    progress->addStretch(1);
    column->addWidget(m_progress);

    auto* failure = new QHBoxLayout(m_failure);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(6);
    failure->addWidget(new SymbolMark(QStringLiteral("exclamationmark.triangle"), tintColor(Tint::orange), 16, 13, m_failure), 0,
        Qt::AlignTop);
    m_failureText->setSelectable(true);
    failure->addWidget(m_failureText, 1);
    column->addWidget(m_failure);

    auto* cautionLabel = new WrappedText(caution, systemFont(12), tertiaryColor(this), this);
    cautionLabel->setSelectable(true);
    column->addWidget(cautionLabel);

    connect(&pending, &PendingImport::summaryChanged, this, &SummaryCard::refresh);
    connect(&pending, &PendingImport::summaryStateChanged, this, &SummaryCard::refresh);
    connect(&agents, &AgentSettings::selectedIDChanged, this, &SummaryCard::refresh);
    connect(&agents, &AgentSettings::detectedChanged, this, &SummaryCard::refresh);
    setAccessibleName(QStringLiteral("Summary"));
    refresh();
}

void SummaryCard::refresh()
{
    if (!m_pending)
        return;
    using State = PendingImport::SummaryState;
    const State state = m_pending->summaryState();
    const auto agent = m_agents.selected();
    m_header->setText(QStringLiteral("Summary from ") + (agent ? fromUTF8(agent->name) : QStringLiteral("your agent")));
    m_header->setAccessibleName(m_header->text());

    const std::optional<spec::Verdict> verdict
        = state == State::done ? spec::verdictOf(m_pending->summary()) : std::nullopt;
    if (verdict != m_verdict || (verdict && !m_badge)) {
        m_verdict = verdict;
        delete m_badge;
        m_badge = nullptr;
        if (verdict) {
            const VerdictLook look = lookOf(*verdict);
            m_badge = new Capsule(QString::fromLatin1(look.symbol), QString::fromLatin1(look.text), tintColor(look.tint),
                {12, QFont::DemiBold, 10, 4, 0.15}, m_badgeSlot);
            m_badgeSlot->layout()->addWidget(m_badge);
        }
    }
    m_badgeSlot->setVisible(m_badge != nullptr);

    m_explanation->setVisible(state == State::none);
    m_explanation->setText(agent ? onlyClaude : noAgent);
    const bool writing = state == State::working || state == State::done;
    const std::string& summary = m_pending->summary();
    m_summary->setVisible(writing && !summary.empty());
    if (writing) {
        m_summary->setText(fromUTF8(spec::inlineMarkdownHTML(summary)));
        QString plain;
        for (const auto& run : spec::parseInlineMarkdown(summary))
            plain += fromUTF8(run.text);
        m_summary->setAccessibleName(plain);
    }
    m_progress->setVisible(state == State::working);
    m_failure->setVisible(state == State::failed);
    m_failureText->setText(fromUTF8(m_pending->failure()));
    m_failure->setAccessibleName(m_failureText->text());
}

std::optional<spec::Verdict> SummaryCard::shownVerdict() const
{
    return m_badge ? m_verdict : std::nullopt;
}

QString SummaryCard::headerText() const
{
    return m_header->text();
}

QString SummaryCard::bodyText() const
{
    if (!m_explanation->isHidden())
        return m_explanation->text();
    if (!m_failure->isHidden())
        return m_failureText->text();
    if (!m_summary->isHidden())
        return m_summary->accessibleName();
    return QString();
}

bool SummaryCard::showsProgress() const
{
    return !m_progress->isHidden();
}

bool SummaryCard::showsFailure() const
{
    return !m_failure->isHidden();
}

bool SummaryCard::openLink(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!m_opener || !url.isValid() || !spec::isOpenableAddress(address.toStdString())
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")))
        return false;
    return m_opener->openUrl(url);
}

void SummaryCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 14, 14);
    painter.fillPath(card, primaryColor(this, 0.05));
}

} // namespace tessellon::app

#include "moc_SummaryCard.cpp"
