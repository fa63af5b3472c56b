// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace tessellon::platform {

class ApplicationIds;

// Applications as a user lists them (the private applications), matched against the ids that
// ApplicationIds resolves, however a window's id came out: an id belongs to the set when one of
// its names (the id, and for an installed application its StartupWMClass and Name) equals one of
// a listed application's names, in any case. So "keepassxc" on the list holds the window of class
// "keepassxc" that an installed entry turns into "org.keepassxc.KeePassXC", and the other way
// round. Immutable once made; contains() may be asked from any thread. Its answers are kept per
// id (a switch asks about the same application several times) while the ids' entries stay the
// same; a new list is a new set.
class ApplicationSet {
public:
    ApplicationSet() = default;
    // `ids` must outlive the set; without it, ids are compared with the list in any case only.
    explicit ApplicationSet(const QStringList& listed, const ApplicationIds* ids = nullptr);

    bool contains(const QString& applicationId) const;
    bool contains(std::string_view applicationId) const;
    // The list as given.
    const QStringList& listed() const { return m_listed; }
    bool isEmpty() const { return m_listed.isEmpty(); }

private:
    struct Answers {
        Answers();
        // Tells this set's answers apart from those of every other set on a thread's last answer.
        const std::uint64_t serial;
        std::mutex mutex;
        // Every name of every listed application, case-folded; made at the first question, since
        // the ids' entries may still be read when the set is made (on the GUI thread).
        std::optional<QSet<QString>> names;
        QHash<QString, bool> byId;
        std::uint64_t entries = 0; // the ids' generation they were made at
    };

    // Asked under the answers' mutex, kept there.
    bool answerFor(const QString& applicationId) const;
    // With the answers' mutex held.
    const QSet<QString>& names() const;
    bool lookUp(const QString& applicationId) const;

    QStringList m_listed;
    const ApplicationIds* m_ids = nullptr;
    // Shared by copies, which answer alike.
    std::shared_ptr<Answers> m_answers = std::make_shared<Answers>();
};

} // namespace tessellon::platform
