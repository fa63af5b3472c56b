// SPDX-License-Identifier: MIT
#include "Tessellon/App/Import/FileRow.h"

#include "IslandSpec/ReviewConcerns.h"
#include "Tessellon/App/Import/ImportPieces.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/Base/HandOff.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tessellon::app {

namespace {

// The header as a button without chrome: its row of views is the label, the whole row clickable.
class HeaderButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }

protected:
    void paintEvent(QPaintEvent*) override {}
};

class Chevron : public QWidget {
public:
    Chevron(bool shown, QWidget* parent)
        : QWidget(parent)
        , m_shown(shown)
    {
        setFixedSize(12, 12);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setTurned(bool turned)
    {
        m_turned = turned;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_shown)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        if (m_turned)
            painter.rotate(90);
        paintSymbol(painter, QRectF(-5, -5, 10, 10), QStringLiteral("chevron.right"), secondaryColor(this));
    }

private:
    bool m_shown;
    bool m_turned = false;
};

} // namespace

FileRow::FileRow(spec::WidgetReview::File file, QWidget* parent)
    : QWidget(parent)
    , m_file(std::move(file))
    , m_header(new HeaderButton(this))
    , m_chevron(new Chevron(m_file.text.has_value(), m_header))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    const QString name = visibleLine(m_file.name);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    auto* label = textLabel(name, monospacedFont(13), primaryColor(this), m_header, false);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A file that can't be opened is still named as plainly as the others.
    QPalette colors = label->palette();
    colors.setColor(QPalette::Disabled, QPalette::WindowText, primaryColor(this));
    label->setPalette(colors);
    row->addWidget(label, 0, Qt::AlignVCenter);
    for (const auto& flag : m_file.flags) {
        const spec::Concern look = spec::Concern::flag(spec::Concern::kind(flag), {});
        auto* chip = new Capsule(fromUTF8(look.symbol), visibleLine(spec::Concern::chip(flag)), levelColor(look.level),
            {11, QFont::Medium, 7, 2, 0.12}, m_header);
        chip->setToolTip(visibleLine(flag));
        chip->setAccessibleDescription(visibleLine(flag));
        m_chips << chip;
        row->addWidget(chip, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    m_header->setEnabled(m_file.text.has_value());
    m_header->setAccessibleName(name);
    m_header->setCursor(m_file.text ? Qt::PointingHandCursor : Qt::ArrowCursor);
    column->addWidget(m_header);
    connect(m_header, &QAbstractButton::clicked, this, [this] { setOpen(!m_open); });
}

void FileRow::setOpen(bool open)
{
    if (!m_file.text || open == m_open)
        return;
    m_open = open;
    static_cast<Chevron*>(m_chevron)->setTurned(open);
    if (open && !m_preview) {
        m_preview = new QPlainTextEdit(this);
        m_preview->setReadOnly(true);
        m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_preview->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_preview->setFont(monospacedFont(12));
        m_preview->setFrameShape(QFrame::NoFrame);
        m_preview->setAccessibleName(visibleLine(m_file.name));
        // The row paints the rounded background behind it (a style sheet costs a frame to apply).
        QPalette colors = m_preview->palette();
        colors.setColor(QPalette::Base, Qt::transparent);
        m_preview->setPalette(colors);
        m_preview->viewport()->setAutoFillBackground(false);
        // As tall as its lines, up to the cap; longer texts scroll.
        const auto lines = std::count(m_file.text->begin(), m_file.text->end(), '\n') + 1;
        const double content = double(lines) * QFontMetricsF(m_preview->font()).lineSpacing() + 2 * 10 + 4;
        const int scrollBar = m_preview->horizontalScrollBar()->sizeHint().height();
        m_preview->setFixedHeight(std::min(maxPreviewHeight, int(std::ceil(content)) + scrollBar));
        layout()->addWidget(m_preview);
        // A text of a few hundred kilobytes takes longer to split into lines than a frame lasts: the
        // document is made on a worker and handed over whole.
        handOff(QtConcurrent::run([text = fromUTF8(*m_file.text), font = m_preview->font(), main = thread()] {
            auto document = std::make_unique<QTextDocument>();
            document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
            document->setUndoRedoEnabled(false);
            document->setDefaultFont(font);
            document->setDocumentMargin(10);
            document->setPlainText(text);
            document->moveToThread(main);
            return document;
        }), m_preview, [preview = m_preview](QFuture<std::unique_ptr<QTextDocument>>& made) {
            QTextDocument* document = made.takeResult().release();
            document->setParent(preview);
            preview->setDocument(document);
        });
    }
    if (m_preview)
        m_preview->setVisible(open);
    update();
}

void FileRow::paintEvent(QPaintEvent*)
{
    if (!m_preview || m_preview->isHidden())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(m_preview->geometry()), 8, 8);
    painter.fillPath(background, primaryColor(this, 0.05));
}

} // namespace tessellon::app

#include "moc_FileRow.cpp"
