// SPDX-License-Identifier: MIT
#include "Tessellon/App/Icons/IconPicker.h"

#include "IslandSpec/FileBytes.h"
#include "IslandSpec/WidgetFolders.h"
#include "Tessellon/App/Icons/AuroraIcon.h"
#include "Tessellon/App/Icons/CurrentIcon.h"
#include "Tessellon/App/Icons/IconChoices.h"
#include "Tessellon/App/Icons/IconDraft.h"
#include "Tessellon/App/Icons/IconName.h"
#include "Tessellon/App/Icons/SymbolCatalog.h"
#include "Tessellon/App/MainWindow/TessButton.h"
#include "Tessellon/Base/HandOff.h"
#include "Tessellon/Widgets/Controller/WidgetController.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>

namespace tessellon::app {

namespace {

QString sentence(std::string text)
{
    if (!text.empty() && text.front() >= 'a' && text.front() <= 'z')
        text.front() = static_cast<char>(text.front() - 'a' + 'A');
    if (!text.empty() && text.back() != '.')
        text += '.';
    return QString::fromStdString(text);
}

// What went wrong with a file, as the end of a sentence shown to the user.
QString describe(const std::filesystem::filesystem_error& error)
{
    if (error.code() == std::errc::file_too_large)
        return QStringLiteral("The file is larger than 20 MB.");
    if (error.code() == std::errc::invalid_argument)
        return QStringLiteral("It isn't a regular file.");
    return sentence(error.code().message());
}

struct ImageRead {
    QByteArray bytes;
    std::optional<QString> failure;
};

ImageRead readImageFile(const std::string& path)
{
    try {
        return {QByteArray::fromStdString(spec::readFileBytes(path, IconPicker::maxImageBytes, spec::Links::follow)), std::nullopt};
    } catch (const std::filesystem::filesystem_error& error) {
        return {{}, describe(error)};
    } catch (const std::exception& error) {
        return {{}, sentence(error.what())};
    }
}

const QString imageFilter = QStringLiteral(
    "Images (*.png *.PNG *.jpg *.JPG *.jpeg *.JPEG *.webp *.WEBP *.tif *.TIF *.tiff *.TIFF *.gif *.GIF *.bmp *.BMP *.svg *.SVG)");

} // namespace

IconPicker::IconPicker(widgets::WidgetController& widgets, std::string id, std::function<void(const QString&)> problem,
    QWidget* parent)
    : QWidget(parent)
    , m_widgets(widgets)
    , m_editing(widgets)
    , m_id(std::move(id))
    , m_problem(std::move(problem))
    , m_draft(new IconDraft(SymbolCatalog::standard(), this))
    , m_current(new CurrentIcon(this))
    , m_button(new TessButton(QStringLiteral("Choose…"), this))
    , m_choices(new IconChoices(*m_draft, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(m_current, 0, Qt::AlignVCenter);
    layout->addWidget(m_button, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    m_button->setAccessibleDescription(QStringLiteral("The widget's icon"));

    connect(m_button, &QAbstractButton::clicked, this, &IconPicker::open);
    connect(m_choices, &IconChoices::use, this, &IconPicker::use);
    connect(m_choices, &IconChoices::chooseImage, this, &IconPicker::chooseImage);
    connect(m_choices, &IconChoices::remove, this, &IconPicker::remove);
    // The notice comes before the change is stored.
    connect(&m_widgets, &widgets::WidgetController::willChange, this, &IconPicker::refresh, Qt::QueuedConnection);
    refresh();
}

IconPicker::~IconPicker()
{
    if (m_panel)
        m_panel->deleteLater();
}

bool IconPicker::isPicking() const
{
    return m_choices->isVisible();
}

std::optional<std::string> IconPicker::iconName() const
{
    const auto spec = m_editing.spec(m_id);
    return spec ? spec->icon : std::nullopt;
}

void IconPicker::refresh()
{
    const auto icon = iconName();
    m_current->setIcon(m_editing.folder(m_id), icon);
    m_button->setText(icon ? QStringLiteral("Change…") : QStringLiteral("Choose…"));
    m_button->updateGeometry();
    m_choices->setRemovable(icon.has_value());
}

void IconPicker::open()
{
    const auto icon = iconName();
    m_draft->start(icon);
    m_choices->setRemovable(icon.has_value());
    m_choices->popUp(*m_button);
}

void IconPicker::use()
{
    const IconGradient& gradient = m_draft->color();
    const AuroraIcon tile{m_draft->symbol().toStdString(), toQColor(gradient.from), toQColor(gradient.to)};
    // Drawn here, where the symbol set's pictures live; encoding, the slower half, on a worker.
    const QImage picture = tile.image(AuroraIcon::pngScale);
    const std::string name = m_draft->fileName();
    const std::uint64_t request = ++m_latest;
    QPointer<IconPicker> self(this);
    handOff(QtConcurrent::run(&AuroraIcon::encode, picture), this, [self, request, name](const std::optional<QByteArray>& png) {
        if (!self || request != self->m_latest)
            return;
        if (png)
            self->save(widgets::WidgetEditing::Icon{*png, name});
        else
            self->m_problem(QStringLiteral("Couldn't draw that icon."));
        emit self->handled();
    });
}

void IconPicker::chooseImage()
{
    ++m_latest;
    m_choices->close();
    if (m_panel)
        m_panel->close();
    auto* panel = new QFileDialog(window(), QStringLiteral("Choose Image"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setNameFilter(imageFilter);
    panel->setWindowModality(Qt::WindowModal);
    connect(panel, &QFileDialog::fileSelected, this, &IconPicker::readImage);
    m_panel = panel;
    panel->open();
}

void IconPicker::readImage(const QString& path)
{
    const std::uint64_t request = ++m_latest;
    const std::string file = path.toStdString();
    QPointer<IconPicker> self(this);
    handOff(QtConcurrent::run(readImageFile, file), this, [self, request, file](const ImageRead& read) {
        if (!self || request != self->m_latest)
            return;
        if (read.failure)
            self->m_problem(QStringLiteral("Couldn't read that image: ") + *read.failure);
        else
            self->save(widgets::WidgetEditing::Icon{read.bytes, imageIconFileName(file)});
        emit self->handled();
    });
}

void IconPicker::remove()
{
    ++m_latest;
    save(std::nullopt);
}

void IconPicker::save(const std::optional<widgets::WidgetEditing::Icon>& icon)
{
    m_choices->close();
    try {
        m_editing.setIcon(m_id, icon);
        emit changed();
    } catch (const std::filesystem::filesystem_error& error) {
        m_problem(QStringLiteral("Couldn't change the icon: ") + describe(error));
    } catch (const spec::WidgetFolderError& error) {
        m_problem(QStringLiteral("Couldn't change the icon: ") + sentence(error.description()));
    } catch (const std::exception& error) {
        m_problem(QStringLiteral("Couldn't change the icon: ") + sentence(error.what()));
    }
}

} // namespace tessellon::app

#include "moc_IconPicker.cpp"
