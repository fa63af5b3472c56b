// SPDX-License-Identifier: MIT
#include "Tessellon/App/Onboarding/RecordingStep.h"

#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/Onboarding/OnboardingPieces.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessellon::app {

std::array<DataPromise::Point, 4> DataPromise::points()
{
    return {{
        {QStringLiteral("internaldrive"), QStringLiteral("Saved only on this computer. Nothing is sent to us.")},
        {QStringLiteral("sparkles"),
            QStringLiteral("Only your coding agent sees it, when it looks for widget ideas or you ask it something.")},
        {QStringLiteral("eye.slash"),
            QStringLiteral("Nothing is recorded in private apps, private sites or private browser windows. Passwords, "
                           "API keys and tokens are blanked out before anything is saved.")},
        {QStringLiteral("clock.arrow.circlepath"),
            QStringLiteral("After 30 days, screen text, copied text and full URLs are deleted.")},
    }};
}

DataPromise::DataPromise(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Your data stays yours"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(9);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(new SymbolMark(QStringLiteral("lock.fill"), systemGreen(), 16, symbolBox(12), this));
    auto* title = plainLabel(QStringLiteral("Your data stays yours"), systemFont(13, QFont::DemiBold), this);
    setTextColor(title, systemGreen());
    heading->addWidget(title, 1);
    layout->addLayout(heading);
    for (const Point& point : points()) {
        auto* line = new QHBoxLayout;
        line->setSpacing(10);
        line->addWidget(new SymbolMark(point.symbol, systemGreen(), 16, symbolBox(11), this), 0, Qt::AlignTop);
        auto* text = plainLabel(point.text, systemFont(12), this, true);
        setTextColor(text, secondaryColor(this));
        line->addWidget(text, 1);
        layout->addLayout(line);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DataPromise::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = systemGreen();
    fill.setAlphaF(0.08f);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 14, 14);
}

std::array<RecordingStep::Row, 3> RecordingStep::rows(const AppModel::Permissions& p)
{
    const auto detail = [](bool granted, const char* purpose, const QString& hint) {
        return granted || hint.isEmpty() ? QString::fromLatin1(purpose) : hint;
    };
    return {{
        {QStringLiteral("accessibility"), QStringLiteral("Accessibility"),
            detail(p.accessibility, "Window titles and clicks", p.accessibilityHint), p.accessibility},
        {QStringLiteral("keyboard"), QStringLiteral("Input Monitoring"),
            detail(p.inputMonitoring, "Typing and scrolling, never the keys", p.inputMonitoringHint), p.inputMonitoring},
        {QStringLiteral("rectangle.dashed.badge.record"), QStringLiteral("Screen Recording"),
            detail(p.screenRecording, "Text on screen, never images", p.screenRecordingHint), p.screenRecording},
    }};
}

std::optional<QString> RecordingStep::next(const AppModel::Permissions& permissions)
{
    for (const Row& row : rows(permissions))
        if (!row.granted)
            return row.title;
    return std::nullopt;
}

RecordingStep::RecordingStep(AppModel& app, std::function<void()> skip, QWidget* parent)
    : QWidget(parent)
    , m_app(app)
    , m_skipAction(std::move(skip))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addWidget(new StepTitle(QStringLiteral("Let Tessellon see what you do"),
        QStringLiteral("It needs these to see which apps and sites you use."), this));
    // The desktop's reasons for a missing permission can be long: the rows and the promise scroll
    // rather than squeeze their texts.
    QVBoxLayout* column = scrollingColumn(this, layout, Qt::ScrollBarAsNeeded);
    column->setSpacing(20);
    column->setContentsMargins(0, 0, 0, 0);
    QWidget* inner = column->parentWidget();
    auto* rowsBox = new QWidget(inner);
    m_rows = new QVBoxLayout(rowsBox);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    column->addWidget(rowsBox);
    m_note = plainLabel(QStringLiteral("X11 asks for no permission: each row shows what your desktop allows now."),
        systemFont(11), inner, true);
    setTextColor(m_note, secondaryColor(this));
    column->addWidget(m_note);
    column->addWidget(new DataPromise(inner));
    column->addStretch(1);
    auto* skipButton = new QPushButton(QStringLiteral("Skip for now"), this);
    skipButton->setFlat(true);
    skipButton->setFont(systemFont(11));
    skipButton->setCursor(Qt::PointingHandCursor);
    skipButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    setTextColor(skipButton, tertiaryColor(this));
    QPalette colors = skipButton->palette();
    colors.setColor(QPalette::ButtonText, tertiaryColor(this));
    skipButton->setPalette(colors);
    connect(skipButton, &QPushButton::clicked, this, [this] { m_skipAction(); });
    layout->addWidget(skipButton, 0, Qt::AlignHCenter);
    m_skip = skipButton;

    connect(&m_app, &AppModel::permissionsChanged, this, &RecordingStep::rebuild);
    rebuild();
}

void RecordingStep::rebuild()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_buttons = {};
    const AppModel::Permissions& permissions = m_app.permissions();
    const auto prominent = next(permissions);
    int index = 0;
    for (const Row& row : rows(permissions)) {
        auto* card = new Card(row.granted ? Card::Fill([](const QWidget*) {
            QColor green = systemGreen();
            green.setAlphaF(0.10f);
            return green;
        })
                                          : surfaceFill(),
            14, m_rows->parentWidget());
        card->setAccessibleName(row.title);
        auto* line = new QHBoxLayout(card);
        line->setContentsMargins(14, 10, 14, 10);
        line->setSpacing(14);
        auto* icon = new IconSquare(row.symbol, Qt::transparent, 32, 8, 15, card);
        const QColor tint = index == 0 ? systemBlue() : index == 1 ? systemPurple() : systemOrange();
        if (row.granted)
            icon->set(QStringLiteral("checkmark"), systemGreen(), true);
        else
            icon->set(row.symbol, tint, false);
        line->addWidget(icon, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(plainLabel(row.title, systemFont(13, QFont::DemiBold), card));
        auto* detail = plainLabel(row.detail, systemFont(11), card, true);
        setTextColor(detail, secondaryColor(card));
        texts->addWidget(detail);
        line->addLayout(texts, 1);
        line->addSpacing(12);
        if (row.granted) {
            auto* granted = plainLabel(QStringLiteral("Granted"), systemFont(12, QFont::Medium), card);
            setTextColor(granted, systemGreen());
            line->addWidget(granted, 0, Qt::AlignVCenter);
        } else {
            // Nothing can be asked for on X11: the button reads the desktop again at once instead of
            // waiting for the next refresh.
            auto* button = new TessButton(QStringLiteral("Check Again"), card);
            button->setProminent(prominent == row.title);
            button->setAccessibleName(QStringLiteral("Check ") + row.title + QStringLiteral(" again"));
            connect(button, &TessButton::clicked, &m_app, &AppModel::refresh);
            line->addWidget(button, 0, Qt::AlignVCenter);
            m_buttons[std::size_t(index)] = button;
        }
        m_rows->addWidget(card);
        ++index;
    }
    m_skip->setVisible(permissions.missing() > 0);
    // Beside rows that ask for an X11 session, a note on what X11 asks for says nothing.
    m_note->setVisible(!permissions.wayland);
}

} // namespace tessellon::app

#include "moc_RecordingStep.cpp"
