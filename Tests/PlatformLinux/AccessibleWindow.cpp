// SPDX-License-Identifier: MIT
// A small window for the accessibility tests: a tool bar with an address field, a text field,
// a password field, a button and a group "Shipping" around a field without a name. Lines on standard input move the focus ("focus name",
// "focus password"), set the address ("address TEXT"), the window title ("title TEXT") or the window's accessible name
// alone ("name TEXT", as a browser marks a private window there only), or make
// the application slow ("slow MS": every turn of its event loop, and so every request it answers,
// takes that long; "slow 0" ends it), or put a strip of N buttons before the tool bar ("tabs N"),
// as a browser's tab strip stands before its address field; pressing the button prints "pressed".
// "open PATH" opens a file and keeps it open, as a program holds its profile's lock.
// Each argument is such a command, run before the window shows.
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QToolBar>
#include <QVBoxLayout>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Accessible test window"));
    auto* layout = new QVBoxLayout(&window);
    auto* toolBar = new QToolBar;
    auto* address = new QLineEdit(QStringLiteral("https://example.com/page"));
    address->setAccessibleName(QStringLiteral("Go to"));
    toolBar->addWidget(address);
    layout->addWidget(toolBar);
    auto* name = new QLineEdit(QStringLiteral("hello there"));
    name->setAccessibleName(QStringLiteral("Name"));
    auto* password = new QLineEdit(QStringLiteral("secret-value"));
    password->setEchoMode(QLineEdit::Password);
    password->setAccessibleName(QStringLiteral("Password"));
    auto* button = new QPushButton(QStringLiteral("Press me"));
    layout->addWidget(name);
    layout->addWidget(password);
    layout->addWidget(button);
    // Qt names a field after the group box it sits in directly; this one sits a level deeper.
    auto* shipping = new QGroupBox(QStringLiteral("Shipping"));
    auto* inner = new QWidget;
    (new QVBoxLayout(inner))->addWidget(new QLineEdit);
    (new QVBoxLayout(shipping))->addWidget(inner);
    layout->addWidget(shipping);
    QObject::connect(button, &QPushButton::clicked, [] {
        std::printf("pressed\n");
        std::fflush(stdout);
    });
    int slowMs = 0;
    QTimer slow;
    QObject::connect(&slow, &QTimer::timeout, [&] { std::this_thread::sleep_for(std::chrono::milliseconds(slowMs)); });
    const auto run = [&](const QByteArray& command) {
        if (command == "focus name")
            name->setFocus();
        else if (command == "focus password")
            password->setFocus();
        else if (command.startsWith("address "))
            address->setText(QString::fromUtf8(command.mid(8)));
        else if (command.startsWith("title "))
            window.setWindowTitle(QString::fromUtf8(command.mid(6)));
        else if (command.startsWith("name "))
            window.setAccessibleName(QString::fromUtf8(command.mid(5)));
        else if (command.startsWith("tabs ")) {
            auto* strip = new QWidget;
            strip->setFixedHeight(8);
            for (int tab = command.mid(5).toInt(); tab > 0; --tab)
                (new QPushButton(QStringLiteral("Tab %1").arg(tab), strip))->setGeometry(0, 0, 8, 8);
            layout->insertWidget(0, strip);
        } else if (command.startsWith("open ")) {
            (void)::open(command.mid(5).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        } else if (command.startsWith("slow ")) {
            slowMs = command.mid(5).toInt();
            if (slowMs > 0)
                slow.start(0);
            else
                slow.stop();
        }
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[256] = {};
        const ssize_t size = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (size <= 0) {
            QApplication::quit();
            return;
        }
        window.activateWindow();
        run(QByteArray(line, size).trimmed());
        std::printf("ok\n");
        std::fflush(stdout);
    });
    // Commands given as arguments hold from the start.
    for (const QString& argument : app.arguments().mid(1))
        run(argument.toUtf8());
    window.resize(400, 280);
    window.move(100, 100);
    window.show();
    window.activateWindow();
    name->setFocus();
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
