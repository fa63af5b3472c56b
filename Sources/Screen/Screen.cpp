// SPDX-License-Identifier: MIT
#include "Screen/Screen.h"

#include "Platform/Applications.h"
#include "Platform/BrowserProcesses.h"
#include "Platform/BrowserTrees.h"
#include "Platform/FirefoxProfiles.h"
#include "Platform/ScreenCapture.h"
#include "Platform/Screens.h"
#include "Platform/SyntheticInput.h"
#include "TessellonCore/AddressHost.h"
#include "TessellonCore/PrivateSites.h"
#include "TessellonCore/Secrets.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegion>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace tessellon::screen {

namespace {

// Narrower windows are tool tips, splash remains and the like, not what the user works in.
constexpr int minimumWindowWidth = 100;
// Reads of a slow browser's window at most (each given more time than the one before).
constexpr int maxBrowserReads = 4;

std::string text(const QString& sentence)
{
    return sentence.toStdString();
}

// Listed even without a label: what a user can act on.
bool isActionable(const QString& role)
{
    static const QSet<QString> actionable{QStringLiteral("AXButton"), QStringLiteral("AXLink"),
        QStringLiteral("AXTextField"), QStringLiteral("AXTextArea"), QStringLiteral("AXCheckBox"),
        QStringLiteral("AXRadioButton"), QStringLiteral("AXPopUpButton"), QStringLiteral("AXMenuButton"),
        QStringLiteral("AXComboBox"), QStringLiteral("AXSlider"), QStringLiteral("AXTab"), QStringLiteral("AXMenuItem"),
        QStringLiteral("AXSearchField"), QStringLiteral("AXCell"), QStringLiteral("AXRow")};
    return actionable.contains(role);
}

constexpr int maxListedDepth = 30;
constexpr int maxIndentLevels = 12;
constexpr qsizetype maxValueLength = 120;

// What the screen shows goes to an agent: its secrets are redacted as stored text's are.
QString redacted(const QString& text)
{
    return QString::fromStdString(core::redactSecrets(text.toStdString()));
}

// A value's beginning, redacted with what follows the cut so no piece of a secret stays.
QString cutValue(const QString& value)
{
    return QString::fromStdString(core::redactedPrefix(value.toStdString(), std::size_t(maxValueLength)));
}

// Whole numbers truncated toward zero; none for what no integer can hold.
std::optional<long long> whole(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        return std::nullopt;
    return static_cast<long long>(std::trunc(value));
}

QString positionPart(const QRect& frame)
{
    if (frame.isEmpty())
        return {};
    const auto x = whole(frame.x() + frame.width() / 2.0), y = whole(frame.y() + frame.height() / 2.0);
    if (!x || !y)
        return {};
    return QStringLiteral(" @ %1,%2 %3×%4").arg(*x).arg(*y).arg(frame.width()).arg(frame.height());
}

} // namespace

Screen::Screen(Facilities facilities, QSet<QString> privateApps)
    : m_facilities(facilities)
{
    setPrivateApps(std::move(privateApps));
}

void Screen::setPrivateApps(QSet<QString> privateApps)
{
    m_privateApps = std::move(privateApps);
    m_private = platform::ApplicationSet(QStringList(m_privateApps.cbegin(), m_privateApps.cend()), m_facilities.applicationIds);
}

QString Screen::nameOf(const platform::WindowInfo& window) const
{
    if (window.applicationId.isEmpty())
        return {};
    if (m_facilities.applications) {
        if (const auto app = m_facilities.applications->find(window.applicationId); app && !app->name.isEmpty())
            return app->name;
    }
    return window.applicationId;
}

bool Screen::isPrivateBrowserWindow(const platform::WindowInfo& window)
{
    return core::windowPrivacy(window.applicationId.toStdString(), window.title.toStdString(), window.privateBrowsing)
        != core::WindowPrivacy::normal;
}

bool Screen::isBrowser(const QString& applicationId)
{
    return core::browserFamily(applicationId.toStdString()) != core::BrowserFamily::none;
}

// A window that names no application can't be matched against the list, so only its title can
// make it private.
bool Screen::isPrivateWindow(const platform::WindowInfo& window) const
{
    if (m_private.contains(window.applicationId))
        return true;
    if (m_readFront && m_readFront->first == window.id && m_readFront->second == window.title)
        return false;
    // Only the front window's address is read: any other browser window may show a private site.
    if (!m_privateSites.empty() && isBrowser(window.applicationId))
        return true;
    if (!isBrowser(window.applicationId) || window.privateBrowsing || isMarkedPrivate(window))
        return isPrivateBrowserWindow(window);
    // A browser's window is judged as the front one is, by its tree too (a Chromium marks its
    // incognito windows in their accessible name only): the window of its process named so.
    std::optional<platform::BrowserWindow> read;
    if (m_facilities.accessibility && window.pid > 0) {
        for (int reads = 0; reads < maxBrowserReads && (!read || read->unfinished); ++reads) {
            read = m_facilities.accessibility->browserWindowTitled(window.pid, window.title);
            if (!read)
                break;
        }
    }
    if (!read || read->unfinished)
        return isPrivateBrowserWindow(window);
    core::BrowserWindowMarks marks;
    if (!read->name.isEmpty())
        marks.name = read->name.toStdString();
    marks.privateIndicator = read->privateIndicator;
    marks.privateSibling = read->privateSibling;
    marks.addressField = read->address.has_value();
    return core::windowPrivacy(window.applicationId.toStdString(), window.title.toStdString(), false, &marks)
        != core::WindowPrivacy::normal;
}

bool Screen::isMarkedPrivate(const platform::WindowInfo& window)
{
    return core::windowPrivacy(window.applicationId.toStdString(), window.title.toStdString())
        == core::WindowPrivacy::privateWindow;
}

QList<platform::WindowInfo> Screen::windowsRead(std::optional<platform::WindowInfo>* front) const
{
    // Only a window private by its process may turn out normal once its profile was read, or, when
    // its program can't be read, once its accessibility tree answered.
    const auto waitedFor = [](const platform::WindowInfo& window) { return window.privateBrowsing && window.pid > 0; };
    const auto treeAsked = [](const platform::WindowInfo& window) {
        return window.privateBrowsing && platform::BrowserProcesses::programUnreadable(window.pid);
    };
    QList<platform::WindowInfo> windows;
    QList<qint64> pids;
    QList<std::pair<quint64, qint64>> trees;
    const auto note = [&](const platform::WindowInfo& window) {
        if (waitedFor(window) && !pids.contains(window.pid))
            pids.append(window.pid);
        if (treeAsked(window))
            trees.append({window.id, window.pid});
    };
    if (front) {
        if (*front)
            note(**front);
    } else {
        windows = m_facilities.windows.windows();
        for (const auto& window : windows)
            note(window);
    }
    bool answered = false;
    if (m_facilities.profileWait > std::chrono::milliseconds(0)) {
        const auto deadline = std::chrono::steady_clock::now() + m_facilities.profileWait;
        const auto left = [&] {
            return std::max(std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()),
                std::chrono::milliseconds(0));
        };
        for (const qint64 pid : pids)
            answered = platform::FirefoxProfiles::awaitAnswer(pid, left()) || answered;
        for (const auto& [id, pid] : trees)
            answered = platform::BrowserTrees::awaitAnswer(id, pid, left()) || answered;
    }
    if (!answered)
        return front ? QList<platform::WindowInfo>() : windows;
    // Read afresh: the tracker's own front is read again only when the worker's notice reaches it.
    windows = m_facilities.windows.windows();
    if (front) {
        const auto id = (*front)->id;
        const auto again = std::find_if(windows.cbegin(), windows.cend(), [id](const auto& window) { return window.id == id; });
        if (again != windows.cend())
            *front = *again;
    }
    return windows;
}

platform::WindowInfo Screen::frontApp() const
{
    // A thread that may wait reads the front now: the test or agent that asks may have seen a
    // change of it that has not reached the tracker's events yet.
    auto front = m_facilities.profileWait > std::chrono::milliseconds(0) ? m_facilities.windows.frontWindowNow()
                                                                          : m_facilities.windows.frontWindow();
    // A fresh tool server asks before any profile was read; it may wait, a GUI thread may not.
    windowsRead(&front);
    if (!front)
        throw Failure("no app in front");
    const auto refuse = [&] { return Failure(text(nameOf(*front) + QStringLiteral(" is private; Tessellon doesn't look at it"))); };
    m_readFront.reset();
    if (!isBrowser(front->applicationId)) {
        if (isPrivateWindow(*front))
            throw refuse();
        return *front;
    }
    if (m_private.contains(front->applicationId) || front->privateBrowsing)
        throw refuse();
    // A browser's window: private, or normal, in any language, by its title and what it shows
    // through accessibility, read as the recorder reads it (a fork of Chromium marks a private
    // window in its accessible name only); a window that can't be told counts as private.
    const auto title = front->title.toStdString();
    std::optional<platform::BrowserWindow> read;
    if (m_facilities.accessibility && front->pid > 0) {
        // A slow browser is asked again; each read goes on where the last one stopped.
        for (int reads = 0; reads < maxBrowserReads && (!read || read->unfinished); ++reads) {
            read = m_facilities.accessibility->browserWindow(front->pid);
            if (!read)
                break;
        }
    }
    core::BrowserWindowMarks marks;
    if (read) {
        if (!read->name.isEmpty())
            marks.name = read->name.toStdString();
        marks.privateIndicator = read->privateIndicator;
        marks.privateSibling = read->privateSibling;
        marks.addressField = read->address.has_value();
    }
    if (core::windowPrivacy(front->applicationId.toStdString(), title, front->privateBrowsing, read ? &marks : nullptr)
        != core::WindowPrivacy::normal)
        throw refuse();
    // A browser showing a private site, or one whose address can't be read, which may show one.
    if (!m_privateSites.empty()) {
        if (!read || !read->address)
            throw refuse();
        // A search being typed hides the page's address; an empty field names no site (Firefox
        // shows a window a page opened and wrote itself so).
        const auto address = core::addressFromField(read->address->trimmed().toStdString());
        if (!address || core::isPrivateSite(address, m_privateSites))
            throw refuse();
    }
    m_readFront.emplace(front->id, front->title);
    return *front;
}

QSize Screen::pictureSize(QSize area)
{
    const int longer = std::max(area.width(), area.height());
    if (longer <= 0)
        return {};
    const double scale = std::min(double(longestSide) / double(longer), 2.0);
    return {int(double(area.width()) * scale), int(double(area.height()) * scale)};
}

QRect Screen::islandRegion(const QRect& display)
{
    const int x = display.x() + int((display.width() - islandWidth) * 0.5);
    return {x, display.y(), islandWidth, islandHeight};
}

QByteArray Screen::encodePng(const core::PixelBuffer& picture, QSize size)
{
    if (!picture.isValid())
        throw Failure("couldn't encode the screenshot");
    // Captures are opaque: without an alpha channel Qt scales them several times faster and the
    // file is smaller.
    const auto format = picture.format == core::PixelFormat::bgrx8 ? QImage::Format_RGB32 : QImage::Format_RGBX8888;
    QImage image(picture.bytes.data(), picture.width, picture.height, picture.stride, format);
    if (size.isValid() && size != image.size())
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || png.isEmpty())
        throw Failure("couldn't encode the screenshot");
    return png;
}

QRect Screen::mainDisplay() const
{
    if (const auto display = m_facilities.screens.primary())
        return display->frame;
    throw Failure("no display");
}

core::PixelBuffer Screen::captureRegion(const QRect& region, bool excludeOwnWindows) const
{
    if (!m_facilities.capture.isSupported())
        throw Failure("the screen can't be captured without an X11 session");
    auto picture = m_facilities.capture.captureRegion(region, excludeOwnWindows);
    if (!picture || !picture->isValid())
        throw Failure("the screen couldn't be captured");
    blackOutPrivateWindows(*picture, QRect(region.topLeft(), QSize(picture->width, picture->height)), excludeOwnWindows);
    return std::move(*picture);
}

// What shows of a private application's window, that is its frame less the windows in front of
// it, is painted black. Our own windows hide nothing when the picture leaves them out.
void Screen::blackOutPrivateWindows(core::PixelBuffer& picture, const QRect& region, bool ownLeftOut) const
{
    QRegion above;
    QRegion hidden;
    for (const auto& window : windowsRead()) {
        // Only what the picture shows of a window is judged (a browser's is read through its tree);
        // a minimised one, or one on another desktop, shows nothing.
        if (const QRegion shown = QRegion(window.frame).subtracted(above) & region;
            window.isShown && !shown.isEmpty() && isPrivateWindow(window))
            hidden += shown;
        // A minimised window keeps its frame in the list but covers nothing.
        if (window.isShown && !(ownLeftOut && window.isOwn))
            above += window.frame;
    }
    hidden &= region;
    for (const QRect& rect : hidden) {
        const QRect local = rect.translated(-region.topLeft());
        for (int y = local.top(); y <= local.bottom(); ++y) {
            auto* row = picture.bytes.data() + std::size_t(y) * std::size_t(picture.stride) + std::size_t(local.left()) * 4;
            // Opaque black in rgba8 and in bgrx8 alike.
            for (int x = 0; x < local.width(); ++x) {
                row[x * 4] = 0;
                row[x * 4 + 1] = 0;
                row[x * 4 + 2] = 0;
                row[x * 4 + 3] = 255;
            }
        }
    }
}

Screen::Shot Screen::screenshot(bool wholeScreen) const
{
    const auto front = frontApp();
    Shot shot;
    shot.app = nameOf(front);

    if (wholeScreen) {
        const QRect display = mainDisplay();
        const auto picture = captureRegion(display, true);
        shot.frame = QRectF(display.topLeft(), QSizeF(picture.width, picture.height));
        shot.png = encodePng(picture, pictureSize({picture.width, picture.height}));
        return shot;
    }

    // The front window first, then the application's other windows front to back.
    std::optional<platform::WindowInfo> chosen;
    auto qualifies = [&](const platform::WindowInfo& window) {
        const bool sameApp = front.pid != 0 ? window.pid == front.pid : window.id == front.id;
        // Another window of a browser may be a private one.
        return sameApp && window.frame.width() > minimumWindowWidth && !isPrivateWindow(window);
    };
    const auto all = windowsRead();
    for (const auto& window : all) {
        if (window.id == front.id && qualifies(window))
            chosen = window;
    }
    for (const auto& window : all) {
        if (!chosen && qualifies(window))
            chosen = window;
    }
    const QString name = shot.app.isEmpty() ? QStringLiteral("the app") : shot.app;
    if (!chosen)
        throw Failure(text(name + QStringLiteral(" has no window on screen")));
    if (!m_facilities.capture.isSupported())
        throw Failure("the screen can't be captured without an X11 session");
    auto picture = m_facilities.capture.captureWindow(chosen->id);
    if (!picture || !picture->isValid())
        throw Failure(text(name + QStringLiteral(" has no window on screen")));
    // The picture is the window's contents, without the title bar and borders the frame has:
    // the caption must give the agent that area, or its clicks land off by the title bar.
    const QRect pictured = m_facilities.capture.windowContentArea(chosen->id).value_or(chosen->frame);
    shot.frame = QRectF(pictured.topLeft(), QSizeF(picture->width, picture->height));
    shot.png = encodePng(*picture, pictureSize({picture->width, picture->height}));
    return shot;
}

QByteArray Screen::islandShot() const
{
    const QRect region = islandRegion(mainDisplay());
    return encodePng(captureRegion(region, false), {islandWidth * 2, islandHeight * 2});
}

QString Screen::roleWords(const QString& role)
{
    static const QRegularExpression boundary(QStringLiteral("([a-z])([A-Z])"));
    QString words = role.startsWith(QLatin1String("AX")) ? role.mid(2) : role;
    words.replace(boundary, QStringLiteral("\\1 \\2"));
    return words.toLower();
}

QString Screen::outline(int maxElements)
{
    if (!m_facilities.accessibility || !m_facilities.accessibility->isSupported())
        throw Failure("Tessellon needs Accessibility access to read the screen");
    const auto front = frontApp();
    const QString name = nameOf(front);
    QString why;
    const auto elements = front.pid > 0 ? m_facilities.accessibility->outline(front.pid, {}, &why) : QList<platform::AccessibleElement>{};
    const QString named = name.isEmpty() ? QStringLiteral("the app") : name;
    // An application that started while accessibility was off shows nothing until started again.
    if (elements.isEmpty() && why == platform::Accessibility::notShown())
        throw Failure(text(named + QStringLiteral(" shows nothing to accessibility; if it started before accessibility was on, start it again")));
    if (elements.isEmpty())
        throw Failure(text(named + QStringLiteral(" has no focused window")));

    m_elements.clear();
    QStringList lines{name + QStringLiteral(" — ") + redacted(elements.first().name)};
    // Depth counts listed ancestors only: an unlisted chain adds no level.
    struct Ancestor {
        int treeDepth;
        bool listed;
    };
    QList<Ancestor> ancestors;
    int listedAncestors = 0;
    int count = 0;
    for (const auto& element : elements) {
        if (count >= maxElements)
            break;
        while (!ancestors.isEmpty() && ancestors.back().treeDepth >= element.depth) {
            listedAncestors -= ancestors.back().listed ? 1 : 0;
            ancestors.removeLast();
        }
        if (listedAncestors >= maxListedDepth)
            continue;
        QString label = redacted(element.name);
        if (label.isEmpty())
            label = redacted(element.description);
        if (label.isEmpty())
            label = cutValue(element.value);
        const bool listed = !label.isEmpty() || isActionable(element.role);
        if (listed) {
            const QString id = QStringLiteral("e") + QString::number(++count);
            m_elements.insert(id, element);
            QString line = QString(2 * std::min(listedAncestors, maxIndentLevels), QLatin1Char(' ')) + id + QLatin1Char(' ')
                + roleWords(element.role);
            if (!label.isEmpty())
                line += QStringLiteral(" \"") + QString(label).replace(QLatin1Char('\n'), QLatin1Char(' ')) + QLatin1Char('"');
            lines.append(line + positionPart(element.frame));
        }
        ancestors.append({element.depth, listed});
        listedAncestors += listed ? 1 : 0;
    }
    if (count >= maxElements)
        lines.append(QStringLiteral("… (more elements not shown)"));
    return lines.join(QLatin1Char('\n'));
}

platform::SyntheticInput& Screen::input() const
{
    if (!m_facilities.input || !m_facilities.input->isSupported())
        throw Failure("input can't be sent without an X11 session");
    return *m_facilities.input;
}

QString Screen::click(const std::optional<QString>& element, const std::optional<QPointF>& at)
{
    frontApp();
    if (element) {
        const auto found = m_elements.constFind(*element);
        if (found == m_elements.constEnd())
            throw Failure(text(QStringLiteral("no element ") + *element + QStringLiteral("; read the screen first")));
        if (m_facilities.accessibility && found->handle != 0 && m_facilities.accessibility->perform(found->handle))
            return QStringLiteral("pressed ") + *element;
        if (found->frame.isEmpty())
            throw Failure(text(*element + QStringLiteral(" has no position")));
        const QRect& frame = found->frame;
        const QPoint centre(int(std::trunc(frame.x() + frame.width() / 2.0)), int(std::trunc(frame.y() + frame.height() / 2.0)));
        if (QString error; !input().click(centre, 1, 1, &error))
            throw Failure(error.isEmpty() ? std::string("the click couldn't be sent") : text(error));
        return QStringLiteral("clicked ") + *element;
    }
    if (at) {
        const auto x = whole(at->x()), y = whole(at->y());
        if (!x || !y || *x < INT_MIN || *x > INT_MAX || *y < INT_MIN || *y > INT_MAX)
            throw Failure("give an element id or x and y");
        if (QString error; !input().click(QPoint(int(*x), int(*y)), 1, 1, &error))
            throw Failure(error.isEmpty() ? std::string("the click couldn't be sent") : text(error));
        return QStringLiteral("clicked %1,%2").arg(*x).arg(*y);
    }
    throw Failure("give an element id or x and y");
}

void Screen::type(const QString& typed)
{
    frontApp();
    if (QString error; !input().typeText(typed, &error))
        throw Failure(error.isEmpty() ? std::string("the text couldn't be typed") : text(error));
}

std::optional<spec::KeyCombo> Screen::keyCombo(const QString& combo)
{
    QStringList pieces = combo.split(QLatin1Char('+'), Qt::SkipEmptyParts);
    // The last piece is the key itself; only modifiers are renamed.
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        const QString piece = pieces[i].trimmed().toLower();
        if (piece == QLatin1String("cmd") || piece == QLatin1String("command"))
            pieces[i] = QStringLiteral("ctrl");
        else if (piece == QLatin1String("super"))
            pieces[i] = QStringLiteral("cmd");
    }
    return spec::KeyCombo::parse(pieces.join(QLatin1Char('+')).toStdString());
}

void Screen::press(const QString& combo)
{
    frontApp();
    const auto keys = keyCombo(combo);
    if (!keys)
        throw Failure(text(QStringLiteral("unknown key: ") + combo));
    if (QString error; !input().pressKey(*keys, &error))
        throw Failure(error.isEmpty() ? std::string("the key couldn't be pressed") : text(error));
}

QString Screen::open(const QString& target)
{
    const QString opened = QStringLiteral("opened ") + target;
    if (!m_facilities.applications)
        throw Failure(text(QStringLiteral("no app, file or URL called ") + target));
    auto& applications = *m_facilities.applications;
    auto hand = [&](const QUrl& url) {
        QString error;
        if (!applications.openUrl(url, &error))
            throw Failure(text(error.isEmpty() ? QStringLiteral("couldn't open ") + target : error));
    };

    // A path never reads as an address: "/tmp/a:b" has no scheme.
    const QUrl url(target, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty() && !target.startsWith(QLatin1Char('/')) && !target.startsWith(QLatin1Char('~'))) {
        hand(url);
        return opened;
    }

    QString path = target;
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        hand(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        return opened;
    }

    std::optional<platform::InstalledApp> app = applications.find(target);
    if (!app) {
        for (const auto& installed : applications.installed()) {
            if (installed.name.compare(target, Qt::CaseInsensitive) == 0) {
                app = installed;
                break;
            }
        }
    }
    if (!app)
        throw Failure(text(QStringLiteral("no app, file or URL called ") + target));
    QString error;
    if (!applications.launch(app->id, {}, &error))
        throw Failure(text(error.isEmpty() ? QStringLiteral("couldn't open ") + target : error));
    return QStringLiteral("opened ") + app->id;
}

} // namespace tessellon::screen
