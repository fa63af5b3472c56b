// SPDX-License-Identifier: MIT
#include "Tessellon/App/Settings/AgentSetupRows.h"

#include "Platform/Clipboard.h"
#include "Tessellon/App/MainWindow/SettingsBlocks.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/Settings/LogoImage.h"
#include "Tessellon/App/Settings/PageActions.h"
#include "Tessellon/Widgets/Model/IslandColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tessellon::app {

std::vector<SetupEntry> setupEntries(const std::vector<agents::AgentInfo>& detected, const std::optional<std::string>& executable)
{
    std::vector<SetupEntry> entries;
    if (!executable)
        return entries;
    const std::vector<std::string> server{*executable, "mcp", "--widgets"};
    for (const auto& agent : detected) {
        if (auto setup = agents::mcpSetup(agent, server))
            entries.push_back({agent, std::move(*setup)});
    }
    return entries;
}

QString setupText(const agents::MCPSetup& setup)
{
    if (const auto* command = std::get_if<agents::MCPCommand>(&setup))
        return QString::fromStdString(command->line);
    return prettyJSON(std::get<agents::MCPConfig>(setup).json);
}

QString setupHint(const agents::MCPSetup& setup)
{
    if (const auto* config = std::get_if<agents::MCPConfig>(&setup))
        return QStringLiteral("Add the entry to ") + QString::fromStdString(config->file);
    return QStringLiteral("Run the command in a terminal");
}

CopyButton::CopyButton(QWidget* parent)
    : TessButton(QStringLiteral("Copy"), parent)
{
    setControlSize(ControlSize::small);
    // The look draws the fill; the symbol and the title are drawn here, side by side.
    setLabelColor(QColor(Qt::transparent));
}

void CopyButton::setCopied(bool copied)
{
    m_copied = copied;
    setText(copied ? QStringLiteral("Copied") : QStringLiteral("Copy"));
    update();
}

QSize CopyButton::sizeHint() const
{
    const Metrics m = metrics(controlSize());
    const QFontMetrics fm(systemFont(m.fontPixels, QFont::Medium));
    // As wide as the longer title, so the row does not shift when it changes.
    const int title = std::max(fm.horizontalAdvance(QStringLiteral("Copy")), fm.horizontalAdvance(QStringLiteral("Copied")));
    return {title + m.fontPixels + 4 + 2 * m.padding, m.height};
}

void CopyButton::paintEvent(QPaintEvent* event)
{
    TessButton::paintEvent(event);
    const Metrics m = metrics(controlSize());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);
    const QColor ink = palette().color(QPalette::Active, QPalette::WindowText);
    const QFont font = systemFont(m.fontPixels, QFont::Medium);
    const QFontMetrics fm(font);
    const double symbol = m.fontPixels;
    const double width = symbol + 4 + fm.horizontalAdvance(text());
    const double left = (this->width() - width) / 2.0;
    paintSymbol(painter, QRectF(left, (height() - symbol) / 2.0, symbol, symbol),
        m_copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), ink);
    painter.setPen(ink);
    painter.setFont(font);
    painter.drawText(QRectF(left + symbol + 4, 0, width - symbol - 4 + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

SetupRow::SetupRow(const agents::AgentInfo& agent, std::optional<QString> logo, agents::MCPSetup setup,
                   platform::Clipboard& clipboard, QWidget* parent)
    : QWidget(parent)
    , m_text(setupText(setup))
    , m_clipboard(clipboard)
{
    setMinimumHeight(48);
    setToolTip(m_text);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(12);

    auto* image = new LogoImage(std::move(logo), QSize(20, 20));
    if (agent.color) {
        QPalette colors = image->palette();
        colors.setColor(QPalette::WindowText, colorFromTint(std::optional<std::string_view>(*agent.color)));
        image->setPalette(colors);
    }
    layout->addWidget(image, 0, Qt::AlignVCenter);

    auto* textBlock = new QWidget;
    textBlock->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* texts = new QVBoxLayout(textBlock);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    texts->addWidget(plainTextLabel(QString::fromStdString(agent.name), systemFont(13)));
    auto* hint = plainTextLabel(setupHint(setup), systemFont(11));
    QPalette colors = hint->palette();
    colors.setColor(QPalette::WindowText, secondaryColor(hint));
    hint->setPalette(colors);
    texts->addWidget(hint);
    layout->addWidget(textBlock, 0, Qt::AlignVCenter);
    layout->addSpacing(16);
    layout->addStretch(1);

    m_button = new CopyButton;
    m_button->setAccessibleName(QStringLiteral("Copy the ") + QString::fromStdString(agent.name) + QStringLiteral(" entry"));
    connect(m_button, &QAbstractButton::clicked, this, &SetupRow::copy);
    layout->addWidget(m_button, 0, Qt::AlignVCenter);

    m_reset.setSingleShot(true);
    m_reset.setInterval(copiedMs);
    connect(&m_reset, &QTimer::timeout, this, [this] {
        m_copied = false;
        m_button->setCopied(false);
    });
}

void SetupRow::copy()
{
    m_clipboard.setText(m_text);
    m_copied = true;
    m_button->setCopied(true);
    m_reset.start();
}

AgentSetupBlock::AgentSetupBlock(std::optional<std::string> executable, AgentLogoFinder logo, platform::Clipboard& clipboard,
                                 QWidget* parent)
    : QWidget(parent)
    , m_executable(std::move(executable))
    , m_logo(std::move(logo))
    , m_clipboard(clipboard)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(10);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(2);
    heading->addWidget(plainTextLabel(QStringLiteral("Your own agent"), systemFont(13, QFont::DemiBold)));
    auto* detail = plainTextLabel(QStringLiteral("Build widgets from the agent you use in a terminal."), systemFont(12));
    detail->setWordWrap(true);
    QPalette colors = detail->palette();
    colors.setColor(QPalette::WindowText, secondaryColor(detail));
    detail->setPalette(colors);
    heading->addWidget(detail);
    layout->addLayout(heading);
    auto* card = new Surface;
    m_card = card->rows();
    m_card->setSpacing(0);
    layout->addWidget(card);
    QWidget::setVisible(false);
}

void AgentSetupBlock::setAgents(const std::vector<agents::AgentInfo>& detected)
{
    const auto entries = setupEntries(detected, m_executable);
    std::vector<std::string> ids;
    for (const auto& entry : entries)
        ids.push_back(entry.agent.id);
    if (ids != m_shown || m_rows.size() != entries.size()) {
        while (QLayoutItem* item = m_card->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        m_rows.clear();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i > 0)
                m_card->addWidget(new Divider);
            auto* row = new SetupRow(entries[i].agent, m_logo(entries[i].agent.id), entries[i].setup, m_clipboard);
            m_rows.push_back(row);
            m_card->addWidget(row);
        }
        m_shown = std::move(ids);
    }
    setVisible(!m_rows.empty());
}

int AgentSetupBlock::dividers() const
{
    int count = 0;
    for (int i = 0; i < m_card->count(); ++i)
        count += dynamic_cast<Divider*>(m_card->itemAt(i)->widget()) != nullptr;
    return count;
}

} // namespace tessellon::app

#include "moc_AgentSetupRows.cpp"
