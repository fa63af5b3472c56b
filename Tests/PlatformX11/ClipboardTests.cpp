// SPDX-License-Identifier: MIT
#include "XSession.h"

#include "Platform/ApplicationIds.h"
#include "Platform/Fake/FakeClipboard.h"
#include "Platform/X11/X11Clipboard.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <atomic>
#include <cstring>
#include <poll.h>
#include <thread>

using namespace tessellon::platform;
using namespace tessellon::testing;
using tessellon::core::PixelBuffer;

namespace {

// An application that copied text, optionally marked as a password manager's secret.
class TestClipboardOwner {
public:
    TestClipboardOwner(std::string text, bool concealed)
        : m_c(xcb_connect(nullptr, nullptr))
        , m_text(std::move(text))
        , m_concealed(concealed)
    {
        const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
            XCB_COPY_FROM_PARENT, 0, nullptr);
        const std::string classes = std::string("probe") + '\0' + "ProbeClass" + '\0';
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
            std::uint32_t(classes.size()), classes.data());
        xcb_set_selection_owner(m_c, m_window, atom("CLIPBOARD"), XCB_CURRENT_TIME);
        xcb_flush(m_c);
        m_thread = std::thread([this] { serve(); });
    }
    ~TestClipboardOwner()
    {
        m_stop = true;
        m_thread.join();
        xcb_disconnect(m_c);
    }

private:
    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::strlen(name), name), nullptr);
        const auto a = reply->atom;
        std::free(reply);
        return a;
    }
    void serve()
    {
        const xcb_atom_t targets = atom("TARGETS"), utf8 = atom("UTF8_STRING"), hint = atom("x-kde-passwordManagerHint");
        while (!m_stop) {
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            ::poll(&fd, 1, 20);
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
                if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
                    auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
                    xcb_atom_t property = request->property;
                    if (request->target == targets) {
                        const xcb_atom_t offered[] = {targets, utf8, hint};
                        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM, 32,
                            m_concealed ? 3 : 2, offered);
                    } else if (request->target == utf8) {
                        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request->requestor, property, utf8, 8,
                            std::uint32_t(m_text.size()), m_text.data());
                    } else if (request->target == hint && m_concealed) {
                        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request->requestor, property, hint, 8, 6, "secret");
                    } else {
                        property = XCB_NONE;
                    }
                    xcb_selection_notify_event_t notify{};
                    notify.response_type = XCB_SELECTION_NOTIFY;
                    notify.time = request->time;
                    notify.requestor = request->requestor;
                    notify.selection = request->selection;
                    notify.target = request->target;
                    notify.property = property;
                    xcb_send_event(m_c, 0, request->requestor, 0, reinterpret_cast<const char*>(&notify));
                    xcb_flush(m_c);
                }
                std::free(event);
            }
        }
    }

    xcb_connection_t* m_c;
    xcb_window_t m_window = 0;
    std::string m_text;
    bool m_concealed;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

PixelBuffer twoByTwo()
{
    PixelBuffer image;
    image.width = image.height = 2;
    image.stride = 8;
    image.bytes = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    return image;
}

struct FakeClipboardDriver {
    FakeClipboard clipboard;

    static std::string skipReason() { return {}; }
    void copyElsewhere(const std::string& text, bool concealed)
    {
        clipboard.copy(QString::fromStdString(text), concealed ? QStringLiteral("probe") : QString(), concealed);
    }
    void copyDataElsewhere(const std::string& type, std::size_t bytes)
    {
        clipboard.copyData({QString::fromStdString(type)}, qint64(bytes), QString());
    }
    std::string pasteElsewhere() { return clipboard.pastedText().value_or(QString()).toStdString(); }
    QImage pasteImageElsewhere()
    {
        const auto image = clipboard.pastedImage();
        if (!image)
            return {};
        return QImage(image->bytes.data(), image->width, image->height, image->stride, QImage::Format_RGBA8888).copy();
    }
};

struct X11ClipboardDriver {
    QTemporaryDir applications;
    std::unique_ptr<ApplicationIds> ids = makeIds(applications);
    x11::X11Clipboard clipboard{*ids};
    std::unique_ptr<TestClipboardOwner> owner;
    QTemporaryDir files;

    static std::unique_ptr<ApplicationIds> makeIds(QTemporaryDir& folder)
    {
        QFile entry(folder.filePath(QStringLiteral("probe.desktop")));
        entry.open(QIODevice::WriteOnly);
        entry.write("[Desktop Entry]\nName=Probe\nExec=probe\nStartupWMClass=ProbeClass\n");
        entry.close();
        return std::make_unique<ApplicationIds>(QStringList{folder.path()});
    }
    static std::string skipReason()
    {
        if (!XSession::instance().unavailable().empty())
            return XSession::instance().unavailable();
        return XSession::lacking("xclip");
    }
    // Plain text through xclip; a secret through an owner that marks it so.
    void copyElsewhere(const std::string& text, bool concealed)
    {
        owner.reset();
        if (concealed) {
            owner = std::make_unique<TestClipboardOwner>(text, true);
            return;
        }
        const QString path = files.filePath(QStringLiteral("copied.txt"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text.data(), qint64(text.size()));
        file.close();
        XSession::instance().launch({"xclip", "-quiet", "-selection", "clipboard", "-i", path.toStdString()});
    }
    void copyDataElsewhere(const std::string& type, std::size_t bytes)
    {
        owner.reset();
        const QString path = files.filePath(QStringLiteral("copied.data"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(qsizetype(bytes), 'p'));
        file.close();
        XSession::instance().launch({"xclip", "-quiet", "-selection", "clipboard", "-t", type, "-i", path.toStdString()});
    }
    std::string pasteElsewhere() { return XSession::instance().read({"xclip", "-o", "-selection", "clipboard"}); }
    QImage pasteImageElsewhere()
    {
        std::string png;
        XSession::instance().run({"xclip", "-o", "-selection", "clipboard", "-t", "image/png"}, &png);
        return QImage::fromData(QByteArray::fromStdString(png), "PNG");
    }
};

template <typename Driver>
class ClipboardContract : public DriverTest<Driver> {
protected:
    void SetUp() override
    {
        DriverTest<Driver>::SetUp();
        if (this->IsSkipped())
            return;
        ASSERT_TRUE(this->driver->clipboard.isSupported());
    }
};

using ClipboardDrivers = ::testing::Types<FakeClipboardDriver, X11ClipboardDriver>;
TYPED_TEST_SUITE(ClipboardContract, ClipboardDrivers);

TYPED_TEST(ClipboardContract, CopyElsewhereIsCountedAndRead)
{
    auto& clipboard = this->driver->clipboard;
    const auto before = clipboard.current().changeCount;
    QSignalSpy changed(&clipboard, &Clipboard::changed);
    this->driver->copyElsewhere("grüße from xclip", false);
    ASSERT_TRUE(waitFor([&] { return !changed.isEmpty() && clipboard.current().text; }));
    EXPECT_EQ(*clipboard.current().text, QStringLiteral("grüße from xclip"));
    EXPECT_EQ(clipboard.current().bytes, 18);
    EXPECT_GT(clipboard.current().changeCount, before);
    EXPECT_FALSE(clipboard.current().isConcealed);
}

// The size of what is not text is its first type's; the selection protocol's own targets are no
// types of the copy.
TYPED_TEST(ClipboardContract, ACopyWithoutTextIsSizedByItsFirstType)
{
    auto& clipboard = this->driver->clipboard;
    const auto before = clipboard.current().changeCount;
    this->driver->copyDataElsewhere("image/png", 1200);
    ASSERT_TRUE(waitFor([&] { return clipboard.current().changeCount > before; }));
    const auto content = clipboard.current();
    EXPECT_EQ(content.types, QStringList{QStringLiteral("image/png")});
    EXPECT_EQ(content.bytes, 1200);
    EXPECT_FALSE(content.text);
    EXPECT_TRUE(content.hasImage);
}

TYPED_TEST(ClipboardContract, ConcealedCopyNamesItsOwnerButNeverItsText)
{
    auto& clipboard = this->driver->clipboard;
    QSignalSpy changed(&clipboard, &Clipboard::changed);
    this->driver->copyElsewhere("hunter2", true);
    ASSERT_TRUE(waitFor([&] { return !changed.isEmpty() && clipboard.current().isConcealed; }));
    EXPECT_FALSE(clipboard.current().text);
    EXPECT_EQ(clipboard.current().applicationId, QLatin1String("probe"));
}

TYPED_TEST(ClipboardContract, TextAndImagesWeSetArePastedElsewhere)
{
    auto& clipboard = this->driver->clipboard;
    QSignalSpy changed(&clipboard, &Clipboard::changed);
    ASSERT_TRUE(clipboard.setText(QStringLiteral("from us ✓")));
    EXPECT_EQ(this->driver->pasteElsewhere(), "from us ✓");
    ASSERT_TRUE(waitFor([&] { return clipboard.current().text == QStringLiteral("from us ✓"); }));

    ASSERT_TRUE(clipboard.setImage(twoByTwo()));
    const QImage pasted = this->driver->pasteImageElsewhere();
    ASSERT_EQ(pasted.size(), QSize(2, 2));
    EXPECT_EQ(pasted.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(pasted.pixelColor(1, 1).alpha(), 128);
    ASSERT_TRUE(waitFor([&] { return clipboard.current().hasImage; }));

    EXPECT_FALSE(clipboard.setImage(PixelBuffer{}));
}

} // namespace
