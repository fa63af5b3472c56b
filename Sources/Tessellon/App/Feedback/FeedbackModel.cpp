// SPDX-License-Identifier: MIT
#include "Tessellon/App/Feedback/FeedbackModel.h"

#include "Platform/Defaults.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QMimeDatabase>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace tessellon::app {

namespace {

const QString emailKey = QStringLiteral("feedbackEmail");
constexpr int thanksMs = 1600;

QString trimmedBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<QImage> loadImage(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

QString readLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(256)).trimmed();
}

} // namespace

FeedbackDetails FeedbackDetails::current()
{
    return {QStringLiteral(TESSELLON_VERSION), QSysInfo::prettyProductName(), readLine(QStringLiteral("/sys/class/dmi/id/product_name"))};
}

QUrl FeedbackModel::buildAddress()
{
    const QString option = QStringLiteral(TESSELLON_FEEDBACK_ADDRESS);
    if (option.startsWith(u"mailto:"))
        return QUrl(option);
    QUrl url(option);
    if (url.scheme() != u"https" || url.host().isEmpty())
        return {};
    url.setPath(QStringLiteral("/feedback"));
    return url;
}

FeedbackModel::FeedbackModel(FeedbackRequest request, platform::Defaults& defaults, QUrl address, QObject* parent)
    : QObject(parent)
    , m_request(std::move(request))
    , m_defaults(defaults)
    , m_address(std::move(address))
    , m_details(FeedbackDetails::current())
    , m_message(m_request.prefill)
    , m_email(defaults.string(emailKey, QString()))
{
}

void FeedbackModel::setMessage(const QString& message)
{
    if (message == m_message)
        return;
    m_message = message;
    emit changed();
}

void FeedbackModel::setEmail(const QString& email)
{
    if (email == m_email)
        return;
    m_email = email;
    emit changed();
}

void FeedbackModel::setScreenshot(const QImage& image)
{
    m_screenshot = image;
    emit changed();
}

bool FeedbackModel::hasAddress() const
{
    return (m_address.scheme() == u"https" && !m_address.host().isEmpty()) || m_address.scheme() == u"mailto";
}

bool FeedbackModel::canSend() const
{
    if (!hasAddress() || m_sending || m_message.trimmed().isEmpty())
        return false;
    if (!m_request.requiresEmail)
        return true;
    static const QRegularExpression shape(QRegularExpression::anchoredPattern(QStringLiteral("[^@\\s]+@[^@\\s]+\\.[^@\\s]+")));
    return shape.match(trimmedBlanks(m_email)).hasMatch();
}

void FeedbackModel::chooseScreenshot(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Choose a screenshot to send with your feedback."));
    dialog.setFileMode(QFileDialog::ExistingFile);
    QStringList types;
    for (const auto& type : QImageReader::supportedMimeTypes())
        types << QString::fromLatin1(type);
    dialog.setMimeTypeFilters(types);
    dialog.selectMimeTypeFilter(QStringLiteral("image/png"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    setScreenshot(loadImage(dialog.selectedFiles().constFirst()).value_or(QImage()));
}

std::optional<QImage> FeedbackModel::pastedImage(const QMimeData* data)
{
    if (!data)
        return std::nullopt;
    const auto urls = data->urls();
    if (!urls.isEmpty() && urls.constFirst().isLocalFile()) {
        const QString path = urls.constFirst().toLocalFile();
        const auto type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
        if (type.isValid() && !type.isDefault() && type.name().startsWith(u"image/"))
            return loadImage(path);
    }
    if (data->hasFormat(QStringLiteral("image/png")) || data->hasFormat(QStringLiteral("image/tiff")) || data->hasImage()) {
        QImage image = qvariant_cast<QImage>(data->imageData());
        if (image.isNull())
            image.loadFromData(data->data(QStringLiteral("image/png")));
        if (image.isNull())
            return std::nullopt;
        return image;
    }
    return std::nullopt;
}

std::optional<QByteArray> FeedbackModel::jpeg(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    const double factor = std::min(1.0, 2000.0 / double(std::max(image.width(), image.height())));
    const int width = static_cast<int>(std::floor(double(image.width()) * factor));
    const int height = static_cast<int>(std::floor(double(image.height()) * factor));
    if (width <= 0 || height <= 0)
        return std::nullopt;
    // JPEG has no alpha: transparent parts go out white, as they look on a page.
    QImage canvas(width, height, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, width, height), image);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(70);
    if (!writer.write(canvas))
        return std::nullopt;
    return bytes;
}

QByteArray FeedbackModel::body() const
{
    QJsonObject object;
    QString text = m_message;
    if (m_request.context)
        text += QStringLiteral("\n\n") + *m_request.context;
    object.insert(QStringLiteral("message"), text);
    object.insert(QStringLiteral("version"), m_details.version);
    object.insert(QStringLiteral("os"), m_details.os);
    object.insert(QStringLiteral("model"), m_details.model);
    const QString email = trimmedBlanks(m_email);
    if (!email.isEmpty())
        object.insert(QStringLiteral("email"), email);
    if (!m_screenshot.isNull()) {
        if (const auto bytes = jpeg(m_screenshot))
            object.insert(QStringLiteral("screenshot"), QString::fromLatin1(bytes->toBase64()));
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void FeedbackModel::send()
{
    if (!canSend())
        return;
    m_sending = true;
    m_error.reset();
    const QString email = trimmedBlanks(m_email);
    if (email.isEmpty())
        m_defaults.remove(emailKey);
    else
        m_defaults.setString(emailKey, email);
    emit changed();
    if (m_address.scheme() == u"mailto")
        mail();
    else
        post();
}

void FeedbackModel::post()
{
    QNetworkRequest request(m_address);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(60000);
    // Feedback is never sent over plain http, redirected or not.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    auto* reply = m_network.post(request, body());
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            failed(QStringLiteral("Couldn't reach Tessellon's server. Check your connection and try again."));
            return;
        }
        const int code = status.toInt();
        if (code == 200) {
            succeeded(false);
            return;
        }
        const auto answer = QJsonDocument::fromJson(reply->read(1 << 20));
        const auto text = answer.object().value(u"error");
        if (answer.isObject() && text.isString())
            failed(text.toString());
        else
            failed(QStringLiteral("Something went wrong (%1). Try again in a bit.").arg(code));
    });
}

void FeedbackModel::mail()
{
    QString text = m_message;
    if (m_request.context)
        text += QStringLiteral("\n\n") + *m_request.context;
    text += QStringLiteral("\n\n—\nTessellon %1 · %2").arg(m_details.version, m_details.os);
    if (!m_details.model.isEmpty())
        text += QStringLiteral(" · ") + m_details.model;
    QUrl url = m_address;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QString::fromLatin1(QUrl::toPercentEncoding(m_request.title)));
    query.addQueryItem(QStringLiteral("body"), QString::fromLatin1(QUrl::toPercentEncoding(text)));
    url.setQuery(query);
    if (QDesktopServices::openUrl(url))
        succeeded(true);
    else
        failed(QStringLiteral("Couldn't open your mail program. Write to %1 instead.").arg(m_address.path()));
}

void FeedbackModel::succeeded(bool byMail)
{
    m_sent = true;
    m_sentByMail = byMail;
    emit changed();
    QTimer::singleShot(thanksMs, Qt::PreciseTimer, this, [this] {
        onDone();
        m_sending = false;
        emit changed();
    });
}

void FeedbackModel::failed(const QString& sentence)
{
    m_error = sentence;
    m_sending = false;
    emit changed();
}

} // namespace tessellon::app

#include "moc_FeedbackModel.cpp"
