// SPDX-License-Identifier: MIT
// Another process using the settings file the Defaults tests use, started as a program of its own
// (a fork of the tests' process would inherit locks its other threads held). Arguments: what to do,
// then the settings file. "answer": reads the file, sets "theirs" to "2" and ends with 0 when it saw
// "mine" set to "1". "quit": sets "last" from 0 to 20 and ends as soon as its Defaults goes.
#include "Platform/Defaults.h"

#include <cstring>

#include <unistd.h>

int main(int argc, char** argv)
{
    using tessellon::platform::Defaults;
    if (argc < 3)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[2]);
    if (std::strcmp(argv[1], "answer") == 0) {
        Defaults other(path);
        other.sync();
        const bool sawMine = other.string(QStringLiteral("mine")) == QStringLiteral("1");
        other.setString(QStringLiteral("theirs"), QStringLiteral("2"));
        other.sync();
        return sawMine ? 0 : 1;
    }
    if (std::strcmp(argv[1], "quit") == 0) {
        {
            Defaults defaults(path);
            for (int i = 0; i <= 20; ++i)
                defaults.setNumber(QStringLiteral("last"), i);
        }
        ::_exit(0);
    }
    return 2;
}
