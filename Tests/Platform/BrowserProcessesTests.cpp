// SPDX-License-Identifier: MIT
#include "Platform/BrowserProcesses.h"
#include "Support/EventWait.h"

#include <gtest/gtest.h>

#include "Platform/FirefoxProfiles.h"
#include "Platform/ProcessFacts.h"
#include "Platform/ProcessRun.h"
#include "Support/TestSeed.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <QFileInfo>
#include <QStandardPaths>

#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <vector>
#include <string>
#include <tuple>

#include <unistd.h>

using namespace tessellon::platform;
using tessellon::core::BrowserFamily;
using BrowserProcesses::Engine;

namespace {

// A folder shaped as a program's install: the files beside its executable.
enum class Shape { chromium, chromiumSnapshot, electron, electronFolder, cef, qtWebEngine, gecko, geckoMail, dataOnly, plain };
struct ShapeCase {
    Shape shape;
    const char* name;
    std::vector<const char*> files; // below the folder; a name ending in '/' is a folder
    Engine engine;
};
const ShapeCase shapes[] = {
    {Shape::chromium, "Chromium's data files", {"icudtl.dat", "resources.pak"}, Engine::blink},
    {Shape::chromiumSnapshot, "Chromium's snapshot", {"icudtl.dat", "v8_context_snapshot.bin", "locales/"}, Engine::blink},
    {Shape::electron, "an Electron application", {"icudtl.dat", "resources.pak", "v8_context_snapshot.bin", "resources/app.asar"},
        Engine::none},
    {Shape::electronFolder, "an unpacked Electron application", {"icudtl.dat", "snapshot_blob.bin", "resources/app/"}, Engine::none},
    {Shape::cef, "a CEF application", {"icudtl.dat", "libcef.so", "chrome_100_percent.pak"}, Engine::none},
    {Shape::qtWebEngine, "Qt WebEngine's own data", {"icudtl.dat", "qtwebengine_resources.pak", "v8_context_snapshot.bin"},
        Engine::none},
    {Shape::gecko, "a Firefox build", {"libxul.so", "omni.ja", "browser/omni.ja"}, Engine::gecko},
    {Shape::geckoMail, "a mail reader on Gecko", {"libxul.so", "omni.ja", "chrome/", "isp/"}, Engine::none},
    {Shape::dataOnly, "ICU's data alone", {"icudtl.dat"}, Engine::none},
    {Shape::plain, "a plain folder", {}, Engine::none},
};

// Whether the process runs `program`, waited for: a process started may not have replaced the
// image it was forked with yet, and what it runs is what the assertions are about.
// The process runs the program and its exec has ended: QProcess says "started" once the child's
// new file is in place, before the kernel has placed its stack and arguments.
bool runsProgram(qint64 pid, const QString& program)
{
    const QString exe = QStringLiteral("/proc/%1/exe").arg(pid);
    const QString wanted = QFileInfo(program).canonicalFilePath();
    return tessellon::testing::waitForEvents(
        [&] { return QFileInfo(exe).canonicalFilePath() == wanted && tessellon::platform::readProcessRun(pid); }, 10000);
}

// A copy of a small program (a shell waiting for a line that never comes) under `name` in a folder
// of that shape, run until killed, whatever arguments it is given.
std::unique_ptr<QProcess> runShaped(const QTemporaryDir& root, const QString& folder, const QString& name, const ShapeCase& shape,
    const QStringList& arguments = {})
{
    const QString base = root.filePath(folder) + QLatin1Char('/');
    EXPECT_TRUE(QDir().mkpath(base));
    for (const char* listed : shape.files) {
        const QString file = QString::fromLatin1(listed);
        if (file.endsWith(QLatin1Char('/'))) {
            EXPECT_TRUE(QDir().mkpath(base + file));
            continue;
        }
        QDir().mkpath(QFileInfo(base + file).absolutePath());
        QFile data(base + file);
        EXPECT_TRUE(data.open(QIODevice::WriteOnly));
    }
    const QString program = base + name;
    EXPECT_TRUE(QFile::copy(QStringLiteral("/usr/bin/dash"), program));
    auto process = std::make_unique<QProcess>();
    process->start(program, QStringList{QStringLiteral("-c"), QStringLiteral("read line"), name} + arguments);
    EXPECT_TRUE(process->waitForStarted());
    EXPECT_TRUE(runsProgram(process->processId(), program));
    return process;
}

void end(QProcess& process)
{
    process.kill();
    process.waitForFinished();
}

// The family comes from the program's own files, whatever it is called: a table of names (browsers',
// editors', random ones) across folder shapes, drawn from a seed chosen per run.
TEST(BrowserEngines, KnownByTheFilesBesideTheProgramWhateverItIsCalled)
{
    const unsigned seed = tessellon::test::seedForThisRun();
    SCOPED_TRACE(tessellon::test::seedTrace(seed));
    std::mt19937 random(seed);
    const QString names[] = {QStringLiteral("thorium"), QStringLiteral("chromium"), QStringLiteral("firefox"), QStringLiteral("code"),
        QStringLiteral("slack"), QStringLiteral("brave"), QStringLiteral("floorp"), QStringLiteral("mullvad-browser")};
    const auto randomName = [&] {
        static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz-_.0123456789";
        QString name(QLatin1Char('a' + char(random() % 26)));
        for (std::size_t i = 0, n = 1 + random() % 20; i < n; ++i)
            name += QLatin1Char(letters[random() % (sizeof letters - 1)]);
        return name;
    };
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    int folder = 0;
    for (const auto& shape : shapes) {
        for (int round = 0; round < 2; ++round) {
            const QString name = round == 0 ? names[random() % std::size(names)] : randomName();
            SCOPED_TRACE(std::string(shape.name) + " under " + name.toStdString());
            const QString where = QStringLiteral("install%1").arg(folder++);
            const auto process = runShaped(root, where, name, shape, {QStringLiteral("--incognito")});
            const QString program = root.filePath(where + QLatin1Char('/') + name);
            EXPECT_EQ(BrowserProcesses::engineBeside(program), shape.engine);
            const auto engine = BrowserProcesses::programEngine(process->processId());
            EXPECT_EQ(engine, shape.engine);
            // A browser's program then follows its family's own rule: here its command line.
            const auto family = BrowserProcesses::engineFamily(engine);
            if (family != BrowserFamily::none) {
                EXPECT_TRUE(BrowserProcesses::runsPrivately(family, process->processId()));
            }
            // An ended process reads as no browser and as private alike: the answers above were
            // about a running one.
            EXPECT_TRUE(runsProgram(process->processId(), program));
            end(*process);
        }
    }
    EXPECT_EQ(BrowserProcesses::programEngine(0), Engine::none);
    EXPECT_EQ(BrowserProcesses::programEngine(::getpid()), Engine::none) << "the tests are no browser";
}

// Python installed as a Chromium build under another name: an interpreter beside the engine's
// files, which the tests' scripts then run as the browser's process.
void installAsChromiumBuild(const QTemporaryDir& root, QString& program)
{
    const QString base = root.filePath(QStringLiteral("thorium/"));
    ASSERT_TRUE(QDir().mkpath(base));
    for (const char* file : {"icudtl.dat", "resources.pak"}) {
        QFile data(base + QLatin1String(file));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    }
    program = base + QStringLiteral("thorium");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/bin/python3"), program));
}

// A process read as normal that runs its program again with a private option is read again: exec
// keeps its id and start time, not its command line. So is it by a later window look: what one look
// read of the process serves that look only.
TEST(BrowserEngines, ReadAgainAfterAnExec)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QString program;
    ASSERT_NO_FATAL_FAILURE(installAsChromiumBuild(root, program));
    for (const bool inLooks : {false, true}) {
        SCOPED_TRACE(inLooks ? "each asked in a look of its own" : "asked outside looks");
        QProcess process;
        // Says "ready", waits for a line, then runs its program again with --incognito, which says
        // "ready" again.
        process.start(program, {QStringLiteral("-c"),
            QStringLiteral("import os, sys\n"
                           "print('ready', flush=True)\n"
                           "sys.stdin.readline()\n"
                           "os.execv(sys.executable, [sys.executable, '-c', "
                           "\"import sys; print('ready', flush=True); sys.stdin.readline()\", '--incognito'])\n"),
            QStringLiteral("https://example.com")});
        ASSERT_TRUE(process.waitForReadyRead());
        process.readAll();
        const qint64 pid = process.processId();
        {
            std::optional<tessellon::platform::ProcessLook> look;
            if (inLooks)
                look.emplace();
            EXPECT_EQ(BrowserProcesses::programEngine(pid), Engine::blink);
            EXPECT_FALSE(BrowserProcesses::runsPrivately(BrowserFamily::chromium, pid));
        }
        process.write("go\n");
        QByteArray said;
        while (!said.contains("ready")) {
            ASSERT_TRUE(process.waitForReadyRead());
            said += process.readAll();
        }
        std::optional<tessellon::platform::ProcessLook> look;
        if (inLooks)
            look.emplace();
        EXPECT_TRUE(BrowserProcesses::runsPrivately(BrowserFamily::chromium, pid)) << "the answer kept from before the exec";
        end(process);
    }
}

// Whether anything is kept of the process's run now.
bool kept(qint64 pid)
{
    bool found = false;
    tessellon::platform::ProcessFacts::withKnown(pid, [&](const auto&) { found = true; });
    return found;
}

// What is kept of program runs stays within one bound however many are asked about (here the
// threads of one process, each read as a process of its own): the run asked about longest ago goes,
// and is read anew, with the same answers, when asked again.
TEST(BrowserEngines, WhatIsKeptOfRunsStaysWithinItsBound)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const auto browser = runShaped(root, QStringLiteral("install"), QStringLiteral("thorium"), shapes[0], {QStringLiteral("--incognito")});
    const qint64 pid = browser->processId();
    ASSERT_EQ(BrowserProcesses::programEngine(pid), Engine::blink);
    EXPECT_TRUE(BrowserProcesses::runsPrivately(BrowserFamily::chromium, pid));
    EXPECT_TRUE(kept(pid));
    constexpr int threads = int(tessellon::platform::ProcessFacts::maxKept) + 44;
    QProcess many;
    many.start(QStringLiteral("python3"), {QStringLiteral("-c"),
        QStringLiteral("import sys, threading\n"
                       "for _ in range(%1): threading.Thread(target=sys.stdin.readline, daemon=True).start()\n"
                       "print('ready', flush=True)\n"
                       "sys.stdin.readline()\n")
            .arg(threads)});
    ASSERT_TRUE(many.waitForReadyRead(20000));
    const QStringList tasks = QDir(QStringLiteral("/proc/%1/task").arg(many.processId())).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_GT(tasks.size(), threads);
    int keptTasks = 0;
    for (const QString& task : tasks)
        EXPECT_EQ(BrowserProcesses::programEngine(task.toLongLong()), Engine::none);
    for (const QString& task : tasks)
        keptTasks += kept(task.toLongLong()) ? 1 : 0;
    EXPECT_EQ(keptTasks, int(tessellon::platform::ProcessFacts::maxKept));
    EXPECT_FALSE(kept(pid)) << "asked about longest ago";
    EXPECT_EQ(BrowserProcesses::programEngine(pid), Engine::blink);
    EXPECT_TRUE(BrowserProcesses::runsPrivately(BrowserFamily::chromium, pid));
    EXPECT_TRUE(kept(pid));
    end(many);
    end(*browser);
}

// A process that set its own title shows its whole command line as one string, its words between
// blanks: Chromium does so when run through an exec, and its window was taken for a normal one.
// Both shapes the kernel shows: the title ended within the arguments' place (then nothing), and a
// title that fills it to its end.
TEST(BrowserEngines, AProcessThatSetItsOwnTitleIsReadByItsWords)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QString program;
    ASSERT_NO_FATAL_FAILURE(installAsChromiumBuild(root, program));
    // Writes the title given last over its arguments' place, as setproctitle does, then waits.
    const QString retitle = QStringLiteral(
        "import sys\n"
        "fields = open('/proc/self/stat').read().rsplit(')', 1)[1].split()\n"
        "start, end = int(fields[45]), int(fields[46])\n"
        "title = sys.argv[-1].encode()\n"
        "area = end - start\n"
        "data = title.ljust(area, b' ') if sys.argv[-2] == 'fill' else title.ljust(area, b'\\0')\n"
        "with open('/proc/self/mem', 'r+b', buffering=0) as mem:\n"
        "    mem.seek(start)\n"
        "    mem.write(data)\n"
        "print('ready', flush=True)\n"
        "sys.stdin.readline()\n");
    const struct {
        const char* shape;
        const char* arguments;
        bool private_;
    } cases[] = {
        {"ended", " --no-first-run --incognito about:blank", true},
        {"fill", " --no-first-run --incognito about:blank", true},
        {"ended", "\t--incognito", true},
        {"ended", " --no-first-run about:blank", false},
        {"fill", " --no-first-run about:blank", false},
    };
    for (const auto& each : cases) {
        const QString title = program + QLatin1String(each.arguments);
        SCOPED_TRACE(title.toStdString() + " " + each.shape);
        QProcess process;
        process.start(program, {QStringLiteral("-c"), retitle, QLatin1String(each.shape), title});
        ASSERT_TRUE(process.waitForReadyRead()) << process.readAllStandardError().toStdString();
        ASSERT_EQ(process.readAll().trimmed(), "ready");
        const qint64 pid = process.processId();
        QFile shown(QStringLiteral("/proc/%1/cmdline").arg(pid));
        ASSERT_TRUE(shown.open(QIODevice::ReadOnly));
        ASSERT_TRUE(shown.readAll().startsWith(title.toLocal8Bit())) << "the kernel shows the title as one string";
        EXPECT_EQ(BrowserProcesses::programEngine(pid), Engine::blink);
        EXPECT_EQ(BrowserProcesses::runsPrivately(BrowserFamily::chromium, pid), each.private_);
        end(process);
    }
}

// Real builds of Chromium and Firefox ESR, their programs renamed as forks and rebuilt browsers
// are installed: known by their engine, and private by their own family's rule.
TEST(BrowserEngines, RealBrowsersUnderOtherNames)
{
    struct Browser {
        const char* folder;
        const char* executable;
        const char* renamed;
        Engine engine;
        QStringList normal;
        QStringList private_;
    };
    const Browser browsers[] = {
        {"/usr/lib/chromium", "chromium", "thorium", Engine::blink,
            {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("about:blank")},
            {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--incognito"), QStringLiteral("about:blank")}},
        {"/usr/lib/firefox-esr", "firefox-esr", "floorp", Engine::gecko,
            {QStringLiteral("--headless"), QStringLiteral("--no-remote"), QStringLiteral("about:blank")},
            {QStringLiteral("--headless"), QStringLiteral("--no-remote"), QStringLiteral("--private-window"), QStringLiteral("about:blank")}},
    };
    int found = 0;
    for (const auto& browser : browsers) {
        const QString folder = QString::fromLatin1(browser.folder);
        if (!QFileInfo(folder + QLatin1Char('/') + QLatin1String(browser.executable)).isExecutable())
            continue;
        ++found;
        SCOPED_TRACE(browser.renamed);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        // Every file of the install beside the renamed program: links, the program itself linked
        // hard where the file system lets it, else copied.
        const QString install = root.filePath(QStringLiteral("install/"));
        ASSERT_TRUE(QDir().mkpath(install));
        for (const QString& entry : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
            if (entry != QLatin1String(browser.executable)) {
                ASSERT_TRUE(QFile::link(folder + QLatin1Char('/') + entry, install + entry)) << entry.toStdString();
            }
        }
        const QString program = install + QLatin1String(browser.renamed);
        const QByteArray source = (folder + QLatin1Char('/') + QLatin1String(browser.executable)).toLocal8Bit();
        if (::link(source.constData(), program.toLocal8Bit().constData()) != 0) {
            ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(source), program));
        }
        for (const bool private_ : {false, true}) {
            const QString home = root.filePath(private_ ? QStringLiteral("home-private") : QStringLiteral("home"));
            ASSERT_TRUE(QDir().mkpath(home));
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
                environment.insert(QLatin1String(name), home);
            QProcess process;
            process.setProcessEnvironment(environment);
            QStringList arguments = private_ ? browser.private_ : browser.normal;
            if (browser.engine == Engine::blink)
                arguments.prepend(QStringLiteral("--user-data-dir=") + home + QStringLiteral("/profile"));
            else
                arguments = QStringList{QStringLiteral("--profile"), home} + arguments;
            process.start(program, arguments);
            ASSERT_TRUE(process.waitForStarted());
            const qint64 pid = process.processId();
            EXPECT_TRUE(runsProgram(pid, program));
            EXPECT_EQ(BrowserProcesses::programEngine(pid), browser.engine);
            const auto family = BrowserProcesses::engineFamily(BrowserProcesses::programEngine(pid));
            // A Firefox build stays private until the profile of the process as it is now is read
            // (Firefox may exec itself again as it starts, and a read of the image before counts no
            // more): asked until the answer is for the current image, before and after the verdict.
            const auto answerIsCurrent = [&] { return browser.engine != Engine::gecko || FirefoxProfiles::awaitAnswer(pid, std::chrono::milliseconds(0)); };
            bool verdict = true;
            EXPECT_TRUE(tessellon::testing::waitForEvents(
                [&] {
                    if (browser.engine == Engine::gecko) {
                        FirefoxProfiles::neverRemembersHistory(pid);
                        QThreadPool::globalInstance()->waitForDone();
                    }
                    if (!answerIsCurrent())
                        return false;
                    verdict = BrowserProcesses::runsPrivately(family, pid);
                    // A fact not read yet counts private (a browser just started shows little of
                    // itself): a normal one is asked until it reads as normal; a private one
                    // must never read as normal.
                    return answerIsCurrent() && (private_ || !verdict);
                },
                20000))
                << "the profile was never read";
            // A process that can't be read is taken for private: the verdict counts only when the
            // browser still ran after it was given.
            const bool ran = runsProgram(pid, program);
            EXPECT_TRUE(ran) << "the browser ended: " << process.readAllStandardError().toStdString();
            if (ran) {
                EXPECT_EQ(verdict, private_);
            }
            end(process);
        }
    }
    if (found == 0)
        GTEST_SKIP() << "neither Chromium nor Firefox ESR is installed";
}

TEST(BrowserProcesses, GnomeWebsPrivateInstancesByTheirArguments)
{
    const std::pair<QStringList, bool> cases[] = {
        {{QStringLiteral("--incognito-mode"), QStringLiteral("https://bank.example")}, true},
        {{QStringLiteral("https://bank.example"), QStringLiteral("--private-instance")}, true},
        {{QStringLiteral("--automation-mode")}, true},
        {{QStringLiteral("-i")}, true},
        {{QStringLiteral("-p")}, true},
        {{QStringLiteral("-np")}, true},
        {{QStringLiteral("-l/home/pia/session.xml")}, false},
        {{QStringLiteral("--new-window"), QStringLiteral("https://bank.example")}, false},
        {{QStringLiteral("--application-mode"), QStringLiteral("--profile=/home/u/.local/share/app")}, false},
        {{QStringLiteral("--"), QStringLiteral("-i")}, false},
        {{}, false},
    };
    for (const auto& [arguments, private_] : cases)
        EXPECT_EQ(BrowserProcesses::epiphanyArgumentsPrivate(arguments), private_) << arguments.join(QLatin1Char(' ')).toStdString();
}

// Private-mode options of every family, as each browser's option parser takes them.
TEST(BrowserProcesses, PrivateModeOptionsOfEveryFamily)
{
    struct Case {
        BrowserFamily family;
        QStringList commandLine;
        bool private_;
    };
    const auto words = [](const char* line) { return QString::fromLatin1(line).split(QLatin1Char(' ')); };
    const Case cases[] = {
        {BrowserFamily::other, words("falkon --private-browsing"), true},
        {BrowserFamily::other, words("/usr/bin/falkon -i https://bank.example"), true},
        {BrowserFamily::other, words("falkon -ei"), true},
        {BrowserFamily::other, words("falkon -e"), false},
        {BrowserFamily::other, words("falkon --new-window https://example.com"), false},
        {BrowserFamily::other, words("falkon -- -i"), false},
        {BrowserFamily::other, words("konqueror -ei"), false},
        {BrowserFamily::other, words("konqueror -i"), true},
        {BrowserFamily::other, words("konqueror --private"), true},
        {BrowserFamily::other, words("midori -private"), true},
        {BrowserFamily::chromium, words("chromium --incognito"), true},
        {BrowserFamily::chromium, words("chromium --INCOGNITO https://bank.example"), true},
        {BrowserFamily::chromium, words("microsoft-edge --inprivate"), true},
        {BrowserFamily::chromium, words("chromium -i"), false},
        {BrowserFamily::chromium, words("chromium --incognito-mode-off"), false},
        {BrowserFamily::chromium, words("chromium https://example.com/--incognito"), false},
        {BrowserFamily::firefox, words("firefox-esr -private-window https://bank.example"), true},
        {BrowserFamily::firefox, words("firefox --private-window=https://bank.example"), true},
        {BrowserFamily::firefox, words("firefox -P private"), false},
        {BrowserFamily::firefox, words("firefox --new-window"), false},
        {BrowserFamily::epiphany, words("epiphany -i"), true},
        {BrowserFamily::none, words("falkon -i"), false},
        {BrowserFamily::other, {}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BrowserProcesses::privateModeArguments(c.family, c.commandLine), c.private_)
            << c.commandLine.join(QLatin1Char(' ')).toStdString();
    }
    const std::tuple<const char*, const char*, bool> classes[] = {
        {"falkon", "Falkon Browser (Private Window)", true},
        {"Incognito", "Chromium", true},
        {"falkon", "Falkon", false},
        {"Navigator", "firefox-esr", false},
        {"", "", false},
    };
    for (const auto& [instance, windowClass, private_] : classes)
        EXPECT_EQ(BrowserProcesses::windowClassPrivate(QString::fromLatin1(instance), QString::fromLatin1(windowClass)), private_) << windowClass;
}

// Read from a running process's command line; one that can't be read is private.
TEST(BrowserProcesses, TellsARunningGnomeWebByItsCommandLine)
{
    const auto runs = [](const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral("-c"), QStringLiteral("import time; print('ready', flush=True); time.sleep(60)")} + arguments);
        EXPECT_TRUE(process.waitForReadyRead());
        const bool epiphany = BrowserProcesses::runsPrivately(BrowserFamily::epiphany, process.processId());
        const bool other = BrowserProcesses::runsPrivately(BrowserFamily::other, process.processId());
        EXPECT_FALSE(other) << "only GNOME Web's arguments count";
        process.kill();
        process.waitForFinished();
        return epiphany;
    };
    EXPECT_TRUE(runs({QStringLiteral("--incognito-mode")}));
    EXPECT_FALSE(runs({QStringLiteral("https://example.com")}));
    // Every family's own options, read from the process.
    QProcess incognito;
    incognito.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QStringLiteral("import time; print('ready', flush=True); time.sleep(60)"), QStringLiteral("--private-browsing")});
    ASSERT_TRUE(incognito.waitForReadyRead());
    EXPECT_TRUE(BrowserProcesses::runsPrivately(BrowserFamily::other, incognito.processId()));
    EXPECT_TRUE(BrowserProcesses::runsPrivately(BrowserFamily::chromium, incognito.processId()));
    EXPECT_FALSE(BrowserProcesses::runsPrivately(BrowserFamily::none, incognito.processId()));
    incognito.kill();
    incognito.waitForFinished();
    EXPECT_TRUE(BrowserProcesses::runsPrivately(BrowserFamily::epiphany, 0));
    // Any browser's window whose process can't be read: none named, a kernel thread (a sandbox's
    // own numbering names one), or one that ended.
    EXPECT_TRUE(BrowserProcesses::runsPrivately(BrowserFamily::chromium, 0));
    EXPECT_TRUE(BrowserProcesses::runsPrivately(BrowserFamily::firefox, 2));
    EXPECT_TRUE(BrowserProcesses::runsPrivately(BrowserFamily::other, incognito.processId()));
    EXPECT_FALSE(BrowserProcesses::runsPrivately(BrowserFamily::none, 0));
}

// A command line is read up to its cap: one that goes on past it may hold its private option
// beyond what was read, so a browser's is private; one within the cap is judged by its words.
TEST(BrowserProcesses, ACommandLineCutShortIsPrivate)
{
    const auto runs = [](int fillers, bool incognito) {
        // Words of 100 KiB: the kernel takes no longer one.
        QStringList arguments{QStringLiteral("-c"), QStringLiteral("import time; print('ready', flush=True); time.sleep(60)")};
        for (int i = 0; i < fillers; ++i)
            arguments << QString(100 * 1024, QLatin1Char('a' + i));
        if (incognito)
            arguments << QStringLiteral("--incognito");
        QProcess process;
        process.start(QStringLiteral("/usr/bin/python3"), arguments);
        EXPECT_TRUE(process.waitForReadyRead());
        const bool chromium = BrowserProcesses::runsPrivately(BrowserFamily::chromium, process.processId());
        EXPECT_FALSE(BrowserProcesses::runsPrivately(BrowserFamily::none, process.processId())) << "no browser's";
        process.kill();
        process.waitForFinished();
        return chromium;
    };
    EXPECT_TRUE(runs(3, true)) << "its option past the cut";
    EXPECT_TRUE(runs(3, false)) << "what lies past the cut is not known";
    EXPECT_FALSE(runs(2, false)) << "a long line within the cap";
    EXPECT_TRUE(runs(2, true)) << "its option within the cap";
}

// qutebrowser's own forms, for itself and for its script run by Python.
TEST(BrowserProcesses, QutebrowsersPrivateWindows)
{
    const auto words = [](const char* line) { return QString::fromLatin1(line).split(QLatin1Char(' ')); };
    const std::pair<QStringList, bool> cases[] = {
        {words("qutebrowser --target private-window https://bank.example"), true},
        {words("qutebrowser --target=private-window"), true},
        // As Python's argparse reads them: a long option by a prefix that begins it alone.
        {words("qutebrowser --ta private-window"), true},
        {words("qutebrowser --targ=private-window"), true},
        {words("qutebrowser --se content.private_browsing true"), true},
        {words("qutebrowser --s content.private_browsing yes"), true},
        {words("qutebrowser -ds content.private_browsing 1"), true},
        {words("qutebrowser -B /tmp/q --target private-window"), true},
        {words("qutebrowser https://example.com --target private-window"), true},
        {words("python3 -W ignore /usr/bin/qutebrowser --target private-window"), true},
        {words("python3 -Wignore -X dev /usr/bin/qutebrowser --target private-window"), true},
        {words("python3 -bm qutebrowser --target private-window"), true},
        {words("python3 -m qutebrowser --ta private-window"), true},
        // -T is --temp-basedir; "--t" begins three options and is refused.
        {words("qutebrowser -T"), false},
        {words("qutebrowser -T private-window"), false},
        {words("qutebrowser --t private-window"), false},
        {words("qutebrowser --temp-basedir"), false},
        {words("qutebrowser --untrusted-args --target private-window"), false},
        {words("qutebrowser -B --target"), false},
        {words("qutebrowser -s content.private_browsing"), false},
        {words("python3 -c qutebrowser --target private-window"), false},
        {words("python3 -m other --target private-window"), false},
        {words("/usr/bin/python3 /usr/bin/qutebrowser -s content.private_browsing true"), true},
        {words("python3.11 -m qutebrowser --set content.private_browsing True"), true},
        {words("/usr/bin/python3 -E /usr/bin/qutebrowser --set content.private_browsing on"), true},
        {words("qutebrowser --set content.private_browsing false"), false},
        {words("qutebrowser --set content.javascript.enabled true"), false},
        {words("qutebrowser --target window https://example.com/private-window"), false},
        {words("qutebrowser -- --target private-window"), false},
        {words("/usr/bin/python3 /home/u/other.py --target private-window"), false},
    };
    for (const auto& [commandLine, private_] : cases)
        EXPECT_EQ(BrowserProcesses::privateModeArguments(BrowserFamily::other, commandLine), private_)
            << commandLine.join(QLatin1Char(' ')).toStdString();
}

// A browser built on Firefox under a name of its own has its open profile read too.
TEST(BrowserProcesses, ReadsTheProfileOfEveryFirefoxBuild)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto profile = [&](const QString& name, const QByteArray& line) {
        const QString path = folder.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        QFile prefs(path + QStringLiteral("/prefs.js"));
        EXPECT_TRUE(prefs.open(QIODevice::WriteOnly));
        prefs.write(line);
        return path;
    };
    const QString never = profile(QStringLiteral("never.profile"), "user_pref(\"browser.privatebrowsing.autostart\", true);\n");
    const QString normal = profile(QStringLiteral("normal.profile"), "user_pref(\"browser.startup.page\", 3);\n");
    // A copy of Python as the browser's program, holding its profile's lock open.
    const auto runIn = [&](const QString& build, bool gecko, const QString& open) {
        QDir().mkpath(folder.filePath(build));
        const QString program = folder.filePath(build + QStringLiteral("/surfer"));
        EXPECT_TRUE(QFile::copy(QStringLiteral("/usr/bin/python3"), program));
        if (gecko) {
            QFile libxul(folder.filePath(build + QStringLiteral("/libxul.so")));
            EXPECT_TRUE(libxul.open(QIODevice::WriteOnly));
        }
        auto process = std::make_unique<QProcess>();
        process->start(program, {QStringLiteral("-c"),
            QStringLiteral("import sys, time; f = open(sys.argv[1], 'w'); print('ready', flush=True); time.sleep(60)"),
            open + QStringLiteral("/.parentlock")});
        EXPECT_TRUE(process->waitForReadyRead());
        return process;
    };
    const auto geckoNever = runIn(QStringLiteral("gecko"), true, never);
    const auto geckoNormal = runIn(QStringLiteral("gecko2"), true, normal);
    const auto plainNever = runIn(QStringLiteral("plain"), false, never);
    EXPECT_TRUE(BrowserProcesses::firefoxBuild(geckoNever->processId()));
    EXPECT_FALSE(BrowserProcesses::firefoxBuild(plainNever->processId()));
    // Until its profile is read a Firefox build counts as private; then by what the profile says.
    for (const auto& process : {geckoNever.get(), geckoNormal.get()})
        BrowserProcesses::runsPrivately(BrowserFamily::other, process->processId());
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(BrowserProcesses::runsPrivately(BrowserFamily::other, geckoNever->processId()));
    EXPECT_FALSE(BrowserProcesses::runsPrivately(BrowserFamily::other, geckoNormal->processId()));
    EXPECT_FALSE(BrowserProcesses::runsPrivately(BrowserFamily::other, plainNever->processId())) << "not a Firefox build";
    EXPECT_FALSE(BrowserProcesses::runsPrivately(BrowserFamily::none, geckoNever->processId())) << "no browser";
    for (const auto& process : {geckoNever.get(), geckoNormal.get(), plainNever.get()}) {
        process->kill();
        process->waitForFinished();
    }
}

// Answers are kept per process, never past its end: a window whose process ended is private.
TEST(BrowserProcesses, NeverAnswersForAProcessThatEnded)
{
    QProcess normal;
    normal.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QStringLiteral("import time; print('ready', flush=True); time.sleep(60)"), QStringLiteral("https://example.com")});
    ASSERT_TRUE(normal.waitForReadyRead());
    const qint64 pid = normal.processId();
    EXPECT_FALSE(BrowserProcesses::runsPrivately(BrowserFamily::chromium, pid));
    EXPECT_FALSE(BrowserProcesses::runsPrivately(BrowserFamily::chromium, pid));
    normal.kill();
    normal.waitForFinished();
    // Gone: private, and never the answer kept for it.
    EXPECT_TRUE(BrowserProcesses::runsPrivately(BrowserFamily::chromium, pid));
}

} // namespace
