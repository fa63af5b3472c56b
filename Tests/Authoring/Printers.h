// SPDX-License-Identifier: MIT
#pragma once

#include "Agents/Conversation.h"

#include <QString>

#include <ostream>

// Readable failures: gtest finds these by the types' namespaces.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace tessellon::agents {

inline void PrintTo(const Conversation::Message& message, std::ostream* os)
{
    static const char* const statuses[] = {"working", "done", "failed"};
    *os << (message.role == Conversation::Message::Role::User ? "user" : "agent") << " \"" << message.text << "\" "
        << statuses[static_cast<int>(message.status)];
    if (message.tool)
        *os << " tool \"" << *message.tool << '"';
    if (message.error)
        *os << " error \"" << *message.error << '"';
}

} // namespace tessellon::agents
