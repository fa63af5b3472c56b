// SPDX-License-Identifier: MIT
// What widgets do: the action dispatcher, script actions and the delayed hide.
#include "Tessellon/Widgets/Runtime/WidgetRuntime.h"

#include "Agents/AgentConnection.h"
#include "IslandSpec/Templates.h"
#include "IslandSpec/WidgetFile.h"
#include "Tessellon/Widgets/Model/ImageStore.h"
#include "Tessellon/Widgets/Model/IslandModel.h"
#include "Tessellon/Widgets/Runtime/ScriptRunner.h"
#include "TessellonCore/Secrets.h"

#include <QBuffer>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(runtimeLog)

namespace tessellon::widgets {

namespace {

using core::JSONValue;

// Templates that start with a placeholder take the whole address from the data; in any other
// address the filled values are percent-encoded, so they cannot add a path, query or fragment.
bool fillsWholeAddress(const std::string& text)
{
    const auto start = text.find_first_not_of(" \t");
    return start != std::string::npos && text.compare(start, 2, "{{") == 0;
}

std::string percentEncoded(const std::string& value)
{
    return QUrl::toPercentEncoding(QString::fromStdString(value)).toStdString();
}

std::string trimmed(const std::string& text)
{
    return QString::fromStdString(text).trimmed().toStdString();
}

// A file only its owner reads, holding one run's data; removed when the run is over.
struct DataFile {
    std::filesystem::path path;

    DataFile(const std::filesystem::path& folder, const JSONValue& data)
    {
        if (folder.empty())
            return;
        std::string name = (folder / "data-XXXXXX.json").string();
        const int fd = ::mkstemps(name.data(), 5); // 0600
        if (fd < 0)
            return;
        const std::string text = data.write().value_or("{}");
        bool written = true;
        for (std::size_t at = 0; at < text.size() && written;) {
            const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
            if (n < 0 && errno == EINTR)
                continue;
            written = n > 0;
            at += written ? static_cast<std::size_t>(n) : 0;
        }
        ::close(fd);
        if (written)
            path = name;
        else
            ::unlink(name.c_str());
    }
    ~DataFile()
    {
        if (!path.empty())
            ::unlink(path.c_str());
    }
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;
};

QCoro::Task<> pause(std::chrono::milliseconds delay)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
}

} // namespace

std::filesystem::path WidgetRuntime::scratchFolder(const std::string& id)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::filesystem::path base = runtime && *runtime ? std::filesystem::path(runtime)
                                                     : std::filesystem::path("/run/user") / std::to_string(::getuid());
    return base / "tessellon" / "widgets" / id;
}

core::JSONValue WidgetRuntime::templateData(const Values& item) const
{
    Values data = m_data;
    data.insert_or_assign("item", JSONValue(item));
    return JSONValue(std::move(data));
}

std::filesystem::path WidgetRuntime::baseFolder() const
{
    if (m_active)
        if (const auto* widget = loaded(m_active->id))
            return widget->dir;
    return std::filesystem::temp_directory_path();
}

void WidgetRuntime::perform(std::vector<spec::Action> actions, Values item)
{
    performLater(std::move(actions), std::move(item));
}

bool WidgetRuntime::mayAct() const
{
    return !m_active || m_host->widgetTrusted(m_active->id);
}

void WidgetRuntime::performLater(std::vector<spec::Action> actions, Values item)
{
    if (actions.empty() || !mayAct())
        return;
    QPointer<WidgetRuntime> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, actions = std::move(actions), item = std::move(item)]() mutable {
            if (self)
                self->performList(std::move(actions), std::move(item));
        },
        Qt::QueuedConnection);
}

void WidgetRuntime::enterLater(std::vector<spec::Action> actions)
{
    const auto entry = ++m_entries;
    m_entering = !actions.empty() && mayAct();
    if (!m_entering)
        return;
    QPointer<WidgetRuntime> self(this);
    QMetaObject::invokeMethod(
        this, [self, entry, actions = std::move(actions)]() mutable {
            if (self)
                self->enterList(std::move(actions), entry);
        },
        Qt::QueuedConnection);
}

QCoro::Task<> WidgetRuntime::enterList(std::vector<spec::Action> actions, std::uint64_t entry)
{
    QPointer<WidgetRuntime> self(this);
    co_await performList(std::move(actions), {});
    // A later state's entry is its own.
    if (!self || self->m_entries != entry)
        co_return;
    self->m_entering = false;
    emit self->entered();
}

QCoro::Task<> WidgetRuntime::performList(std::vector<spec::Action> actions, Values item)
{
    QPointer<WidgetRuntime> self(this);
    for (auto& action : actions) {
        const bool goOn = co_await perform(std::move(action), item);
        if (!self || !goOn)
            co_return;
    }
}

QCoro::Task<bool> WidgetRuntime::perform(spec::Action action, Values item)
{
    // Asked again as each action starts: the widget shown may have changed since it was queued.
    if (!mayAct())
        co_return false;
    QPointer<WidgetRuntime> self(this);
    const auto base = baseFolder();
    switch (action.kind()) {
    case spec::Action::Kind::run:
        co_return co_await run(std::get<spec::Action::Run>(action.payload));
    case spec::Action::Kind::ask: {
        const auto& question = std::get<spec::Action::Ask>(action.payload);
        co_return co_await ask(question, spec::fill(question.prompt, templateData(item)));
    }
    case spec::Action::Kind::copy:
        co_return m_services->setClipboardText(spec::fill(std::get<spec::Action::Copy>(action.payload).text, templateData(item)));
    case spec::Action::Kind::copyImage: {
        const auto reference = spec::fill(std::get<spec::Action::CopyImage>(action.payload).text, templateData(item));
        QPointer<app::ImageStore> images(m_services->images());
        if (!images)
            co_return false;
        const QUrl url = app::imageUrl(QString::fromStdString(reference), QString::fromStdString(base.string()));
        // The store reads files and the web off the main thread, within its limits.
        auto image = images->request(url);
        for (int waited = 0; !image && images && images->isLoading(url) && waited < 15'000; waited += 50) {
            co_await pause(std::chrono::milliseconds(50));
            if (images)
                image = images->cached(url);
        }
        if (!self || !image || image->isNull())
            co_return false;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image->save(&buffer, "PNG"))
            co_return false;
        co_return m_services->setClipboardImage(png);
    }
    case spec::Action::Kind::pasteIn: {
        const auto& app = std::get<spec::Action::PasteIn>(action.payload).text;
        if (!m_services->activateApp(app))
            co_return false;
        co_await pause(std::chrono::milliseconds(300));
        if (!self)
            co_return false;
        m_services->pasteInto(app);
        co_return true;
    }
    case spec::Action::Kind::openURL: {
        const auto& text = std::get<spec::Action::OpenURL>(action.payload).text;
        auto data = templateData(item);
        if (!fillsWholeAddress(text))
            data = data.mapStrings(percentEncoded);
        const auto address = spec::fill(text, data);
        const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
        std::string why = "not a valid address";
        bool opened = false;
        // The opener is waited on: what it says belongs to the widget that asked, if that still shows.
        const std::string asker = m_active ? m_active->id : std::string();
        if (url.isValid() && !url.scheme().isEmpty()) {
            why.clear();
            if (url.scheme().compare(QStringLiteral("tessellon"), Qt::CaseInsensitive) == 0)
                opened = m_services->openOwnAddress(address, &why);
            else
                opened = co_await m_services->openAddressAndWait(address, &why);
        }
        // The user asked for it: a link that does not open says why, where the widget shows its error.
        if (!opened && self && m_active && m_active->id == asker)
            deliver(m_active->id, {{"error", JSONValue("The link could not be opened: " + (why.empty() ? std::string("nothing opened it") : why) + ".")}},
                std::nullopt);
        co_return opened;
    }
    case spec::Action::Kind::set: {
        if (!m_active)
            co_return true;
        for (const auto& [key, value] : std::get<spec::Action::Set>(action.payload).values)
            m_data.insert_or_assign(key, JSONValue(spec::fill(value, templateData(item))));
        render();
        co_return true;
    }
    case spec::Action::Kind::go:
        if (!m_active)
            co_return false;
        go(m_active->id, std::get<spec::Action::Go>(action.payload).state, true, true);
        co_return true;
    case spec::Action::Kind::refresh:
        m_sources->run(std::get<spec::Action::Refresh>(action.payload).script);
        co_return true;
    case spec::Action::Kind::openWidget: {
        const auto& handOff = std::get<spec::Action::OpenWidget>(action.payload);
        Values with;
        const auto data = templateData(item);
        for (const auto& [key, value] : handOff.with)
            with.insert_or_assign(key, JSONValue(spec::fill(value, data)));
        if (m_active && !m_previewing)
            m_host->logWidgetUsage(m_active->id, "handed_off", {{"to", handOff.id}});
        Opening how;
        how.state = handOff.state;
        how.data = std::move(with);
        how.replacing = true;
        // Whatever opened it, a card that asks for text gets the keyboard.
        if (open(handOff.id, how) && !m_previewing)
            takeKeyboard();
        co_return false;
    }
    case spec::Action::Kind::reply: {
        if (!m_active)
            co_return false;
        const auto* state = stateOf(m_active->id, m_active->state);
        if (!state || !state->expanded)
            co_return false;
        auto actions = input(state->expanded->blocks);
        if (!actions)
            co_return false;
        const auto text = spec::fill(std::get<spec::Action::Reply>(action.payload).text, templateData(item));
        perform(std::move(*actions), Values{{"text", JSONValue(text)}});
        co_return true;
    }
    case spec::Action::Kind::startOver: {
        if (!m_active)
            co_return false;
        const auto* widget = loaded(m_active->id);
        if (!widget)
            co_return false;
        const std::string id = m_active->id;
        m_putAside.erase(id);
        m_asking.erase(id);
        m_closeAfterAnswer.erase(id);
        if (auto found = m_conversations.find(id); found != m_conversations.end()) {
            auto connection = std::move(found->second);
            m_conversations.erase(found);
            if (connection)
                connection->close();
        }
        m_data = fullContext();
        const auto spec = widget->spec; // go() may reload nothing, but keep our own copy
        go(id, spec.initial, true, true);
        warmAgent(spec);
        co_return false;
    }
    case spec::Action::Kind::dismiss:
        dismiss("action");
        co_return true;
    }
    co_return false;
}

QCoro::Task<bool> WidgetRuntime::run(spec::Action::Run action)
{
    if (!m_active || !loaded(m_active->id))
        co_return false;
    const std::string id = m_active->id;
    const auto folder = loaded(id)->dir;
    QPointer<WidgetRuntime> self(this);

    if (action.whileRunning)
        go(id, *action.whileRunning, true, true);
    if (action.streamTo && m_active && m_active->id == id)
        m_data.insert_or_assign(*action.streamTo, JSONValue(std::string()));

    // The script must be a file inside the widget's folder, links resolved.
    std::error_code error;
    const auto canonicalFolder = std::filesystem::canonical(folder, error);
    const auto script = std::filesystem::weakly_canonical(folder / action.script, error);
    if (error || !spec::liesWithin(script, canonicalFolder)) {
        deliver(id, {{"error", JSONValue("script is outside the widget folder: " + action.script)}}, action.otherwise);
        co_return false;
    }

    // A private scratch folder: other users on the machine cannot plant files in it. Each level is
    // made private: the application's own folder, the first of them, is refused for its replies
    // and imports once others can read it.
    const auto scratch = scratchFolder(id);
    for (const auto& level : {scratch.parent_path().parent_path(), scratch.parent_path(), scratch})
        ::mkdir(level.c_str(), 0700);
    struct stat info {};
    const bool scratchIsOurs = ::lstat(scratch.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
    if (scratchIsOurs)
        ::chmod(scratch.c_str(), 0700);

    std::map<std::string, std::string> environment{
        {"TESSELLON_TMP", scratchIsOurs ? scratch.string() : std::string()},
        {"TESSELLON_URL", ""},
        {ScriptRunner::variableName("app"), ""},
    };
    for (auto& [name, value] : ScriptRunner::environment(m_data))
        environment.insert_or_assign(name, std::move(value));
    // The whole data, however large, in a private file of this run (the variables are capped).
    const DataFile dataFile(scratchIsOurs ? scratch : std::filesystem::path(), JSONValue(m_data));
    environment.insert_or_assign("TESSELLON_DATA_FILE", dataFile.path.string());

    ScriptRunner::OutputHandler onOutput;
    if (action.streamTo) {
        // Called on this thread as the output arrives, and never after the result.
        const std::string key = *action.streamTo;
        onOutput = [self, id, key](const std::string& chunk) {
            if (!self)
                return;
            const auto current = self->field(id, key);
            std::string text = current && current->string() ? *current->string() : std::string();
            text += chunk;
            self->deliver(id, {{key, JSONValue(std::move(text))}}, std::nullopt);
        };
    }

    const auto started = std::chrono::steady_clock::now();
    auto result = co_await m_sources->scripts().run(script, folder, std::move(environment), std::move(onOutput));
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    if (!self || !self->isAlive(id))
        co_return false;

    if (!m_previewing)
        m_host->logWidgetUsage(id, "ran", {{"script", action.script}, {"status", std::to_string(result.status)}, {"ms", std::to_string(elapsed.count())}});
    if (result.status != 0) {
        const auto errorText = trimmed(core::redactSecrets(result.stderr));
        qCCritical(runtimeLog, "%s failed: %s", action.script.c_str(), errorText.c_str());
        deliver(id, {{"error", JSONValue(errorText)}}, action.otherwise);
        co_return false;
    }
    if (auto answer = ScriptRunner::jsonResult(result.stdout))
        deliver(id, {{"result", JSONValue(std::move(*answer))}}, action.then);
    else if (action.then)
        deliver(id, {}, action.then);
    else if (m_active && m_active->id == id)
        render();
    co_return m_active && m_active->id == id;
}

void WidgetRuntime::hideLater(const std::string& id, double seconds)
{
    QPointer<WidgetRuntime> self(this);
    const auto delay = std::chrono::milliseconds(static_cast<std::int64_t>(std::max(0.0, seconds) * 1000.0));
    auto handle = std::make_shared<Scheduler::Handle>(0);
    *handle = m_scheduler->after(delay, [self, id, handle] {
        if (!self)
            return;
        auto& pending = self->m_hides[id];
        std::erase(pending, *handle);
        if (pending.empty())
            self->m_hides.erase(id);
        if (!self->m_active || self->m_active->id != id)
            return;
        if (self->m_model.hovering() && self->m_model.content())
            self->hideLater(id, 2.0);
        else
            self->hide();
    });
    m_hides[id].push_back(*handle);
}

} // namespace tessellon::widgets
