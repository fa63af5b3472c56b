// SPDX-License-Identifier: MIT
#include "Tessellon/App/Feedback/FeedbackView.h"

#include "Tessellon/App/Feedback/FeedbackModel.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tessellon::app {

namespace {

// Pixel sizes of the text styles the form uses.
constexpr double caption = 11;
constexpr double callout = 12;
constexpr double body = 13;

QLabel* text(const QString& content, QWidget* parent, double pixels, bool bold = false)
{
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(systemFont(pixels, bold ? QFont::DemiBold : QFont::Normal));
    return label;
}

void tint(QLabel* label, qreal alpha, QColor colour = {})
{
    QPalette palette = label->palette();
    if (!colour.isValid())
        colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(float(alpha));
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// The rounded field look: text colour at 6 % inside, at 10 % as a 1-pixel outline.
QString fieldStyle(const QWidget* widget, const char* type)
{
    const QColor ink = widget->palette().color(QPalette::WindowText);
    return QStringLiteral("%1 { background: rgba(%2,%3,%4,15); border: 1px solid rgba(%2,%3,%4,26); border-radius: 8px; padding: 7px 10px; }")
        .arg(QLatin1String(type))
        .arg(ink.red())
        .arg(ink.green())
        .arg(ink.blue());
}

QPixmap thumbnail(const QImage& image)
{
    // Scaled in full colour: smooth scaling keeps an indexed or 1-bit picture in its own format,
    // which turns every grey of the scaling into dithered noise.
    const QImage scaled = image.convertToFormat(QImage::Format_ARGB32_Premultiplied).scaledToHeight(44 * 2, Qt::SmoothTransformation);
    QPixmap out(scaled.size());
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(out.rect()), 10, 10);
    painter.setClipPath(clip);
    painter.drawImage(0, 0, scaled);
    painter.setClipping(false);
    painter.setPen(QPen(QColor(0, 0, 0, 38), 2));
    painter.drawRoundedRect(QRectF(out.rect()).adjusted(1, 1, -1, -1), 9, 9);
    out.setDevicePixelRatio(2);
    return out;
}

// One symbol of the symbol set, drawn at a fixed size.
const QColor orange(0xff, 0x95, 0x00);
const QColor blue(0x0a, 0x84, 0xff);

} // namespace

FeedbackView::FeedbackView(FeedbackModel& model, std::function<void()> cancel, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_cancel(std::move(cancel))
{
    setFixedWidth(480);
    setAcceptDrops(true);
    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);

    auto* form = new QWidget(this);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(4);
    heading->addWidget(text(model.request().title, form, 22, true));
    if (model.hasAddress()) {
        auto* detail = text(model.request().detail, form, callout);
        detail->setWordWrap(true);
        tint(detail, 0.6);
        heading->addWidget(detail);
    } else {
        // Said before anything is typed, in place of a promise this build can't keep.
        auto* notice = new QWidget(form);
        notice->setObjectName(QStringLiteral("noAddress"));
        auto* noticeRow = new QHBoxLayout(notice);
        noticeRow->setContentsMargins(0, 0, 0, 0);
        noticeRow->setSpacing(6);
        noticeRow->addWidget(new SymbolMark(QStringLiteral("exclamationmark.triangle"), orange, 16, notice), 0, Qt::AlignTop);
        auto* noticeText = text(FeedbackModel::noAddressNotice, notice, callout);
        noticeText->setWordWrap(true);
        tint(noticeText, 1.0, orange);
        noticeRow->addWidget(noticeText, 1);
        heading->addWidget(notice);
    }
    column->addLayout(heading);

    m_message = new QPlainTextEdit(form);
    m_message->setPlainText(model.message());
    m_message->setPlaceholderText(model.request().placeholder);
    // The fields have no label beside them; a screen reader gets a name, and the prompt the empty
    // field shows as its description.
    m_message->setAccessibleName(QStringLiteral("Message"));
    m_message->setAccessibleDescription(model.request().placeholder);
    m_message->setFixedHeight(140);
    m_message->setFont(systemFont(body));
    m_message->setTabChangesFocus(true);
    m_message->setAcceptDrops(false);
    m_message->setStyleSheet(fieldStyle(this, "QPlainTextEdit"));
    m_message->installEventFilter(this);
    column->addWidget(m_message);
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] { m_model.setMessage(m_message->toPlainText()); });

    m_email = new QLineEdit(model.email(), form);
    m_email->setPlaceholderText(model.request().emailPrompt);
    m_email->setAccessibleName(QStringLiteral("Email"));
    m_email->setAccessibleDescription(model.request().emailPrompt);
    m_email->setFont(systemFont(body));
    m_email->setAcceptDrops(false);
    m_email->setStyleSheet(fieldStyle(this, "QLineEdit"));
    m_email->installEventFilter(this);
    column->addWidget(m_email);
    connect(m_email, &QLineEdit::textEdited, this, [this](const QString& value) { m_model.setEmail(value); });

    auto* shotRow = new QHBoxLayout;
    shotRow->setSpacing(12);
    m_withShot = new QWidget(form);
    auto* withRow = new QHBoxLayout(m_withShot);
    withRow->setContentsMargins(0, 0, 0, 0);
    withRow->setSpacing(12);
    m_thumbnail = new QLabel(m_withShot);
    m_thumbnail->setObjectName(QStringLiteral("thumbnail"));
    withRow->addWidget(m_thumbnail);
    auto* remove = new TessButton(QStringLiteral("Remove"), m_withShot);
    remove->setControlSize(TessButton::ControlSize::small);
    withRow->addWidget(remove);
    connect(remove, &TessButton::clicked, this, [this] { m_model.setScreenshot({}); });
    m_withoutShot = new QWidget(form);
    auto* withoutRow = new QHBoxLayout(m_withoutShot);
    withoutRow->setContentsMargins(0, 0, 0, 0);
    withoutRow->setSpacing(12);
    auto* add = new TessButton(QStringLiteral("Add Screenshot…"), m_withoutShot);
    withoutRow->addWidget(add);
    connect(add, &TessButton::clicked, this, [this] { m_model.chooseScreenshot(window()); });
    auto* hint = text(QStringLiteral("or paste or drop one"), m_withoutShot, caption);
    tint(hint, 0.6);
    withoutRow->addWidget(hint);
    shotRow->addWidget(m_withShot);
    shotRow->addWidget(m_withoutShot);
    shotRow->addStretch(1);
    column->addLayout(shotRow);

    QString facts = QStringLiteral("Also sends ");
    if (model.request().context)
        facts += *model.request().context + QStringLiteral(" · ");
    facts += QStringLiteral("Tessellon ") + model.details().version + QStringLiteral(" · ") + model.details().os;
    if (!model.details().model.isEmpty())
        facts += QStringLiteral(" · ") + model.details().model;
    auto* footnote = text(facts, form, caption);
    footnote->setWordWrap(true);
    tint(footnote, 0.6);
    column->addWidget(footnote);

    m_errorRow = new QWidget(form);
    auto* errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(6);
    errorLayout->addWidget(new SymbolMark(QStringLiteral("exclamationmark.triangle"), orange, 16, m_errorRow), 0, Qt::AlignTop);
    m_errorText = text(QString(), m_errorRow, callout);
    m_errorText->setWordWrap(true);
    tint(m_errorText, 1.0, orange);
    errorLayout->addWidget(m_errorText, 1);
    column->addWidget(m_errorRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancelButton = new TessButton(QStringLiteral("Cancel"), form);
    cancelButton->setControlSize(TessButton::ControlSize::large);
    buttons->addWidget(cancelButton);
    connect(cancelButton, &TessButton::clicked, this, [this] { m_cancel(); });
    m_send = new TessButton(QString(), form);
    m_send->setControlSize(TessButton::ControlSize::large);
    m_send->setProminent(true);
    buttons->addWidget(m_send);
    connect(m_send, &TessButton::clicked, this, [this] { m_model.send(); });
    column->addLayout(buttons);
    m_pages->addWidget(form);
    if (!model.hasAddress())
        for (QWidget* input : {static_cast<QWidget*>(m_message), static_cast<QWidget*>(m_email), static_cast<QWidget*>(add)})
            input->setEnabled(false);

    auto* thanks = new QWidget(this);
    auto* thanksColumn = new QVBoxLayout(thanks);
    thanksColumn->setContentsMargins(24, 24, 24, 24);
    thanksColumn->setSpacing(12);
    thanksColumn->addStretch(1);
    thanksColumn->addWidget(new SymbolMark(QStringLiteral("paperplane.fill"), blue, 36, thanks), 0, Qt::AlignHCenter);
    m_thanks = text(QString(), thanks, 20, true);
    m_thanks->setAlignment(Qt::AlignHCenter);
    m_thanks->setWordWrap(true);
    thanksColumn->addWidget(m_thanks);
    m_thanksDetail = text(QString(), thanks, callout);
    m_thanksDetail->setAlignment(Qt::AlignHCenter);
    m_thanksDetail->setWordWrap(true);
    tint(m_thanksDetail, 0.6);
    thanksColumn->addWidget(m_thanksDetail);
    thanksColumn->addStretch(1);
    m_pages->addWidget(thanks);

    connect(&model, &FeedbackModel::changed, this, &FeedbackView::refresh);
    refresh();
}

void FeedbackView::refresh()
{
    if (m_model.sent() && m_pages->currentIndex() == 0) {
        const QSize size = m_pages->widget(0)->size();
        m_pages->setCurrentIndex(1);
        m_pages->widget(1)->setMinimumHeight(size.height());
        if (m_model.sentByMail()) {
            m_thanks->setText(QStringLiteral("It's in your mail program"));
            m_thanksDetail->setText(m_model.screenshot().isNull() ? QStringLiteral("Send it from there.")
                                                                  : QStringLiteral("Send it from there; attach the screenshot yourself."));
        } else {
            m_thanks->setText(QStringLiteral("Thanks, it's on its way"));
            m_thanksDetail->clear();
        }
        auto* effect = new QGraphicsOpacityEffect(m_pages->widget(1));
        m_pages->widget(1)->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", effect);
        fade->setDuration(350);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setEasingCurve(QEasingCurve::OutBack);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    const bool hasShot = !m_model.screenshot().isNull();
    m_withShot->setVisible(hasShot);
    m_withoutShot->setVisible(!hasShot);
    if (hasShot)
        m_thumbnail->setPixmap(thumbnail(m_model.screenshot()));
    m_errorRow->setVisible(m_model.error().has_value());
    m_errorText->setText(m_model.error().value_or(QString()));
    m_send->setText(m_model.sending() ? QStringLiteral("Sending…") : QStringLiteral("Send"));
    m_send->setEnabled(m_model.canSend());
}

bool FeedbackView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        if (auto image = FeedbackModel::pastedImage(QApplication::clipboard()->mimeData())) {
            m_model.setScreenshot(*image);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FeedbackView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        m_cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FeedbackView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void FeedbackView::dropEvent(QDropEvent* event)
{
    for (const auto& url : event->mimeData()->urls()) {
        if (!url.isLocalFile())
            continue;
        QImage image(url.toLocalFile());
        if (!image.isNull()) {
            m_model.setScreenshot(image);
            event->acceptProposedAction();
            return;
        }
    }
    event->ignore();
}

} // namespace tessellon::app

#include "moc_FeedbackView.cpp"
