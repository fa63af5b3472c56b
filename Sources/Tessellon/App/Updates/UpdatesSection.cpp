// SPDX-License-Identifier: MIT
#include "Tessellon/App/Updates/UpdatesSection.h"

#include "Tessellon/Base/HandOff.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/Updates/UpdateModel.h"

#include <QApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace tessellon::app {

namespace {

// The card behind the status and each release: the text colour at 5 % on a rounded rectangle.
class Surface : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(primaryColor(this, 0.05));
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
    }
};

// Pixel sizes of the text styles the section uses.
constexpr double caption = 11;
constexpr double callout = 12;
constexpr double body = 13;

QLabel* label(const QString& text, QWidget* parent, double pixels = body, bool bold = false)
{
    auto* out = new QLabel(text, parent);
    out->setTextFormat(Qt::PlainText);
    out->setFont(systemFont(pixels, bold ? QFont::DemiBold : QFont::Normal));
    return out;
}

void secondary(QLabel* label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondaryColor(label));
    label->setPalette(palette);
}

// A note as Markdown: HTML in it is shown as text, links are not followed, nothing is fetched.
// Runs on a worker: the conversion's cost grows faster than the note's length.
QString noteHtml(const QString& note)
{
    QTextDocument document;
    document.setMarkdown(note, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML));
    if (document.isEmpty())
        return note.toHtmlEscaped();
    return document.toHtml();
}

QString qt(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

QString UpdatesSection::formatted(const QString& date, const QLocale& locale)
{
    static const QRegularExpression shape(QRegularExpression::anchoredPattern(QStringLiteral("\\d{4}-\\d{2}-\\d{2}")));
    const QDate day = shape.match(date).hasMatch() ? QDate::fromString(date, Qt::ISODate) : QDate();
    if (!day.isValid())
        return date;
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kLong, icu::Locale(locale.name().toUtf8().constData())));
    if (!format)
        return date;
    // The written day, whatever the user's zone: midnight UTC formatted in UTC.
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
    const UDate moment = double(QDate(1970, 1, 1).daysTo(day)) * 86400000.0;
    icu::UnicodeString out;
    format->format(moment, out);
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

QString UpdatesSection::status(const UpdateModel& updates)
{
    using Kind = UpdatePhase::Kind;
    if (!updates.hasUpdater())
        return QStringLiteral("A development build; it's rebuilt from the repo instead of updating itself.");
    const auto& phase = updates.phase();
    const QString version = updates.pending() ? qt(updates.pending()->version) : QString();
    switch (phase.kind) {
    case Kind::idle:
        return QStringLiteral("Checks for updates every day and gets them ready in the background.");
    case Kind::checking:
        return QStringLiteral("Checking for updates…");
    case Kind::upToDate:
        return QStringLiteral("You're up to date.");
    case Kind::downloading: {
        QString text = QStringLiteral("Downloading");
        if (updates.pending())
            text += u' ' + version;
        text += u'…';
        if (phase.progress)
            text += u' ' + QString::number(static_cast<int>(std::clamp(*phase.progress, 0.0, 1.0) * 100)) + u'%';
        return text;
    }
    case Kind::installing:
        return QStringLiteral("Installing…");
    case Kind::ready:
        return QStringLiteral("Tessellon ") + version + QStringLiteral(" is ready. Install now, or it installs when you quit.");
    case Kind::available:
        return QStringLiteral("Tessellon ") + version + QStringLiteral(" is out. Your system's package manager installs it.");
    case Kind::failed:
        return QStringLiteral("Couldn't check for updates: ") + phase.message;
    case Kind::installFailed:
        return QStringLiteral("Couldn't update: ") + phase.message;
    }
    return {};
}

UpdatesSection::UpdatesSection(UpdateModel& updates, QWidget* parent)
    : QWidget(parent)
    , m_updates(updates)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(label(QStringLiteral("Updates"), this, body, true));

    auto* card = new Surface(this);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(14);
    auto* icon = new QLabel(card);
    const QIcon appIcon = QIcon::fromTheme(QStringLiteral("sh.tessellon.Tessellon"), QIcon(QStringLiteral(":/tessellon/updates/sh.tessellon.Tessellon.svg")));
    icon->setPixmap(appIcon.pixmap(QSize(44, 44)));
    icon->setFixedSize(44, 44);
    row->addWidget(icon);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(label(QStringLiteral("Tessellon ") + updates.version(), card, 15, true));
    m_status = label(QString(), card, callout);
    m_status->setWordWrap(true);
    secondary(m_status);
    lines->addWidget(m_status);
    row->addLayout(lines, 1);
    row->addSpacing(16);
    m_button = new TessButton(QString(), card);
    row->addWidget(m_button);
    column->addWidget(card);
    connect(m_button, &TessButton::clicked, this, [this] {
        if (m_updates.phase().kind == UpdatePhase::Kind::ready)
            m_updates.install();
        else
            m_updates.checkForUpdates();
    });

    m_pendingSlot = new QVBoxLayout;
    m_pendingSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_pendingSlot);

    if (!updates.releases().empty()) {
        column->addSpacing(8);
        column->addWidget(label(QStringLiteral("What's New"), this, body, true));
        for (const auto& release : updates.releases())
            column->addWidget(releaseBlock(release.version, release.notes, release.date, qt(release.version)));
    }

    connect(&updates, &UpdateModel::phaseChanged, this, &UpdatesSection::refresh);
    connect(&updates, &UpdateModel::pendingChanged, this, &UpdatesSection::refresh);
    refresh();
}

QWidget* UpdatesSection::releaseBlock(const std::string& version, const std::vector<std::string>& notes,
                                      const std::optional<std::string>& date, const QString& title)
{
    auto* block = new Surface(this);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(label(title, block, body, true));
    if (qt(version) == m_updates.version()) {
        auto* badge = label(QStringLiteral("This version"), block, caption, true);
        badge->setStyleSheet(QStringLiteral("QLabel { color: white; background: #0a84ff; border-radius: 8px; padding: 1px 6px; }"));
        titleRow->addWidget(badge);
    }
    titleRow->addStretch(1);
    if (date) {
        auto* when = label(formatted(qt(*date)), block, caption);
        secondary(when);
        titleRow->addWidget(when);
    }
    column->addLayout(titleRow);
    std::vector<QPointer<QLabel>> labels;
    QStringList texts;
    for (const auto& note : notes) {
        auto* noteRow = new QHBoxLayout;
        noteRow->setSpacing(8);
        auto* bullet = label(QStringLiteral("•"), block);
        secondary(bullet);
        noteRow->addWidget(bullet, 0, Qt::AlignTop);
        // Shown as written until its formatted form is ready.
        auto* text = label(qt(note), block);
        text->setObjectName(QStringLiteral("note"));
        text->setWordWrap(true);
        text->setOpenExternalLinks(false);
        text->setTextInteractionFlags(Qt::NoTextInteraction);
        noteRow->addWidget(text, 1);
        column->addLayout(noteRow);
        labels.emplace_back(text);
        texts << qt(note);
    }
    if (!texts.isEmpty())
        handOff(QtConcurrent::run([texts] {
            QStringList html;
            for (const QString& text : texts)
                html << noteHtml(text);
            return html;
        }),
            this, [labels = std::move(labels)](const QStringList& html) {
                // A block that was replaced meanwhile has taken its labels with it.
                for (std::size_t i = 0; i < labels.size(); ++i)
                    if (QLabel* text = labels[i]) {
                        text->setTextFormat(Qt::RichText);
                        text->setText(html[static_cast<qsizetype>(i)]);
                    }
            });
    return block;
}

void UpdatesSection::refresh()
{
    using Kind = UpdatePhase::Kind;
    const auto kind = m_updates.phase().kind;
    m_status->setText(status(m_updates));
    if (kind == Kind::ready) {
        m_button->setText(QStringLiteral("Install & Restart"));
        m_button->setEnabled(true);
        m_button->setProminent(true);
    } else {
        m_button->setText(QStringLiteral("Check for Updates"));
        m_button->setProminent(false);
        m_button->setEnabled(m_updates.hasUpdater() && kind != Kind::downloading && kind != Kind::checking && kind != Kind::installing);
    }

    if (m_pendingBlock) {
        m_pendingSlot->removeWidget(m_pendingBlock);
        m_pendingBlock->hide();
        m_pendingBlock->deleteLater();
        m_pendingBlock = nullptr;
    }
    const auto& pending = m_updates.pending();
    if ((kind == Kind::ready || kind == Kind::available) && pending && !pending->notes.empty()) {
        m_pendingBlock = releaseBlock(pending->version, pending->notes, std::nullopt, QStringLiteral("Coming in ") + qt(pending->version));
        m_pendingSlot->addWidget(m_pendingBlock);
    }
}

} // namespace tessellon::app

#include "moc_UpdatesSection.cpp"
