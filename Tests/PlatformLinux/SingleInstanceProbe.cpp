// SPDX-License-Identifier: MIT
// Stands in for the application's launch: the first run holds the instance and prints what a
// later run hands over; a later run forwards its arguments and ends.
#include "Platform/DBus/DBusSingleInstance.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty())
        return 2;
    tessellon::platform::DBusSingleInstance instance(nullptr, arguments.takeFirst());
    if (!instance.claim())
        return instance.forward(arguments) ? 0 : 3;
    QObject::connect(&instance, &tessellon::platform::SingleInstance::activated, &app, [](const QStringList& forwarded) {
        std::printf("activated:%s\n", forwarded.join(u'|').toUtf8().constData());
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    std::printf("instance\n");
    std::fflush(stdout);
    return app.exec();
}
